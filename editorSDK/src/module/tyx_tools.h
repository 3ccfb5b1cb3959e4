// Media file information through the editing library.
#pragma once

#include <cstdint>

// Facts of a media file, with width and height as the picture is shown.
struct TYXFileInfo {
  bool hasVideo = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t duration = 0;  // ms
  int32_t videoBitrate = 0;
  int32_t bitrate = 0;
  int32_t kindFlag = 0;  // 1 for an audio-only file
  int32_t rateCompanion = 0;
  int32_t frameRate = 0;
  int32_t audioBitrate = 0;
  int32_t spare1 = 0;
  int32_t spare2 = 0;
};

// Probes `path`. Returns a new record (the caller deletes it), or null after a
// level-4 line when the library cannot read the file.
TYXFileInfo* getFileInfo(const char* path);
