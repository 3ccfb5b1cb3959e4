// The one-to-one pass of an opaque YUV picture done on the CPU. On a
// software rasterizer that pass is the frame's largest cost, while the
// same arithmetic over bytes costs a fraction of it: the chroma planes are
// filtered as the rasterizer filters 8-bit textures (8-bit weights, each
// step rounded), the colour is the pass's own expression in float and the
// result is rounded to 8 bits as a framebuffer write rounds it.
#pragma once

#include <cstdint>

namespace bands {
class BandWorkers;
}

namespace TYXCpuConversion {

// The threads the frame thread's work on rows is split over (the caller
// running bands as well): the conversion's, and the colour tables'.
bands::BandWorkers& bandWorkers();

// True when the current context's renderer is a software one (llvmpipe,
// softpipe), where the conversion below is the cheaper way to the pixels.
// Asked of the context once; the answer holds for the process.
bool softwareRenderer();

// A second picture of the same size blended over the converted one at the
// constant `weight` (0..1), as a cross-fade drawn onto it would
// (TYXCpuBlend::weighted); it is converted without a colour table.
struct Fade {
  const uint8_t* picture;
  float weight;
};

// Converts a w x h picture of three planes in one buffer, as the library
// hands it over (TYXFilterUtils::yuvPlanes; BT.601 limited range) into `rgba`:
// w x h x 4 bytes, opaque, rows bottom row first as the read-back hands
// them to the frame callback. The bytes are those of the pass but for a
// colour that lands exactly halfway between two 8-bit values, which may
// round the other way (a few pixels in a million).
// With `colours` (a colour table by sampled colour, TYXColourTable), each
// pixel takes the table's three bytes for its luma and filtered chroma.
// With `bottomFirst` false the rows come top row first, as the pass's
// framebuffer holds them. With `fade`, its picture is blended over each row
// before the row is stored.
void convert(const uint8_t* picture, int w, int h, uint8_t* rgba, const uint8_t* colours = nullptr,
             bool bottomFirst = true, const Fade* fade = nullptr);

}  // namespace TYXCpuConversion
