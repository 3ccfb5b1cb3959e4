// Test media made with the FFmpeg command-line tools, and readers of what an
// export wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libmorva.h"

namespace mvtest {

// Folder for this test binary's files (made once, under the build tree).
std::string workDir();
// Runs a program with its arguments (no shell); returns its exit status and
// its standard output in `out` when given.
int run(const std::vector<std::string>& argv, std::string* out = nullptr);
// Makes `name` in workDir() with ffmpeg -y <args...> <path> once per run.
std::string media(const std::string& name, const std::vector<std::string>& args);

// A clip whose frame n has luma (16 + 8 n) mod 256 (lossless H.264), `rate` fps, with a
// 440 Hz tone, of `seconds` at size w x h.
std::string numberedClip(const std::string& name, int seconds, int w = 64, int h = 36,
                         int rate = 25);
// Expected source frame number of a numbered picture (Y plane of kind 0).
int frameNumberOf(const uint8_t* yuv, int w, int h);

// ffprobe's value of one stream entry ("codec_name", "width", "nb_read_frames"...).
std::string probeStream(const std::string& path, const char* selector, const char* entry);
double probeDuration(const std::string& path);
// Decodes the video of `path` to RGB24 frames.
std::vector<std::vector<uint8_t>> decodeRgb(const std::string& path, int w, int h);
// Decodes the audio of `path` to mono float samples at `rate`.
std::vector<float> decodeAudio(const std::string& path, int rate);
double rms(const std::vector<float>& s, size_t from, size_t to);

// A timeline with output size, rate and path set.
void* makeTimeline(int w, int h, int fps, const std::string& out, int codec = 1);
// Adds a track; returns its status.
int32_t addTrack(void* tl, int32_t id, bool overlay = false, bool audio = false,
                 float volume = 1.f);
// Inserts a file clip; returns its status.
int32_t addClip(void* tl, int32_t track, int32_t id, const std::string& path, int64_t in,
                int64_t out, int32_t index = -1, int32_t kind = MV_SOURCE_VIDEO,
                int64_t insertTime = -1);

// Runs an export to its end; the frame hook sees every frame and may hand a
// picture back (return false to hand nothing back).
struct ExportResult {
  std::vector<int32_t> events;
  std::vector<float> progress;
  int64_t errorCode = 0;
  int frames = 0;
};
using FrameHook = bool (*)(void* exporter, mv_frame* frame, void* user, std::vector<uint8_t>* rgba);
ExportResult runExport(void* tl, FrameHook hook, void* user, int cancelAtFrame = -1);

}  // namespace mvtest
