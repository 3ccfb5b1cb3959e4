// Rules of the output and encoder settings: encoder ids, the business
// profile and the cut-mode output taken from a clip's media.
#pragma once

#include <cstdint>
#include <string>

struct TyxProjectHeader;
struct TYXFileInfo;

// The encoder id of an encoder name (exact text): 5, 8, 9 for the hardware
// encoders, 1 (software) for any other name.
int32_t encoderIdForName(const std::string& name);

// GOP size, frame rate and quality of a business project.
struct TyxBusinessProfile {
  int32_t gop;
  int32_t fps;
  int32_t quality;
};

// The profile for a timeline of `durationMs` at the given output size.
TyxBusinessProfile businessProfile(int64_t durationMs, int32_t outputWidth, int32_t outputHeight);

// Output and surface size (even width), video size, bit rate and frame rate
// of the header from the media of one clip.
void applyCutModeOutput(TyxProjectHeader& header, const TYXFileInfo& info);
