// Audio extraction: the sound of a file between two times as a WAV file
// (16-bit PCM, stereo, the source's rate), handed out in pieces.
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libmorva.h"
#include "mv_log.h"
#include "mv_media_cache.h"
#include "mv_util.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace morva {
namespace {

// Decodes one stream of a media file on a worker thread and passes a WAV image to the host through
// callbacks. A host creates a task, starts it and frees it, naming it by a pointer that is looked
// up in a shared set before use. The worker emits a header with empty size fields, then trimmed
// sample blocks, and last two patches that fill in the sizes. An atomic flag lets the freeing
// thread end the decode loop, and the join keeps the task alive until the worker has left.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

class Extraction {
 public:
  Extraction(mv_audio_data_fn d, mv_audio_status_fn s, mv_audio_progress_fn p, void* user)
      : onData_(d), onStatus_(s), onProgress_(p), user_(user) {}
  // Blocks until the worker returns, which may include a running callback. The flag is tested once
  // per loop pass, and the join comes before any member that run() uses is destroyed.
  ~Extraction() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  bool onOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  int32_t start(const std::string& path, int64_t startMs, int64_t endMs) {
    // The thread stays joinable after run() ends, so a task runs once. A start that failed earlier
    // created no thread and may be tried again.
    if (thread_.joinable()) {
      log(4, "mv_audio_extract_start: the task already ran");
      return MV_E_STATE;
    }
    int err = 0;
    fmt_ = openMedia(path, &err);
    if (!fmt_) {
      log(4, "mv_audio_extract_start: cannot open '%s': %s", path.c_str(), averr(err).c_str());
      return MV_E_OPEN;
    }
    ai_ = av_find_best_stream(fmt_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ai_ < 0) {
      log(4, "mv_audio_extract_start: '%s' has no audio", path.c_str());
      return MV_E_DECODE;
    }
    dec_ = openDecoder(fmt_.get(), ai_, 1, &err);
    if (!dec_) {
      log(4, "mv_audio_extract_start: no decoder for '%s': %s", path.c_str(), averr(err).c_str());
      return MV_E_DECODE;
    }
    path_ = path;
    startMs_ = startMs;
    endMs_ = endMs;
    thread_ = std::thread([this] { run(); });
    return MV_OK;
  }

 private:
  // Offset and whence of -1 mark the next piece in sequence; the size patches pass an absolute
  // offset with whence 0. The bytes lie in a buffer of run() that is reused or gone later, so the
  // host must use them before the callback returns.
  void emit(const uint8_t* b, size_t n, int64_t offset, int32_t whence) {
    if (onData_) onData_(this, b, static_cast<int32_t>(n), offset, whence, user_);
  }

  // Silent once the destructor has set stop_, so a task being freed reports no status from here.
  void finish(int32_t status) {
    if (onStatus_ && !stop_) onStatus_(this, status, user_);
  }

