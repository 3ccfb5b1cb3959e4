/*
 * Turns an item's record and its placement rectangle into heap-allocated layers that the caller
 * owns. The base layer comes first, from baseLayerFor; applyItemMotion then writes codes and times
 * into that same layer, and for a word-animated caption it relies on the timing array left there
 * by baseLayerFor. entranceExitLayersFor reads the finished base and copies its look into separate
 * keyframe layers. Nothing is shared between calls except the layer passed along, so the order
 * base, motion, keyframes has to be kept by the caller.
 */
#include "tyxConsumer/tyxLayerBuilder.h"

#include <algorithm>
#include <cstdlib>

#include "api/tyx_clip.h"
#include "helper/tyx_saturate.h"
#include "tyxConsumer/tyxLayers.h"

namespace {

// Added to an animation type to form its motion code, so type 3 becomes 10003. The remainder by
// this base gives the type back, which is how applyItemMotion recognises a loop type of 0.
constexpr int32_t kMotionBase = 10000;

// A new array of `values`, in the form a layer owns its arrays.
template <typename T, size_t N>
std::unique_ptr<T[]> arrayOf(const T (&values)[N]) {
  // Callers pass arrays that live on their own stack, so the values must be copied to outlive the
  // call.
  auto array = std::make_unique<T[]>(N);
  std::copy(values, values + N, array.get());
  return array;
}

void copyRect(float (&to)[4], const float (&from)[4]) { std::copy(from, from + 4, to); }

// What a keyframe layer takes over from the base layer.
void copyFromBase(TYXRenderInfo& layer, const TYXRenderInfo& base) {
  // Only the fields of the active background are copied. Alpha, keyframe time and motion data are
  // left out because they differ between keyframes or belong to the base alone.
  if (base.bgType == 2) {
    layer.bgType = 2;
    layer.blurRadius = base.blurRadius;
  } else if (base.bgType == 3) {
    layer.bgImagePath = base.bgImagePath;
    layer.bgImageChanged = 1;
    layer.bgType = 3;
  } else {
    layer.bgType = 1;
    copyRect(layer.bgColor, base.bgColor);
  }
  copyRect(layer.renderRect, base.renderRect);
  layer.renderRotation = base.renderRotation;
  copyRect(layer.cropRect, base.cropRect);
  layer.flipX = base.flipX;
  layer.flipY = base.flipY;
  layer.optionFlag = base.optionFlag;
  layer.packedAlpha = base.packedAlpha;
}

// A caption whose letters move by the word animation of the base layer.
bool hasWordAnimation(const TyxClipItem& item) {
  // Types from 100 up are word animations. Without row data there would be nothing to index the
  // glyph boxes with, so such a caption takes the ordinary motion path of applyItemMotion.
  return item.kind == "SubtitleSticker" && item.detail.animInType >= 100 &&
         !item.detail.wordRows.empty();
}

void applyBackground(TYXRenderInfo& layer, const ProjectClip& d) {
  // The project and the layer number their backgrounds differently: project 2 (image) is layer 3,
  // project 1 (blur) is layer 2, and everything else is layer 1 (colour). The text in bgColor
  // changes meaning with the type: an image path, a decimal blur radius or a colour. A radius that
  // is not a number is read as 0.
  if (d.bgType == 2) {
    layer.bgType = 3;
    layer.bgImagePath = d.bgColor;
    layer.bgImageChanged = 1;
  } else if (d.bgType == 1) {
    layer.bgType = 2;
    layer.blurRadius = static_cast<int32_t>(std::strtol(d.bgColor.c_str(), nullptr, 10));
  } else {
    // The project model keeps no header colour, so the clip's colour or
    // the default applies.
    const uint32_t c = parseColourText(d.bgColor, std::string());
    layer.bgType = 1;
    layer.bgColor[0] = static_cast<float>(c & 0xFFu) / 255.0f;
    layer.bgColor[1] = static_cast<float>((c >> 8) & 0xFFu) / 255.0f;
    layer.bgColor[2] = static_cast<float>((c >> 16) & 0xFFu) / 255.0f;
    layer.bgColor[3] = static_cast<float>(c >> 24);
  }
}

void applyMirror(TYXRenderInfo& layer, const std::string& direction) {
  // Text that is empty, longer than one character or outside 0 to 3 leaves the flips as they were.
  // The digit works as two bits: 1 sets flipX, 2 sets flipY, 3 sets both.
  if (direction.size() != 1) return;
  switch (direction[0]) {
    case '0':
      layer.flipX = 0;
      layer.flipY = 0;
      break;
    case '1':
      layer.flipX = 1;
      layer.flipY = 0;
      break;
    case '2':
      layer.flipX = 0;
      layer.flipY = 1;
      break;
    case '3':
      layer.flipX = 1;
      layer.flipY = 1;
      break;
    default:
      break;
  }
}

// The glyph boxes and timing of a caption's word animation.
void applyWordAnimation(TYXRenderInfo& layer, const TyxClipItem& item) {
  const ProjectClip& d = item.detail;
  const int32_t boxes = static_cast<int32_t>(d.wordBoxes.size());
  const int32_t rows = static_cast<int32_t>(d.wordRows.size());
  // Layout: box count, row count, then the row values. Five boxes with rows {2, 3} give {5, 2, 2,
  // 3}.
  auto indices = std::make_unique<int32_t[]>(static_cast<size_t>(2 + rows));
  indices[0] = boxes;
  indices[1] = rows;
  std::copy(d.wordRows.begin(), d.wordRows.end(), indices.get() + 2);
  layer.wordIndices = std::move(indices);

  const float w = d.wordSizes.empty() ? 0.0f : static_cast<float>(d.wordSizes.front());
  const float h = d.wordSizes.size() < 2 ? 0.0f : static_cast<float>(d.wordSizes.back());
  auto rects = std::make_unique<float[]>(static_cast<size_t>(4 * boxes));
  // The array starts zeroed, so a missing width or height leaves all rectangles at zero instead of
  // dividing by zero.
  if (w > 0 && h > 0) {
    for (int32_t i = 0; i < boxes; ++i) {
      const WordBox& box = d.wordBoxes[static_cast<size_t>(i)];
      rects[4 * i + 0] = box.x / w;
      // The vertical axis is turned over here: with a height of 100, a box at y 10 and 20 high
      // spans 0.7 to 0.9. The lower bound is stored before the upper one.
      rects[4 * i + 1] = (h - box.y - box.h) / h;
      rects[4 * i + 2] = (box.x + box.w) / w;
      rects[4 * i + 3] = (h - box.y) / h;
    }
  }
  layer.wordRects = std::move(rects);
  const int32_t length = saturatedSub(item.timelineEnd, item.timelineStart);
  const int32_t inMs = saturatedFromDouble(d.animInTime * 1000);
  // The caption animation reads a fourth value (speed level): keep it 0.
  const int32_t timing[4] = {std::min(length, inMs), 60, 40, 0};
  layer.m_motionTimes = arrayOf(timing);
  const float camber[1] = {static_cast<float>(d.camber)};
  layer.animaParam = arrayOf(camber);
  // hasWordAnimation has ensured a type of at least 100, so this is never negative; type 103
  // becomes 3.
  layer.motionType = d.animInType - 100;
  layer.changed = 1;
}

}  // namespace

