/*
 * Gives the tests a shared timeline, a log sink they can search, and media files made and measured
 * by external programs. Media helpers build an argument vector, start ffmpeg or ffprobe through
 * run and take the result from its output or from a raw file in mediaDir. That folder is made on
 * first use and removed when the process exits.
 */
#include "sdk_test_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "api/tyx_timeline.h"
#include "helper/tyx_logger.h"

extern char** environ;

namespace sdktest {

void ensureLogging() {
  static std::once_flag once;
  std::call_once(once, [] { initLogger(1, nullptr); });
}

TYXTimeline& sharedTimeline() {
  static TYXTimeline* timeline = [] {
    ensureLogging();
    return new TYXTimeline;
  }();
  return *timeline;
}

LogCapture::LogCapture() {
  ensureLogging();
  google::AddLogSink(this);
}

LogCapture::~LogCapture() { google::RemoveLogSink(this); }

void LogCapture::send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
                      const char* message, size_t length) {
  // The lock lets log lines arrive from one thread while a test reads them on another.
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.emplace_back(message, length);
}

bool LogCapture::has(const std::string& text) const { return count(text) > 0; }

int LogCapture::count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

// Spawns the program with its standard output on a pipe and its input on /dev/null, reads until
// the pipe ends, then collects the exit status. args[0] must be a path, since posix_spawn does not
// search PATH.
bool run(const std::vector<std::string>& argv, std::string* out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or the read loop would never see the end of the
  // output.
  close(pipeFds[1]);
  std::string text;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  // When the spawn failed there is no child to wait for.
  if (rc != 0) return false;
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
  // otherwise block and never exit.
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

std::string g_mediaDir;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void removeMediaDir() {
  // FTW_DEPTH visits a folder after its contents, so remove finds it empty; FTW_PHYS keeps the
  // walk from following symbolic links.
  if (!g_mediaDir.empty()) nftw(g_mediaDir.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& mediaDir() {
  // The lambda returns a copy of the path, which the static reference keeps alive; later calls
  // reuse it.
  static const std::string& dir = [] {
    std::string pattern = std::string(TYX_BIN_DIR) + "/../sdk_media_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
      g_mediaDir = buffer.data();
      std::atexit(removeMediaDir);
    } else {
      // With the shared /tmp as fallback, g_mediaDir stays empty and no exit handler is
      // registered, so nothing there is deleted.
      static const std::string fallback = "/tmp";
      return std::cref(fallback).get();
    }
    return std::cref(g_mediaDir).get();
  }();
  return dir;
}

std::string makeMedia(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = mediaDir() + "/" + name;
  struct stat st;
  // A non-empty file is reused by name alone; the arguments are not compared, so different media
  // need different names.
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  std::vector<std::string> argv = {TYX_FFMPEG, "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  return run(argv) ? path : std::string();
}

std::string probe(const std::string& path, const std::string& section, const std::string& entry) {
  std::vector<std::string> argv = {TYX_FFPROBE, "-v", "error"};
  if (section == "stream") {
    // Limits the answer to the first video stream and makes ffprobe count frames by reading them.
    argv.insert(argv.end(), {"-select_streams", "v:0", "-count_frames"});
  }
  argv.insert(argv.end(), {"-show_entries", section + "=" + entry, "-of", "default=nw=1:nk=1", path});
  std::string out;
  if (!run(argv, &out)) return std::string();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::vector<unsigned char> decodeFrameRgb(const std::string& path, double seconds, int width, int height) {
  const std::string raw = mediaDir() + "/frame.rgb";
  std::vector<std::string> argv = {TYX_FFMPEG, "-hide_banner", "-loglevel", "error", "-y",
                                   "-ss", std::to_string(seconds), "-i", path, "-frames:v", "1",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", raw};
  std::vector<unsigned char> pixels;
  if (!run(argv)) return pixels;
  FILE* f = std::fopen(raw.c_str(), "rb");
  if (!f) return pixels;
  pixels.resize(static_cast<size_t>(width) * height * 3);
  const size_t got = std::fread(pixels.data(), 1, pixels.size(), f);
  std::fclose(f);
  // A short file, such as one from a position without a frame, gives an empty result instead of a
  // partly filled picture. A 64x48 frame needs 9216 bytes.
  if (got != pixels.size()) pixels.clear();
  return pixels;
}

double audioRms(const std::string& path) {
  const std::string raw = mediaDir() + "/audio.s16";
  const std::vector<std::string> argv = {TYX_FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-i", path,
                                         "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le", raw};
  if (!run(argv)) return -1.0;
  FILE* f = std::fopen(raw.c_str(), "rb");
  if (!f) return -1.0;
  double sum = 0.0;
  size_t count = 0;
  int16_t samples[4096];
  size_t got = 0;
  while ((got = std::fread(samples, sizeof(int16_t), 4096, f)) > 0) {
    for (size_t i = 0; i < got; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    count += got;
  }
  std::fclose(f);
  // Samples 3 and -4 give sqrt(25 / 2), about 3.54. Silence gives 0, while a file without samples
  // gives -1 and avoids a division by zero.
  return count ? std::sqrt(sum / static_cast<double>(count)) : -1.0;
}

}  // namespace sdktest
