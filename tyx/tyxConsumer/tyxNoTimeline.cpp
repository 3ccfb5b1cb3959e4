/*
 * Derives ffmpeg command inputs and output settings from a project's media, without placing
 * anything on a timeline. Each media file is probed first, and missing facts have different
 * effects: an audio item is skipped, while the two mask functions stop and return false. The
 * layout function is the only one that changes the project, rewriting item times as it goes and
 * the header at its end.
 */
#include "tyxConsumer/tyxNoTimeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "ffmpegCmd/ffmpeg_cmd.h"
#include "module/tyx_tools.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// Takes ownership of the probe result, so every early return frees it. A null result means the
// file gave no facts.
std::unique_ptr<TYXFileInfo> mediaFacts(const std::string& path) {
  return std::unique_ptr<TYXFileInfo>(getFileInfo(path.c_str()));
}

// Prefers originUrl over path. The reference points into the item, which must outlive its use.
const std::string& mediaPathOf(const TyxClipItem& item) {
  return item.originUrl.empty() ? item.path : item.originUrl;
}

}  // namespace

std::string audioInputFragment(const TyxClipItem& item) {
  // Milliseconds become seconds: sourceIn 1500 and sourceOut 4000 give " -ss 1.500000 -to 4.000000
  // -i " before the path. Two 32-bit times in this form fit easily into the 128 bytes.
  const float start = static_cast<float>(item.sourceIn < 0 ? 0 : item.sourceIn) / 1000.0f;
  const float end = static_cast<float>(item.sourceOut) / 1000.0f;
  char times[128];
  std::snprintf(times, sizeof(times), " -ss %f -to %f -i ", start, end);
  return times + item.path;
}

bool prepareAudioWithoutTimeline(const TyxProjectJson& project, const std::string& outputPath) {
  std::vector<std::string> inputs;
  for (const TyxClipItem& item : project.audios) {
    // The path is tested first so that an empty one is not probed. A sourceOut of 0 passes; only
    // negative values are dropped.
    if (item.path.empty() || !mediaFacts(item.path) || item.sourceOut < 0) continue;
    inputs.push_back(audioInputFragment(item));
  }
  if (inputs.empty()) return false;
  buildAudioConcatCommand(inputs, outputPath);
  return false;
}

bool prepareMaskWithoutTimeline(const TyxProjectJson& project, const std::string& outputPath) {
  std::string maskPath;
  bool maskFound = false;
  for (const TyxClipItem& pip : project.pips) {
    if (!mediaPathOf(pip).empty()) {
      maskPath = mediaPathOf(pip);
      maskFound = true;
      break;
    }
  }
  for (const TyxClipItem& clip : project.clips) {
    const std::string& media = mediaPathOf(clip);
    if (media.empty()) continue;
    auto facts = mediaFacts(media);
    // Commands for earlier clips have already been built when this stops the loop.
    if (!facts) return false;
    buildAlphaMaskCommand(media, maskPath, facts->width, facts->height, facts->frameRate,
                          facts->videoBitrate, outputPath);
  }
  return maskFound;
}

bool prepareMaskLayoutWithoutTimeline(TyxProjectJson& project) {
  int32_t shortest = 0;
  for (const TyxClipItem& pip : project.pips) {
    if (mediaPathOf(pip).empty()) continue;
    auto facts = mediaFacts(mediaPathOf(pip));
    if (!facts) return false;
    shortest = facts->duration;
  }
  int32_t frameRate = 0, videoBitrate = 0;
  for (TyxClipItem& clip : project.clips) {
    if (mediaPathOf(clip).empty()) continue;
    auto facts = mediaFacts(mediaPathOf(clip));
    // A false return from here on can leave some clips and pips already rewritten, while the
    // header is still untouched.
    if (!facts) return false;
    shortest = std::min(shortest, facts->duration);
    clip.originalDuration = shortest;
    clip.sourceOut = shortest;
    clip.sourceIn = 0;
    frameRate = facts->frameRate;
    videoBitrate = facts->videoBitrate;
  }
  int32_t width = 0, height = 0;
  for (TyxClipItem& pip : project.pips) {
    if (mediaPathOf(pip).empty()) continue;
    auto facts = mediaFacts(mediaPathOf(pip));
    if (!facts) return false;
    shortest = std::min(shortest, facts->duration);
    pip.originalDuration = shortest;
    pip.sourceOut = shortest;
    pip.timelineEnd = shortest;
    pip.sourceIn = 0;
    pip.timelineStart = 0;
    width = facts->width;
    height = facts->height;
  }
  // Frame rate and bit rate come from the last clip with a path, and stay 0 if there is none. The
  // size comes from the last pip with a path: 640 x 360 media gives an output of 1280 x 360.
  project.header.outputFps = frameRate;
  project.header.outputBitrate = videoBitrate;
  project.header.outputWidth = width * 2;
  project.header.outputHeight = height;
  return true;
}
