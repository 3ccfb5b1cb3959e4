// Helpers of the SDK tests: log capture, media made with ffmpeg at test time,
// ffprobe queries.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

class TYXTimeline;

namespace sdktest {

// Sets the engine log up once (level 1, standard error).
void ensureLogging();

// One timeline for the whole binary (a process may make only 30 contexts),
// made on first use with logging set up; never freed.
TYXTimeline& sharedTimeline();

// Collects the engine's log lines while it lives.
class LogCapture : public google::LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename, int line,
            const google::LogMessageTime& time, const char* message, size_t length) override;
  // True when a line contains `text`.
  bool has(const std::string& text) const;
  // Number of lines that contain `text`.
  int count(const std::string& text) const;
  std::vector<std::string> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Runs a program by argument vector; its standard output in `out`. True on
// exit status 0.
bool run(const std::vector<std::string>& argv, std::string* out = nullptr);

// A folder of this test process for generated media.
const std::string& mediaDir();

// Makes `name` in mediaDir with ffmpeg (arguments between the input and the
// output, e.g. {"-f", "lavfi", "-i", "color=red:s=64x48:d=1"}) once per
// process; returns its path, empty on failure.
std::string makeMedia(const std::string& name, const std::vector<std::string>& args);

// ffprobe's value of one stream or format entry, e.g. ("stream", "width").
std::string probe(const std::string& path, const std::string& section, const std::string& entry);

// Decodes the frame at `seconds` into RGB24 pixels of the file's size.
std::vector<unsigned char> decodeFrameRgb(const std::string& path, double seconds, int width, int height);

// Root mean square of the file's audio as mono 16-bit samples (0..32767),
// or -1 when it has no decodable audio.
double audioRms(const std::string& path);

}  // namespace sdktest
