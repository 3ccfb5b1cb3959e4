// The render parameters of one output frame: per track the clip (and its
// transition partner) with uploaded pictures, placement and effect
// references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/tyx_clip.h"

// An effect of the editor active in this frame, by id and span (ms).
struct TYXEffectRef {
  int32_t effectId = 0;
  int32_t startTime = 0;
  int32_t endTime = 0;
};

// One clip's parameters for the frame.
struct TYXClipFrame {
  TYXClipFrame() = default;
  // Releases both texture holders, the picture's first.
  ~TYXClipFrame();
  TYXClipFrame(const TYXClipFrame&) = delete;
  TYXClipFrame& operator=(const TYXClipFrame&) = delete;

  int32_t clipId = 0;
  std::vector<TYXEffectRef> effectRefs;
  TYXTextureHolderPtr textureHolder;
  TYXTextureHolderPtr alphaTextureHolder;
  // The library's three-plane picture behind textureHolder (format 0):
  // valid while its frame is drawn, null otherwise.
  const uint8_t* yuvPixels = nullptr;
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  int32_t sourceRotation = 0;  // degrees
  int32_t clip_start_time = 0;
  float cropRect[4] = {0, 0, 0, 0};  // left, right, top, bottom
  int32_t bgType = 0;
  float bgColor[4] = {0, 0, 0, 0};
  float flipX = 0.0f;
  float flipY = 0.0f;
  bool m_deinterlace = false;
  bool packedAlpha = false;
  bool alphaPicture = false;
  float blurRadius = 1.0f;
  std::string bgImagePath;
  bool bgImageChanged = false;
  float viewRect[4] = {0, 0, 0, 0};    // centre x, y, view scale x, y
  float renderRect[4] = {0, 0, 0, 0};  // centre x, y, width, height (output fractions)
  float viewRotation = 0.0f;
  float renderRotation = 0.0f;
  float alpha = 0.0f;
  bool hasJsonAnima = false;
  TYXRenderInfo* layerRenderInfo = nullptr;  // not owned
  int32_t trackLevel = 0;
  // Transition partner only.
  int32_t transitionId = 0;
  int32_t transName = 0;
  int32_t transStart = 0;
  int32_t transEnd = 0;
};

struct TYXTrackFrame {
  int32_t trackId = 0;
  int32_t level = 0;
  std::unique_ptr<TYXClipFrame> clipFrame;
  std::unique_ptr<TYXClipFrame> transClipFrame;
  std::vector<TYXEffectRef> effectRefs;
};

struct TYXRenderFrame {
  std::vector<std::unique_ptr<TYXTrackFrame>> trackFrames;
  std::vector<TYXEffectRef> effectRefs;
  int32_t time = 0;
};
