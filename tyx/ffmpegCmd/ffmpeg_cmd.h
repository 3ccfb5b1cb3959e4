// ffmpeg command texts for the project kinds exported without a timeline.
// The runner only writes the command into the log; nothing is started.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kFormatPartSize = 4096;

// printf-style text into `buffer` (kFormatPartSize bytes), cut at 4095 characters.
void formatPart(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The command that keys black out of the mask video and merges the key as
// alpha into the media video (width, height and frame rate are not read). Returns 0.
int buildAlphaMaskCommand(const std::string& mediaPath, const std::string& maskPath, int width,
                          int height, double frameRate, int videoBitrate,
                          const std::string& outputPath);

// The command that joins the audio inputs (one " -ss ... -to ... -i path"
// text each, in order) into one file. Returns 0.
int buildAudioConcatCommand(const std::vector<std::string>& inputs, const std::string& outputPath);

// Logs "cmds:" and the command at level 4. Returns 0.
int runFfmpegCommand(const std::string& command);
