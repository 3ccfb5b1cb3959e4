// Exports a sequence of clips at 1280x720, 25 fps with a frame callback that
// hands back a constant picture; prints the wall time and peak memory.
// Usage: morva_export_bench <out.mp4> <seconds> <clip> [<clip>...]
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "libmorva.h"

namespace {

const int kW = 1280, kH = 720;
std::vector<uint8_t> g_picture(static_cast<size_t>(kW) * kH * 4);
// Guards g_end, which onEvent writes and main waits on. 0 means the export is still running, so an
// end event needs a nonzero kind to wake main.
std::mutex g_mu;
std::condition_variable g_cv;
int g_end = 0;

// Answers a frame with the same prepared buffer of 1280 * 720 * 4 = 3686400 bytes, so no drawing
// cost enters the measured time. The frame's own time is copied into the answer.
void onFrame(void* ex, mv_frame* f, void*) {
  mv_frame_back b{};
  b.pixels = g_picture.data();
  b.size = static_cast<int32_t>(g_picture.size());
  b.width = kW;
  b.height = kH;
  b.time = f->time;
  b.format = 3;
  mv_export_send_filtered_data_back(ex, &b);
}

void onEvent(const mv_export_event* e) {
  // Progress events must not reach g_end, or main would take the first one for the end of the
  // export.
  if (e->kind == MV_EVENT_PROGRESS) return;
  std::lock_guard<std::mutex> lk(g_mu);
  g_end = e->kind;
  g_cv.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
  // At least one clip is required, which also keeps the divisor argc - 3 in the clip loop above
  // zero.
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <out.mp4> <seconds> <clip> [<clip>...]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const int64_t seconds = std::atoll(argv[2]);
  for (size_t i = 0; i < g_picture.size(); i += 4) {
    g_picture[i] = 40;
    g_picture[i + 1] = 90;
    g_picture[i + 2] = 160;
    g_picture[i + 3] = 255;
  }
  void* tl = mv_timeline_create(0);
  mv_timeline_config cfg;
  mv_timeline_get_config(tl, &cfg);
  cfg.width = kW;
  cfg.height = kH;
  cfg.frame_rate = 25;
  cfg.output_path = out;
  if (mv_timeline_reconfig(tl, &cfg) != 0) return 1;
  mv_track_record t;
  t.track_id = 0;
  if (mv_track_add(tl, &t) != 0) return 1;
  // Clips in turn until the timeline lasts `seconds`.
  int64_t total = 0;
  // Times are in milliseconds, and total grows by the length the library reports. For 10 seconds
  // from clips of 4000 and 3000, the inserts run 4000, 3000 and then 3000 cut from the first clip,
  // if the library reports the lengths asked for.
  for (int id = 0; total < seconds * 1000; ++id) {
    mv_media_info info;
    // With two clips argc is 5, so ids 0, 1, 2 pick argv[3], argv[4], argv[3].
    const char* path = argv[3 + id % (argc - 3)];
    if (mv_get_file_info(path, &info) != 0 || info.duration <= 0) {
      std::fprintf(stderr, "cannot use %s\n", path);
      return 1;
    }
    mv_clip_config c;
    c.track_id = 0;
    c.clip_id = id;
    c.path = path;
    c.in = 0;
    c.out = std::min<int64_t>(info.duration, seconds * 1000 - total);
    c.length = c.out;
    if (mv_clip_insert(tl, &c, -1) != 0) return 1;
    int64_t d = 0;
    mv_clip_get_duration(tl, id, &d);
    total += d;
  }
  // The clock starts once the timeline is built, so probing and inserting clips stay out of the
  // result.
  const auto t0 = std::chrono::steady_clock::now();
  mv_export_ctx ctx;
  void* ex = mv_export_create(tl, onFrame, onEvent, &ctx);
  if (!ex) return 1;
  mv_export_start(ex);
  {
    std::unique_lock<std::mutex> lk(g_mu);
    // The predicate covers an end event that arrives before this wait begins.
    g_cv.wait(lk, [] { return g_end != 0; });
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  mv_export_free(ex);
  mv_timeline_free(tl);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("seconds=%lld elapsed=%.3f maxrss_kib=%ld status=%d\n",
              static_cast<long long>(seconds), elapsed, ru.ru_maxrss, g_end);
  return g_end == MV_EVENT_COMPLETE ? 0 : 1;
}