std::unique_ptr<TYXRenderInfo> baseLayerFor(const TyxClipItem& item, const TyxRect& placement) {
  const ProjectClip& d = item.detail;
  auto layer = std::make_unique<TYXRenderInfo>();
  if (d.leftAlpha == 1) layer->packedAlpha = 1;
  // The fit marker of placementFor is negative, so a clip that is to be fitted keeps the layer's
  // default crop.
  if (d.clipWidth > 0 && d.clipHeight > 0) {
    layer->cropRect[0] = static_cast<float>(d.clipLeft);
    layer->cropRect[1] = static_cast<float>(d.clipRight);
    layer->cropRect[2] = static_cast<float>(d.clipTop);
    layer->cropRect[3] = static_cast<float>(d.clipBottom);
  }
  if (item.kind == "clip") {
    // The placement is of the cropped picture; the layer's is of the whole.
    layer->renderRect[0] = placement[0];
    layer->renderRect[1] = placement[1];
    // A crop of 0.1 on both sides leaves 0.8 of the picture, so a placed width of 0.4 becomes 0.4
    // / 0.8 = 0.5 for the whole. The two crop shares of an axis must sum to less than 1.
    layer->renderRect[2] = static_cast<float>(placement[2] / (1.0 - d.clipLeft - d.clipRight));
    layer->renderRect[3] = static_cast<float>(placement[3] / (1.0 - d.clipTop - d.clipBottom));
    applyBackground(*layer, d);
  } else {
    std::copy(placement.begin(), placement.end(), layer->renderRect);
  }
  applyMirror(*layer, d.mirrorDirection);
  if (d.rotateDeg != 0) layer->renderRotation = static_cast<float>(d.rotateDeg);
  // A nonzero angle wins over rotateDeg, so the order of these two lines matters.
  if (d.angle != 0) layer->renderRotation = static_cast<float>(d.angle);
  if (hasWordAnimation(item)) applyWordAnimation(*layer, item);
  return layer;
}

