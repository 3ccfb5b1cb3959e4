// The command builders log exactly one "cmds:" line with the command text.
#include "ffmpegCmd/ffmpeg_cmd.h"

#include <gtest/gtest.h>

#include "log_capture.h"

namespace {

// Returns the text after the five characters of "cmds:". A missing line gives an empty string, so
// the caller's comparison fails instead of indexing an empty list.
std::string loggedCommand(const LogCapture& log) {
  auto lines = log.matching("cmds:");
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? std::string() : lines[0].substr(lines[0].find("cmds:") + 5);
}

// A single input is converted directly; from two inputs on a concat filter is added, whose n and
// list of [i:0] labels follow the number of inputs.
TEST(FfmpegCommand, AudioConcatByNumberOfInputs) {
  const std::string a = " -ss 0.000000 -to 2.500000 -i /m/a.mp3";
  const std::string b = " -ss 1.000000 -to 3.000000 -i /m/b.wav";
  const std::string c = " -ss 0.500000 -to 1.000000 -i /m/c.aac";
  struct Case {
    std::vector<std::string> inputs;
    std::string expected;
  } cases[] = {
      {{a}, " -y" + a + " -c:a libmp3lame -c:v copy /out/x.mp3"},
      {{a, b},
       " -y" + a + b +
           " -filter_complex [0:0][1:0]concat=n=2:v=0:a=1[a] -map [a]  -c:a libmp3lame -c:v copy "
           "/out/x.mp3"},
      {{a, b, c},
       " -y" + a + b + c +
           " -filter_complex [0:0][1:0]concat=n=3:v=0:a=1[a] -map [a]  -c:a libmp3lame -c:v copy "
           "/out/x.mp3"},
  };
  for (const auto& k : cases) {
    // A new capture for each case, so that the count of one line applies to this command alone.
    LogCapture log;
    EXPECT_EQ(buildAudioConcatCommand(k.inputs, "/out/x.mp3"), 0);
    EXPECT_EQ(loggedCommand(log), k.expected);
  }
}

// The clip is the first argument, yet the mask becomes input 0 and the clip input 1. Hence the
// colour key works on [0:v] and the sound comes from 1:a?, where the question mark lets a clip
// without sound pass.
TEST(FfmpegCommand, AlphaMaskCarriesBitrateAndTwoSpacesBeforeOutput) {
  LogCapture log;
  EXPECT_EQ(
      buildAlphaMaskCommand("/m/clip.mp4", "/m/mask.mp4", 1920, 1080, 25.0, 2000000, "/out/o.webm"),
      0);
  EXPECT_EQ(
      loggedCommand(log),
      " -y -i /m/mask.mp4 -i /m/clip.mp4 -filter_complex "
      "  [0:v]colorkey=0x000000:0.9:0.01[mask],[mask]alphaextract[alpha];[1:v][alpha]alphamerge"
      "  -strict -2 -auto-alt-ref 0 -pix_fmt yuva420p -b:v 2000000 -crf 16 -map 1:a? -c:a "
      "opus -c:v libvpx -threads 4   /out/o.webm");
}

TEST(FfmpegCommand, FormatPartCutsAt4095Characters) {
  char buffer[kFormatPartSize];
  std::string longText(5000, 'x');
  formatPart(buffer, "%s", longText.c_str());
  EXPECT_EQ(std::string(buffer).size(), 4095u);
}

}  // namespace
