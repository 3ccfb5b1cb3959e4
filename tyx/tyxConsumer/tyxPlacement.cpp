/*
 * Computes where an item sits as centre x, centre y, width and height, mostly as shares of the
 * output. Captions go through captionRectFor, which works in surface units, and then get their
 * height recalculated for the output's shape. Stickers use their stored numbers, and other items
 * use either those or a fit of the media into the output. The media size comes from a callback,
 * called only where the record's own dimensions do not serve.
 */
#include "tyxConsumer/tyxPlacement.h"

#include <cmath>

namespace {

// Both placement sizes at this value ask for the media fitted into the output.
constexpr double kFitMarker = -100000.0;

float snapToOne(double value) {
  // 0.995 becomes exactly 1, while 0.98 is kept.
  return std::fabs(value - 1.0) <= 0.01 ? 1.0f : static_cast<float>(value);
}

// A fitted dimension above the output's, or within a pixel of it, is the output's.
double clampToOutput(double value, double output) {
  if (value > output || std::fabs(value - output) <= 1.0) return output;
  return value;
}

}  // namespace

TyxRect placementFor(const TyxClipItem& item, const TyxProjectHeader& header,
                     const TyxMediaSize& mediaSize) {
  const ProjectClip& d = item.detail;
  if (item.kind == "SubtitleSticker") {
    int32_t pw = d.pngWidth;
    int32_t ph = d.pngHeight;
    if (pw <= 0 || ph <= 0) {
      const std::array<int32_t, 2> size = mediaSize();
      pw = size[0];
      ph = size[1];
    }
    const TyxRect r = captionRectFor(item, header, pw, ph, false);
    // The width share must be converted through the output's aspect: a 400 x 100 picture at width
    // 0.5 in 1920 x 1080 gets 0.25 * 0.5 * 1920 / 1080, about 0.222.
    const float aspect = pw != 0 ? static_cast<float>(ph) / static_cast<float>(pw) : 0.0f;
    const float height = header.outputHeight != 0
                             ? aspect * r[2] * static_cast<float>(header.outputWidth) /
                                   static_cast<float>(header.outputHeight)
                             : 0.0f;
    return {r[0], r[1], r[2], height};
  }
  if (item.kind == "PIPVideoSticker") {
    // The crop is undone here already, so baseLayerFor copies this rectangle unchanged; only main
    // clips are divided there.
    return {static_cast<float>(d.centerX), static_cast<float>(d.centerY),
            static_cast<float>(d.clipWidth / (1.0 - d.clipLeft - d.clipRight)),
            static_cast<float>(d.clipHeight / (1.0 - d.clipTop - d.clipBottom))};
  }
  if (item.kind == "DynamicPipSticker") {
    return {static_cast<float>(d.centerX), static_cast<float>(d.centerY),
            static_cast<float>(d.clipWidth), static_cast<float>(d.clipHeight)};
  }

  int32_t e = d.frameWidth;
  int32_t f = d.frameHeight;
  if (e <= 0 || f <= 0) {
    const std::array<int32_t, 2> size = mediaSize();
    e = size[0];
    f = size[1];
  } else if (e > 720 || f > 720) {
    const std::array<int32_t, 2> size = mediaSize();
    // With leftAlpha set to 1 only half the media's width counts as picture, so 2560 becomes 1280.
    e = d.leftAlpha == 1 ? size[0] / 2 : size[0];
    f = size[1];
  }
  const float sw = snapToOne(d.clipWidth);
  const float sh = snapToOne(d.clipHeight);
  // Both sizes must equal the marker exactly; otherwise the stored centre and size are used as
  // they are.
  if (!(d.clipWidth == kFitMarker && d.clipHeight == kFitMarker)) {
    return {static_cast<float>(d.centerX), static_cast<float>(d.centerY), sw, sh};
  }
  const double W = header.outputWidth;
  const double H = header.outputHeight;
  // Unknown media or output gives a centred rectangle of size zero and keeps the divisions below
  // valid.
  if (e <= 0 || f <= 0 || W <= 0 || H <= 0) return {0.5f, 0.5f, 0.0f, 0.0f};
  double fw;
  double fh;
  // Tries full height first. Media of 1080 x 1920 in a 1920 x 1080 output gives 607.5, rounded to
  // 608, which fits; 2400 x 1000 would need 2592, so the full width is used with height 800.
  const double m = std::nearbyint(H * e / f);
  if (m <= W) {
    fw = m;
    fh = H;
  } else {
    fw = W;
    fh = std::nearbyint(W * f / e);
  }
  // Removes slivers left by rounding: 1366 x 768 media in 1920 x 1080 yields a height of 1079,
  // which becomes 1080 and so a share of exactly 1.
  fw = clampToOutput(fw, W);
  fh = clampToOutput(fh, H);
  return {0.5f, 0.5f, static_cast<float>(fw / W), static_cast<float>(fh / H)};
}

TyxRect captionRectFor(const TyxClipItem& item, const TyxProjectHeader& header,
                       int32_t pictureWidth, int32_t pictureHeight, bool addMargin) {
  const ProjectClip& d = item.detail;
  const double sw = header.surfaceWidth;
  const double sh = header.surfaceHeight;
  double box;
  // The first known width wins: the rendered picture, then the width without padding, then the
  // text width less 30, scaled. A width of 330 at scale 2 gives 600, or 0.5 of a 1200 wide
  // surface.
  if (d.pngWidth > 0) {
    box = d.pngWidth;
  } else if (d.noPaddingWidth > 0) {
    box = d.noPaddingWidth;
  } else {
    box = (d.width - 30) * d.scaleFactor;
  }
  box = sw != 0 ? box / sw : 0.0;
  if (!d.isText || addMargin) {
    const double share = d.textAlign == "vertical_top" ? 0.1 : 0.3;
    // The margin is added on both sides: font size 40 on a surface of 1200 at share 0.3 gives 0.01
    // each, so the box grows by 0.02.
    const double margin = sw != 0 ? d.fontSize / sw * share : 0.0;
    box += 2 * margin;
  }
  const float aspect = pictureWidth != 0
                           ? static_cast<float>(pictureHeight) / static_cast<float>(pictureWidth)
                           : 0.0f;
  // Translations count from the surface's centre: 120 on a width of 1200 gives 0.6. A surface size
  // of zero falls back to the centre.
  return {static_cast<float>(sw != 0 ? d.translateX / sw + 0.5 : 0.5),
          static_cast<float>(sh != 0 ? d.translateY / sh + 0.5 : 0.5), static_cast<float>(box),
          static_cast<float>(sh != 0 ? aspect * box * sw / sh : 0.0)};
}
