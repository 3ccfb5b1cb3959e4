/*
 * Returns a clip record to the values that reading starts from, so one record can be filled
 * repeatedly.
 */
#include "defs/tyx_project_defs.h"

void ProjectClip::reset() {
  watermark = false;
  keepTone = false;
  frameAdjustExist = false;
  isText = false;
  mirrorDirection.clear();
  bgColor.clear();
  animJsonSrc.clear();
  animFilterName.clear();
  angle = centerX = centerY = clipWidth = clipHeight = 0.0;
  clipLeft = clipRight = clipTop = clipBottom = translateX = translateY = 0.0;
  animInTime = animOutTime = animFrame = animSpeed = camber = 0.0;
  noPaddingWidth = noPaddingHeight = scaleFactor = rotateDeg = pitchShift = animTime = 0.0;
  frameWidth = frameHeight = width = height = pngWidth = pngHeight = leftAlpha = 0;
  fadeInTime = fadeOutTime = volume = layerCombine = layerIntensity = cutToTime = 0;
  // Here -1 means no type chosen; a newly constructed record has 0 in these fields instead.
  animInType = animOutType = animLoopType = inflexionType = cutToType = -1;
  dbSpeed = 1.0;
  speed = 1.0;
  // Drops only this record's share; copies keep the adjustment.
  frameAdjust.reset();
}
