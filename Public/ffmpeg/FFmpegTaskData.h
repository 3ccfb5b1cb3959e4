// One media task as the pages describe it, shared between the caller and the
// FFmpeg task manager.
#pragma once

#include <cstdint>
#include <vector>

#include "win32.h"

struct FFmpegCombineItem {
  CString source;     // "src"
  CString piece;      // the intermediate file, filled while the task runs
  CString startTime;  // "starttime", may be empty
  CString endTime;    // "endtime", may be empty
};

enum FFmpegTaskType {
  FFMPEG_TASK_VIDEO_COMBINE = 2,
  FFMPEG_TASK_AUDIO_COMBINE = 3,
  FFMPEG_TASK_CUT = 4,
  FFMPEG_TASK_GET_AUDIO = 5,
  FFMPEG_TASK_COMPRESS = 6,
  FFMPEG_TASK_DELOGO = 7,
  FFMPEG_TASK_WEBM_COMBINE = 8,
  FFMPEG_TASK_TO_MP4 = 9,
  FFMPEG_TASK_HW_ENCODER_TEST = 12,
};

struct FFmpegTaskData {
  uint32_t taskId = 0;  // set when a worker starts the task
  void (*progressCallback)(uint32_t taskId, const char* chunk) = nullptr;
  int type = 0;
  std::vector<CString> sources;
  CString outputPath;
  CString startTime, endTime;
  CString sid;  // the page's id of the task
  CString scale;
  int percent = 0;
  std::vector<RECT> rects;  // left, top, right, bottom
  CString maskPath;
  std::vector<FFmpegCombineItem> combineItems;
  CString encoders;  // type 12: the encoder words of the adapters
  CString errInfo;
};
