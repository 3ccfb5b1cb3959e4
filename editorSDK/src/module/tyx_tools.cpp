/*
 * Probes a media file through the editing library and copies the facts into a new record for the
 * caller. The record is allocated only after the probe succeeded, so the failure paths have
 * nothing to free.
 */
#include "module/tyx_tools.h"

#include <string>

#include "helper/tyx_logger.h"
#include "libmorva.h"

TYXFileInfo* getFileInfo(const char* path) {
  if (path == nullptr) {
    TYX_LOG(4, formatModuleLog("API", "getFileInfo", "error, ret[%d] path[%s]", MV_E_ARG, "(null)"));
    return nullptr;
  }
  const std::string copy(path);
  mv_media_info info;
  const int32_t ret = mv_get_file_info(copy.c_str(), &info);
  if (ret < 0) {
    TYX_LOG(4, formatModuleLog("API", "getFileInfo", "error, ret[%d] path[%s]", ret, copy.c_str()));
    return nullptr;
  }
  auto* result = new TYXFileInfo;
  // Rotations 1 and 3 swap the sides: a 1920x1080 file with rotation 1 is reported as 1080x1920.
  const bool quarterTurn = info.rotation == 1 || info.rotation == 3;
  result->hasVideo = info.has_video != 0;
  result->width = quarterTurn ? info.height : info.width;
  result->height = quarterTurn ? info.width : info.height;
  result->duration = info.duration;
  result->videoBitrate = info.video_bit_rate;
  result->bitrate = info.bit_rate;
  result->kindFlag = info.kind == 1 ? 1 : 0;
  result->rateCompanion = info.frame_rate_milli;
  result->frameRate = info.frame_rate;
  result->audioBitrate = info.audio_bit_rate;
  result->spare1 = info.sample_rate;
  result->spare2 = info.channels;
  return result;
}
