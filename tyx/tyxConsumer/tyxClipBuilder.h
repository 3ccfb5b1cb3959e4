// Clips of the timeline made from an item's record. Each builder returns a
// new clip that stays the caller's until a track accepts it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "defs/tyx_project_defs.h"

class TYXClip;
class TYXTimeline;

// Clip source types given to TYXClip::setPath.
constexpr int32_t kTyxSourceVideo = 0;
constexpr int32_t kTyxSourceAudio = 1;
constexpr int32_t kTyxSourceImage = 2;
constexpr int32_t kTyxSourceCanvas = 3;

// The item's clip of `source`: its range, speed and loop from the item,
// whose range is not empty (sourceIn before sourceOut). The range may
// shorten the item's timeline end and source out where the media is shorter.
std::unique_ptr<TYXClip> itemClip(TYXTimeline* timeline, TyxClipItem& item,
                                  const std::string& source);

// The black filler picture `local` (shown under `url` when that is set)
// for `length` ms.
std::unique_ptr<TYXClip> blackFillerClip(TYXTimeline* timeline, const std::string& url,
                                         const std::string& local, int32_t length);

// The caption canvas clip of `canvasPath` over [0, length].
std::unique_ptr<TYXClip> captionCanvasClipFor(TYXTimeline* timeline, const char* canvasPath,
                                              int32_t length);

// A frame effect's picture looped over `length` ms from `start`, or its
// media's own length when that is shorter.
std::unique_ptr<TYXClip> framePictureClip(TYXTimeline* timeline, const TyxEffectItem& picture,
                                          int32_t start, int32_t length);