void applyItemMotion(TYXRenderInfo& layer, const TyxClipItem& item) {
  if (item.kind != "SubtitleSticker" && item.kind != "DynamicPipSticker") return;
  const ProjectClip& d = item.detail;
  const int32_t inCode = d.animInType + kMotionBase;
  const int32_t outCode = d.animOutType + kMotionBase;
  const int32_t loopCode = d.animLoopType + kMotionBase;
  // Loop type 0 gives code 10000 with remainder 0, so the flag is 1 and motionType below becomes
  // -1. Loop type 3 gives 10003 and a flag of 0.
  const int32_t noLoop = loopCode % kMotionBase == 0 ? 1 : 0;
  const int32_t length = saturatedSub(item.timelineEnd, item.timelineStart);
  // Entrance and exit are each capped at the item's length, but not their sum.
  const int32_t inMs = std::min(saturatedFromDouble(d.animInTime * 1000), length);
  const int32_t outMs = std::min(saturatedFromDouble(d.animOutTime * 1000), length);
  const int32_t speed = d.animSpeed == 0 ? 1 : saturatedFromDouble(d.animSpeed);

  const int32_t times[4] = {item.timelineStart, item.timelineEnd, inMs, outMs};
  layer.m_times = arrayOf(times);
  layer.in = item.timelineStart;
  layer.out = item.timelineEnd;
  if (hasWordAnimation(item)) {
    // The word animation of the base layer is the caption's motion: its
    // code, glyph boxes and timing stay, and no entrance/exit code replaces
    // them while it runs (the first value 0 keeps the render step's switch off).
    const int32_t codes[3] = {0, inCode, outCode};
    layer.m_motionTypes = arrayOf(codes);
    // The host counts its frames from the timeline's start: its begin and
    // end offsets count from the caption's start, or a caption that starts
    // later would have finished its animation before it shows.
    if (layer.m_motionTimes != nullptr) {
      // For a caption starting at 5000 the values 60 and 40 become 5060 and 5040. The shift is
      // added to what is stored, so a second call on the same layer would shift it again.
      layer.m_motionTimes[1] = saturatedAdd(layer.m_motionTimes[1], item.timelineStart);
      layer.m_motionTimes[2] = saturatedAdd(layer.m_motionTimes[2], item.timelineStart);
    }
    return;
  }
  layer.motionType = noLoop ? -1 : loopCode;
  const int32_t codes[3] = {noLoop, inCode, outCode};
  layer.m_motionTypes = arrayOf(codes);
  // Same layout as in applyWordAnimation: one box, one row, row value 1. Together with the full 0
  // to 1 rectangle below, the whole picture is animated as a single glyph.
  const int32_t indices[3] = {1, 1, 1};
  layer.wordIndices = arrayOf(indices);
  const float rects[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  layer.wordRects = arrayOf(rects);
  layer.changed = 1;
  // Unlike the word animation's timing, the middle values are the item's absolute start and end,
  // so no later shift is needed.
  const int32_t timing[4] = {inMs, item.timelineStart, item.timelineEnd, speed};
  layer.m_motionTimes = arrayOf(timing);
  const float camber[1] = {static_cast<float>(d.camber)};
  layer.animaParam = arrayOf(camber);
}

std::vector<std::unique_ptr<TYXRenderInfo>> entranceExitLayersFor(const TyxClipItem& item,
                                                                  const TYXRenderInfo& base) {
  std::vector<std::unique_ptr<TYXRenderInfo>> layers;
  const ProjectClip& d = item.detail;
  const int32_t in = d.animInType;
  // These checks decide who animates the item. Dynamic stickers and word-animated captions carry
  // their motion in the base layer, and entrance types outside 0 to 10 have no keyframes here.
  if (in < 0 && d.animOutType < 0 && d.animLoopType < 0) return layers;
  if (item.kind == "DynamicPipSticker") return layers;
  if (item.kind == "SubtitleSticker" && in >= 100) return layers;
  if (in == 0 && d.animOutType == 0 && d.animLoopType == 0) return layers;
  if (in < 0 || in > 10) return layers;

  for (int i = 0; i < 4; ++i) {
    layers.push_back(std::make_unique<TYXRenderInfo>());
    copyFromBase(*layers.back(), base);
  }
  const float x = base.renderRect[0];
  const float y = base.renderRect[1];
  const float w = base.renderRect[2];
  const float h = base.renderRect[3];
  const float r = static_cast<float>(d.rotateDeg);
  const double entrance = d.animInTime * 1000;
  const int32_t length = saturatedSub(item.timelineEnd, item.timelineStart);
  if (in == 0) return layers;

  // Types 6 to 10 animate the entrance of 1 to 5 only.
  const int32_t kind = in > 5 ? in - 5 : in;
  TYXRenderInfo& first = *layers[0];
  TYXRenderInfo& second = *layers[1];
  first.alpha = 0.0f;
  first.keyframeTime = 0;
  second.alpha = 1.0f;
  // For a 4000 ms item with a 0.5 s entrance the four keyframes fall at 0, 500, 3500 and 4000,
  // counted from the item's start.
  second.keyframeTime = saturatedFromDouble(entrance);
  // Each case sets only what differs from the base. Kind 1 falls to the default and is a pure
  // fade, since the alpha values above apply to every kind.
  switch (kind) {
    case 2:
      // Starts one full width to the left: x 0.5 with width 1 begins at -0.5. The exit below
      // leaves to the right, at 1.5.
      first.renderRect[0] = x - w;
      break;
    case 3:
      first.renderRect[1] = y * 1.5f;
      break;
    case 4:
      first.renderRotation = 90 + r;
      second.renderRotation = r;
      break;
    case 5:
      first.renderRect[2] = 0.1f;
      // Keeps the proportions of the base: 0.5 x 0.25 starts at 0.1 x 0.05. A zero width gives
      // height 0 rather than a division by zero.
      first.renderRect[3] = w != 0 ? 0.1f * h / w : 0.0f;
      break;
    default:
      break;
  }
  // Type 7, for example, slides in like type 2 but returns here, before the exit keyframes are
  // written.
  if (in > 5) return layers;
  TYXRenderInfo& third = *layers[2];
  TYXRenderInfo& last = *layers[3];
  third.alpha = 1.0f;
  third.keyframeTime = saturatedFromDouble(length - entrance);
  last.alpha = 0.0f;
  last.keyframeTime = length;
  switch (kind) {
    case 2:
      last.renderRect[0] = x + w;
      break;
    case 3:
      last.renderRect[1] = y * 0.5f;
      break;
    case 4:
      third.renderRotation = r;
      last.renderRotation = r - 90;
      break;
    case 5:
      last.renderRect[2] = 2 * w;
      last.renderRect[3] = 2 * h;
      break;
    default:
      break;
  }
  return layers;
}

std::unique_ptr<TYXRenderInfo> framePictureLayer(const TyxEffectItem& picture) {
  auto layer = std::make_unique<TYXRenderInfo>();
  // A negative size on either side leaves the layer's default rectangle in place; zero counts as a
  // size.
  if (picture.clipHeight >= 0 && picture.clipWidth >= 0) {
    layer->renderRect[0] = 0.5f;
    layer->renderRect[1] = 0.5f;
    layer->renderRect[2] = static_cast<float>(picture.clipWidth);
    layer->renderRect[3] = static_cast<float>(picture.clipHeight);
  }
  return layer;
}
