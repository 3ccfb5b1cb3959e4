/*
 * Assembles ffmpeg argument texts for alpha masking and audio joining from fixed-size formatted
 * pieces and plain string appends, then passes each finished text to one runner that logs it.
 */
#include "ffmpegCmd/ffmpeg_cmd.h"

#include <cstdarg>
#include <cstdio>

#include "helper/tyx_logger.h"

void formatPart(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The size is assumed, not passed, so every buffer must hold kFormatPartSize bytes; vsnprintf
  // always terminates the text.
  std::vsnprintf(buffer, kFormatPartSize, format, args);
  va_end(args);
}

int buildAlphaMaskCommand(const std::string& mediaPath, const std::string& maskPath, int width,
                          int height, double frameRate, int videoBitrate,
                          const std::string& outputPath) {
  char inputs[kFormatPartSize];
  char graph[kFormatPartSize];
  char encode[kFormatPartSize];
  // The mask must stay the first input: the graph reads it as [0:v] and the media as [1:v], and
  // "-map 1:a?" takes audio from the media if it has some.
  formatPart(inputs, " -y -i %s -i %s -filter_complex ", maskPath.c_str(), mediaPath.c_str());
  formatPart(graph, "%s",
             " [0:v]colorkey=0x000000:0.9:0.01[mask],[mask]alphaextract[alpha];[1:v][alpha]"
             "alphamerge");
  formatPart(encode,
             " -strict -2 -auto-alt-ref 0 -pix_fmt yuva420p -b:v %d -crf 16 -map 1:a? -c:a opus "
             "-c:v libvpx -threads 4 ",
             videoBitrate);
  std::string command = std::string(inputs) + " " + graph + " " + encode + "  " + outputPath;
  runFfmpegCommand(command);
  return 0;
}

int buildAudioConcatCommand(const std::vector<std::string>& inputs, const std::string& outputPath) {
  std::string command = " -y";
  for (const std::string& input : inputs) command += input;
  // A single input needs no concat filter and goes straight to the encoder options.
  if (inputs.size() >= 2) {
    char graph[kFormatPartSize];
    formatPart(graph, " [0:0][1:0]concat=n=%d:v=0:a=1[a] -map [a] ",
               static_cast<int>(inputs.size()));
    command += " -filter_complex";
    command += graph;
  }
  command += " -c:a libmp3lame -c:v copy ";
  command += outputPath;
  if (!command.empty()) runFfmpegCommand(command);
  return 0;
}

int runFfmpegCommand(const std::string& command) {
  TYX_LOG(4, "cmds:" + command);
  return 0;
}
