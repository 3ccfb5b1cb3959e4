/*
 * Makes test clips with ffmpeg, reads files back through ffmpeg and ffprobe as plain numbers, and
 * drives exports through the mv_ timeline calls. The external tools go through run, which hands
 * their standard output to the probe and decode helpers. An export test builds a timeline, adds
 * tracks and clips, then calls runExport, which blocks while the callbacks fill a RunState on its
 * stack. Clips are kept on disk by name and reused by later calls and later processes.
 */
#include "morva_media.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace mvtest {

std::string workDir() {
  static std::string dir = [] {
    std::string d = std::string(TYX_BIN_DIR) + "/../morva-test-media";
    ::mkdir(d.c_str(), 0755);
    return d;
  }();
  return dir;
}

// Returns the exit code, or -1 if the pipe or the spawn failed or a signal ended the child.
// argv[0] must be a path, since posix_spawn does not search PATH. On a -1 from the pipe or the
// spawn, out is left untouched.
int run(const std::vector<std::string>& argv, std::string* out) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int r = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  // The pipe is drained before waitpid, because a child that fills it would block and never exit.
  // The loop ends only when no write end is open, so the parent's copy has to be closed by now.
  std::string buf;
  char chunk[65536];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) buf.append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  if (r != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = buf;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The name alone is the cache key: other args under a used name return the old file. The name
// needs a dot, or substr throws. The mutex is held through the encode, since threads of one
// process would share the same temporary name.
std::string media(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = workDir() + "/" + name;
  static std::mutex mu;
  std::lock_guard<std::mutex> lk(mu);
  struct stat sb {};
  if (::stat(path.c_str(), &sb) == 0 && sb.st_size > 0) return path;
  std::vector<std::string> argv = {TYX_FFMPEG, "-y", "-loglevel", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Test processes run in parallel: each writes its own file, then renames.
  const std::string tmp =
      path + ".part" + std::to_string(::getpid()) + name.substr(name.rfind('.'));
  // The extension is repeated because ffmpeg picks the container by it: num1.mp4 in process 42 is
  // written as num1.mp4.part42.mp4.
  argv.push_back(tmp);
  if (run(argv) != 0) return path + ".failed";
  ::rename(tmp.c_str(), path.c_str());
  return path;
}

// Frame N is flat grey with luma 16+8*N, so frame 3 has 40; 8 bits hold this up to frame 29, at
// 248. Encoding with qp 0 is lossless and keeps the levels exact for frameNumberOf.
std::string numberedClip(const std::string& name, int seconds, int w, int h, int rate) {
  char size[32], dur[16];
  std::snprintf(size, sizeof size, "%dx%d", w, h);
  std::snprintf(dur, sizeof dur, "%d", seconds);
  return media(name, {"-f", "lavfi", "-i",
                      std::string("color=c=black:s=") + size + ":r=" + std::to_string(rate) +
                          ":d=" + dur + ",format=yuv420p,geq=lum='16+8*N':cb=128:cr=128",
                      "-f", "lavfi", "-i", std::string("sine=f=440:r=44100:d=") + dur, "-c:v",
                      "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// Averages the luma plane, the first w*h bytes with no row padding: a mean of 40 gives (40-16)/8 =
// 3. Rounding absorbs an error of under 4 levels.
int frameNumberOf(const uint8_t* yuv, int w, int h) {
  double sum = 0;
  for (int i = 0; i < w * h; ++i) sum += yuv[i];
  return static_cast<int>(std::lround((sum / (w * h) - 16.0) / 8.0));
}

std::string probeStream(const std::string& path, const char* selector, const char* entry) {
  std::string out;
  run({TYX_FFPROBE, "-v", "error", "-count_frames", "-select_streams", selector, "-show_entries",
       std::string("stream=") + entry, "-of", "default=nw=1:nk=1", path},
      &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Empty output, as from a failed probe, gives 0.
double probeDuration(const std::string& path) {
  std::string out;
  run({TYX_FFPROBE, "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1",
       path},
      &out);
  return std::atof(out.c_str());
}

// No scaling is requested, so w and h must be the file's own size, and positive or the loop never
// advances. A partial frame at the end is dropped.
std::vector<std::vector<uint8_t>> decodeRgb(const std::string& path, int w, int h) {
  std::string out;
  run({TYX_FFMPEG, "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, &out);
  std::vector<std::vector<uint8_t>> frames;
  const size_t size = static_cast<size_t>(w) * h * 3;
  for (size_t off = 0; off + size <= out.size(); off += size) {
    frames.emplace_back(out.begin() + static_cast<long>(off),
                        out.begin() + static_cast<long>(off + size));
  }
  return frames;
}

std::vector<float> decodeAudio(const std::string& path, int rate) {
  std::string out;
  run({TYX_FFMPEG, "-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", std::to_string(rate), "-f",
       "f32le", "-"},
      &out);
  std::vector<float> s(out.size() / sizeof(float));
  std::memcpy(s.data(), out.data(), s.size() * sizeof(float));
  return s;
}

// Covers samples from up to but not including to, clamped to the data; an empty range gives 0.
double rms(const std::vector<float>& s, size_t from, size_t to) {
  if (to > s.size()) to = s.size();
  if (from >= to) return 0;
  double acc = 0;
  for (size_t i = from; i < to; ++i) acc += static_cast<double>(s[i]) * s[i];
  return std::sqrt(acc / static_cast<double>(to - from));
}

void* makeTimeline(int w, int h, int fps, const std::string& out, int codec) {
  void* tl = mv_timeline_create(0);
  mv_timeline_config cfg;
  mv_timeline_get_config(tl, &cfg);
  cfg.width = w;
  cfg.height = h;
  cfg.frame_rate = fps;
  cfg.output_path = out;
  cfg.video_codec = codec;
  cfg.video_bit_rate = 400000;
  mv_timeline_reconfig(tl, &cfg);
  return tl;
}

int32_t addTrack(void* tl, int32_t id, bool overlay, bool audio, float volume) {
  mv_track_record t;
  t.track_id = id;
  t.overlay = overlay ? 1 : 0;
  t.audio = audio ? 1 : 0;
  t.volume = volume;
  return mv_track_add(tl, &t);
}

int32_t addClip(void* tl, int32_t track, int32_t id, const std::string& path, int64_t in,
                int64_t out, int32_t index, int32_t kind, int64_t insertTime) {
  mv_clip_config c;
  c.track_id = track;
  c.clip_id = id;
  c.source_kind = kind;
  c.path = path;
  c.in = in;
  c.out = out;
  c.length = out - in;
  c.insert_time = insertTime;
  return mv_clip_insert(tl, &c, index);
}

namespace {

// mu guards done and what onEvent writes; the frame count and rgba are touched by onFrame alone
// while the export runs.
struct RunState {
  FrameHook hook;
  void* user;
  int cancelAt;
  int w = 0, h = 0;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  ExportResult result;
  std::vector<uint8_t> rgba;
};

// Frames count from 0, so cancelAt 0 cancels at the first and a negative value never does. The
// cancelled frame still reaches the hook; a false return sends nothing back.
void onFrame(void* ex, mv_frame* f, void* user) {
  auto* st = static_cast<RunState*>(user);
  const int n = st->result.frames++;
  if (st->cancelAt >= 0 && n == st->cancelAt) mv_export_cancel(ex);
  st->rgba.assign(static_cast<size_t>(st->w) * st->h * 4, 0);
  if (!st->hook(ex, f, st->user, &st->rgba)) return;
  mv_frame_back b{};
  b.pixels = st->rgba.data();
  b.size = static_cast<int32_t>(st->rgba.size());
  b.width = st->w;
  b.height = st->h;
  b.time = f->time;
  b.format = 3;
  mv_export_send_filtered_data_back(ex, &b);
}

void onEvent(const mv_export_event* e) {
  auto* st = static_cast<RunState*>(e->user);
  std::lock_guard<std::mutex> lk(st->mu);
  st->result.events.push_back(e->kind);
  if (e->kind == MV_EVENT_PROGRESS) st->result.progress.push_back(e->progress);
  if (e->kind == MV_EVENT_ERROR) st->result.errorCode = e->code;
  // Any event other than progress ends the wait in runExport.
  if (e->kind != MV_EVENT_PROGRESS) {
    st->done = true;
    st->cv.notify_all();
  }
}

}  // namespace

ExportResult runExport(void* tl, FrameHook hook, void* user, int cancelAtFrame) {
  RunState st;
  st.hook = hook;
  st.user = user;
  st.cancelAt = cancelAtFrame;
  mv_timeline_config cfg;
  mv_timeline_get_config(tl, &cfg);
  st.w = cfg.width;
  st.h = cfg.height;
  mv_export_ctx ctx;
  ctx.user = &st;
  void* ex = mv_export_create(tl, onFrame, onEvent, &ctx);
  if (!ex) {
    st.result.events.push_back(-1);
    return st.result;
  }
  mv_export_start(ex);
  {
    // The done flag also catches an end event that came before this wait. After 120 seconds the
    // result holds just the events seen so far.
    std::unique_lock<std::mutex> lk(st.mu);
    st.cv.wait_for(lk, std::chrono::seconds(120), [&] { return st.done; });
  }
  // Freed before st goes out of scope, since the callbacks hold its address, and with the lock
  // released so that onEvent can still take it.
  mv_export_free(ex);
  return st.result;
}

}  // namespace mvtest
