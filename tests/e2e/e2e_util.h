// Helpers of the export tests: child programs with argument vectors, media
// made with ffmpeg's lavfi sources, stream facts from ffprobe, decoded frames.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

struct Run {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder under /tmp, removed with its content.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tyx_e2e_XXXXXX";
    m_path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(file(name), std::ios::binary) << content;
    return file(name);
  }

 private:
  std::string m_path;
};

// Runs argv[0] with `argv` (no shell); both streams captured through files.
inline Run run(const std::vector<std::string>& argv, const std::string& workDir) {
  Run result;
  const std::string outPath = workDir + "/.stdout";
  const std::string errPath = workDir + "/.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

// A child started with `argv` (no shell) whose streams go to files; the
// test waits for it with finish().
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& workDir)
      : m_out(workDir + "/.child.stdout"), m_err(workDir + "/.child.stderr") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  pid_t pid() const { return m_pid; }
  std::string out() const { return readFile(m_out); }
  // Waits for the end; the exit code, or 128 + the signal that ended it.
  Run finish() {
    Run result;
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) {
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    m_pid = -1;
    result.out = readFile(m_out);
    result.err = readFile(m_err);
    return result;
  }

 private:
  std::string m_out;
  std::string m_err;
  pid_t m_pid = -1;
};

// ffmpeg -f lavfi -i <source> <extra...> <out>; true on success.
inline bool makeMedia(const std::string& source, const std::vector<std::string>& extra,
                      const std::string& out, const std::string& workDir) {
  std::vector<std::string> argv = {TYX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", source};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(out);
  return run(argv, workDir).exitCode == 0;
}

// A solid colour video of `seconds` at 320x180, 10 fps, with or without a tone.
inline bool makeColourClip(const std::string& colour, double seconds, const std::string& out,
                           const std::string& workDir, bool withTone = false,
                           const std::string& size = "320x180") {
  const std::string d = std::to_string(seconds);
  std::vector<std::string> argv = {
      TYX_FFMPEG, "-v",    "error", "-y",
      "-f",       "lavfi", "-i",    "color=c=" + colour + ":s=" + size + ":r=10:d=" + d};
  if (withTone) argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=" + d});
  argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  if (withTone) argv.insert(argv.end(), {"-c:a", "aac", "-shortest"});
  argv.push_back(out);
  return run(argv, workDir).exitCode == 0;
}

// A solid colour PNG picture.
inline bool makeColourPicture(const std::string& colour, const std::string& size,
                              const std::string& out, const std::string& workDir) {
  return makeMedia("color=c=" + colour + ":s=" + size, {"-frames:v", "1"}, out, workDir);
}

// "key=value" lines of ffprobe for the streams of `path`.
inline std::string probeStreams(const std::string& path, const std::string& workDir) {
  return run({TYX_FFPROBE, "-v", "error", "-count_frames", "-show_entries",
              "stream=codec_type,width,height,nb_read_frames,duration", "-of", "default=nw=1",
              path},
             workDir)
      .out;
}

// The value of `key=` in ffprobe's lines after the line `codec_type=<type>`.
inline std::string probeValue(const std::string& lines, const std::string& type,
                              const std::string& key) {
  std::istringstream in(lines);
  std::string line;
  bool inStream = false;
  while (std::getline(in, line)) {
    if (line.rfind("codec_type=", 0) == 0) inStream = line == "codec_type=" + type;
    if (inStream && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return std::string();
}

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// One decoded frame at `seconds` as RGB rows, top row first.
class Frame {
 public:
  Frame(const std::string& path, double seconds, int width, int height, const std::string& workDir)
      : m_width(width), m_height(height) {
    const std::string raw = workDir + "/.frame.rgb";
    run({TYX_FFMPEG, "-v", "error", "-y", "-ss", std::to_string(seconds), "-i", path, "-frames:v",
         "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw},
        workDir);
    m_pixels = readFile(raw);
    ::unlink(raw.c_str());
  }
  // Frame `index` of a raw RGB dump of every frame.
  Frame(const std::string& pixels, int index, int width, int height)
      : m_width(width), m_height(height) {
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    const size_t at = size * static_cast<size_t>(index);
    if (at + size <= pixels.size()) m_pixels = pixels.substr(at, size);
  }
  bool valid() const {
    return m_pixels.size() == static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 3;
  }
  // The box around the pixels for which `match` holds, in fractions of the
  // picture (left, top, right, bottom), and their share of the picture;
  // share 0 when none matches.
  struct Box {
    double left = 0, top = 0, right = 0, bottom = 0, share = 0;
    double centreX() const { return (left + right) / 2; }
    double centreY() const { return (top + bottom) / 2; }
  };
  template <typename Match>
  Box box(Match match) const {
    Box b;
    if (!valid()) return b;
    int minX = m_width, minY = m_height, maxX = -1, maxY = -1;
    size_t count = 0;
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        const size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 3;
        const Rgb c{static_cast<uint8_t>(m_pixels[i]), static_cast<uint8_t>(m_pixels[i + 1]),
                    static_cast<uint8_t>(m_pixels[i + 2])};
        if (!match(c)) continue;
        ++count;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    if (count == 0) return b;
    b.left = static_cast<double>(minX) / m_width;
    b.right = static_cast<double>(maxX + 1) / m_width;
    b.top = static_cast<double>(minY) / m_height;
    b.bottom = static_cast<double>(maxY + 1) / m_height;
    b.share = static_cast<double>(count) / (static_cast<double>(m_width) * m_height);
    return b;
  }
  // The colour at a fraction of the width and height (0.5, 0.5 the centre).
  Rgb at(double fx, double fy) const {
    const int x = static_cast<int>(fx * (m_width - 1) + 0.5);
    const int y = static_cast<int>(fy * (m_height - 1) + 0.5);
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 3;
    if (!valid()) return Rgb{-1, -1, -1};
    return Rgb{static_cast<uint8_t>(m_pixels[i]), static_cast<uint8_t>(m_pixels[i + 1]),
               static_cast<uint8_t>(m_pixels[i + 2])};
  }

 private:
  int m_width;
  int m_height;
  std::string m_pixels;
};

// Every frame of `path`, decoded in one run.
inline std::vector<Frame> allFrames(const std::string& path, int width, int height,
                                    const std::string& workDir) {
  const std::string raw = workDir + "/.frames.rgb";
  run({TYX_FFMPEG, "-v", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", raw},
      workDir);
  const std::string pixels = readFile(raw);
  ::unlink(raw.c_str());
  std::vector<Frame> frames;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  for (size_t i = 0; size > 0 && (i + 1) * size <= pixels.size(); ++i) {
    frames.emplace_back(pixels, static_cast<int>(i), width, height);
  }
  return frames;
}

// Whether `c` is within `tolerance` of (r, g, b) on every channel.
inline bool near(const Rgb& c, int r, int g, int b, int tolerance = 40) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance &&
         std::abs(c.b - b) <= tolerance;
}

inline std::string describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace e2e