  void run() {
    AVStream* st = fmt_->streams[ai_];
    const int rate = dec_->sample_rate > 0 ? dec_->sample_rate : 44100;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
      if (static_cast<int>(i) != ai_) fmt_->streams[i]->discard = AVDISCARD_ALL;
    }
    const int64_t startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Lands at or before the requested time; the surplus is trimmed per sample below, which is why
    // the result of the seek isn't needed.
    if (startMs_ > 0) {
      av_seek_frame(fmt_.get(), ai_, startPts + av_rescale_q(startMs_, {1, 1000}, st->time_base),
                    AVSEEK_FLAG_BACKWARD);
    }
    int64_t total = fmt_->duration > 0 ? fmt_->duration / 1000 : 0;
    // An end at or before the start means the whole rest of the file, and a later end is cut to
    // the known duration: 10000 ms in an 8000 ms file becomes 8000. With neither known this is 0,
    // and decoding runs until the input ends.
    const int64_t endMs =
        endMs_ > startMs_ ? (total > 0 ? std::min(endMs_, total) : endMs_) : total;
    uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, 2);
    put32(header + 24, static_cast<uint32_t>(rate));
    // Bytes per second: two channels of two bytes make 4 bytes per sample frame, so 48000 Hz gives
    // 192000.
    put32(header + 28, static_cast<uint32_t>(rate * 4));
    put16(header + 32, 4);
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    emit(header, sizeof header, -1, -1);

    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    PacketPtr pkt(av_packet_alloc());
    FramePtr f(av_frame_alloc());
    std::vector<uint8_t> buf;
    uint64_t bytes = 0;
    bool eof = false, failed = false;
    float lastProgress = -1.f;
    const int64_t wantFrom = startMs_ * rate / 1000;
    const int64_t wantTo = endMs > 0 ? endMs * rate / 1000 : INT64_MAX;
    while (!stop_) {
      int r = avcodec_receive_frame(dec_.get(), f.get());
      // The decoder wants input. When reading ends, a null packet starts the drain, and the loop
      // goes on receiving the frames still held inside the decoder.
      if (r == AVERROR(EAGAIN) && !eof) {
        r = av_read_frame(fmt_.get(), pkt.get());
        if (r < 0) {
          eof = true;
          avcodec_send_packet(dec_.get(), nullptr);
        } else {
          if (pkt->stream_index == ai_) avcodec_send_packet(dec_.get(), pkt.get());
          av_packet_unref(pkt.get());
        }
        continue;
      }
      if (r < 0) {
        if (r != AVERROR_EOF && r != AVERROR(EAGAIN)) {
          log(4, "audio extraction: decode failure in '%s': %s", path_.c_str(), averr(r).c_str());
          failed = true;
        }
        break;
      }
      // Built from the first decoded frame, whose sample format and layout are what the decoder
      // really delivers.
      if (!swr) {
        AVChannelLayout in;
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
          av_channel_layout_default(&in, f->ch_layout.nb_channels);
        } else {
          av_channel_layout_copy(&in, &f->ch_layout);
        }
        r = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, rate, &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(swr) < 0) {
          log(4, "audio extraction: cannot convert the sound of '%s'", path_.c_str());
          failed = true;
          break;
        }
      }
      int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
      if (pts == AV_NOPTS_VALUE) pts = startPts;
      const int64_t first = av_rescale_q(pts - startPts, st->time_base, {1, rate});
      // An upper bound, so the buffer holds whatever the conversion returns; n is the true count.
      const int cap = swr_get_out_samples(swr, f->nb_samples);
      buf.resize(static_cast<size_t>(cap) * 4);
      uint8_t* out[1] = {buf.data()};
      const int n =
          swr_convert(swr, out, cap, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
      av_frame_unref(f.get());
      if (n <= 0) continue;
      // Positions are sample frames from the stream's start. At 48000 Hz a start of 1500 ms is
      // 72000; a block covering 71680 to 72704 skips 320 frames (1280 bytes) and emits 704 (2816
      // bytes).
      int64_t from = std::max<int64_t>(first, wantFrom), to = std::min<int64_t>(first + n, wantTo);
      if (to > from) {
        emit(buf.data() + (from - first) * 4, static_cast<size_t>(to - from) * 4, -1, -1);
        bytes += static_cast<uint64_t>(to - from) * 4;
      }
      if (first + n >= wantTo) break;
      if (onProgress_ && endMs > startMs_) {
        const float p = std::min(1.f, static_cast<float>((first + n - wantFrom) * 1000.0 / rate /
                                                         static_cast<double>(endMs - startMs_)));
        // Reports only after a gain of one percent, to spare the host a call per frame. The
        // starting value of -1 lets the first one through.
        if (p - lastProgress >= 0.01f) {
          lastProgress = p;
          onProgress_(this, p, user_);
        }
      }
    }
    swr_free(&swr);
    // A stopped or failed run leaves both size fields at zero.
    if (stop_) return;
    if (failed) return finish(MV_E_DECODE);
    uint8_t size[4];
    // The RIFF size at offset 4 counts everything after itself: 36 header bytes plus the samples.
    // The one at offset 40 counts the samples alone.
    put32(size, static_cast<uint32_t>(36 + bytes));
    emit(size, 4, 4, 0);
    put32(size, static_cast<uint32_t>(bytes));
    emit(size, 4, 40, 0);
    if (onProgress_) onProgress_(this, 1.f, user_);
    finish(MV_OK);
  }

  mv_audio_data_fn onData_;
  mv_audio_status_fn onStatus_;
  mv_audio_progress_fn onProgress_;
  void* user_;
  std::string path_;
  int64_t startMs_ = 0, endMs_ = 0;
  FormatPtr fmt_;
  CodecPtr dec_;
  int ai_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

std::mutex g_tasksMu;
std::set<void*> g_tasks;

// Compares the address with the live tasks before the cast, so an unknown handle is never
// dereferenced.
Extraction* lookupTask(void* h, const char* fn) {
  std::lock_guard<std::mutex> lk(g_tasksMu);
  if (!h || !g_tasks.count(h)) {
    log(4, "%s: %s extraction task %p", fn, h ? "unknown" : "null", h);
    return nullptr;
  }
  return static_cast<Extraction*>(h);
}

}  // namespace
}  // namespace morva

using namespace morva;

MV_API void* mv_audio_extract_create(mv_audio_data_fn on_data, mv_audio_status_fn on_status,
                                     mv_audio_progress_fn on_progress, void* user) {
  if (!on_data) {
    log(4, "mv_audio_extract_create: a data callback is needed");
    return nullptr;
  }
  auto* t = new (std::nothrow) Extraction(on_data, on_status, on_progress, user);
  if (!t) return nullptr;
  std::lock_guard<std::mutex> lk(g_tasksMu);
  g_tasks.insert(t);
  return t;
}

MV_API int32_t mv_audio_extract_start(void* task, const char* path, int64_t start, int64_t end) {
  Extraction* t = lookupTask(task, "mv_audio_extract_start");
  if (!t) return MV_E_ARG;
  // The end isn't checked, since one not after the start has a meaning of its own.
  if (!path || !*path || start < 0) {
    log(4, "mv_audio_extract_start: %s", !path || !*path ? "empty path" : "negative start");
    return MV_E_ARG;
  }
  return t->start(path, start, end);
}

MV_API int32_t mv_audio_extract_free(void* task) {
  Extraction* t = lookupTask(task, "mv_audio_extract_free");
  if (!t) return MV_E_ARG;
  // The destructor joins the worker, and a thread cannot join itself.
  if (t->onOwnThread()) {
    log(4, "mv_audio_extract_free: not allowed from the task's own callback");
    return MV_E_STATE;
  }
  {
    // The lock is dropped before the delete: a callback calling into this API would otherwise wait
    // for it while the join waits for that callback.
    std::lock_guard<std::mutex> lk(g_tasksMu);
    g_tasks.erase(t);
  }
  delete t;
  return MV_OK;
}
