/*
 * Decodes one media file on a thread of its own and hands out a picture for each wanted time. run
 * opens the file, walks the list of times, seeks or decodes forward to the frame that fits,
 * converts it and queues it with push; next takes the pictures in the same order. push blocks
 * while the queue is full, so decoding keeps pace with the reader. A still image skips the queue:
 * its one picture is kept and given on each call of next. mu_ and cv_ join the two threads, and an
 * atomic byte count spans the sources.
 */
#include "mv_picture_source.h"

#include <chrono>

#include "mv_log.h"
#include "mv_media_cache.h"
#include "mv_util.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace morva {
namespace {

constexpr size_t kQueueDepth = 4;
// Decoded pictures queued by all sources together stay within this many
// bytes; each source may always hold one, so none waits for ever.
constexpr int64_t kQueuedBytesBudget = 192ll << 20;
// Enough for real-time multiples of HD; more only adds memory per source.
// With many sources at once each decodes on one thread: a frame-threaded
// decoder holds a picture per thread.
constexpr int kDecoderThreads = 3;
// run counts itself before comparing, so the fourth source running at once is the first to get a
// single thread; those started before keep theirs.
constexpr int kManySources = 4;

// A 1920x1080 picture in YUV 4:2:0 takes 3,110,400 bytes, so the budget holds 64 of them, or
// sixteen full queues.
std::atomic<int64_t> g_queuedBytes{0};
std::atomic<int> g_runningSources{0};
constexpr int64_t kToleranceUs = 1000;
constexpr int64_t kSeekAheadUs = 3000000;
// Damaged reads skipped in a row before the rest of the source counts as gone.
constexpr int kMaxDamagedReads = 1000;

// Recycles picture buffers between the decoder and the frame thread.
class PicturePool : public std::enable_shared_from_this<PicturePool> {
 public:
  PicturePtr take(size_t size) {
    Picture* p = nullptr;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (!free_.empty()) {
        p = free_.back();
        free_.pop_back();
      }
    }
    if (!p) p = new Picture();
    p->data.resize(size);
    // The deleter holds the pool, so pictures still in use after run has ended keep it alive. The
    // pool must therefore be owned by a shared_ptr.
    auto self = shared_from_this();
    return PicturePtr(p, [self](const Picture* q) { self->give(const_cast<Picture*>(q)); });
  }
  ~PicturePool() {
    for (Picture* p : free_) delete p;
  }

 private:
  void give(Picture* p) {
    std::lock_guard<std::mutex> lk(mu_);
    if (free_.size() < 2)
      free_.push_back(p);
    else
      delete p;
  }
  std::mutex mu_;
  std::vector<Picture*> free_;
};

struct Converter {
  SwsContext* sws = nullptr;
  ~Converter() { sws_freeContext(sws); }

  // Converts a decoded frame into a packed picture of the given kind.
  bool convert(const AVFrame* f, int kind, Picture* out) {
    // 4:2:0 halves both sides for chroma, so an odd size is rounded down: 1921 becomes 1920.
    const int w = kind == 0 ? (f->width & ~1) : f->width;
    const int h = kind == 0 ? (f->height & ~1) : f->height;
    if (w <= 0 || h <= 0) return false;
    const AVPixelFormat dst = kind == 0 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGRA;
    const size_t size =
        kind == 0 ? static_cast<size_t>(w) * h * 3 / 2 : static_cast<size_t>(w) * h * 4;
    out->data.resize(size);
    out->width = w;
    out->height = h;
    out->kind = kind;
    const AVPixelFormat src = static_cast<AVPixelFormat>(f->format);
    if (kind == 0 && (src == AV_PIX_FMT_YUV420P || src == AV_PIX_FMT_YUVJ420P) && w == f->width &&
        h == f->height) {
      return av_image_copy_to_buffer(out->data.data(), static_cast<int>(size), f->data, f->linesize,
                                     AV_PIX_FMT_YUV420P, w, h, 1) >= 0;
    }
    // Keeps the context while sizes and format stay the same; otherwise it frees it and makes a
    // new one, so sws must take the result.
    sws = sws_getCachedContext(sws, f->width, f->height, src, w, h, dst, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
    if (!sws) return false;
    uint8_t* planes[4] = {};
    int lines[4] = {};
    if (av_image_fill_arrays(planes, lines, out->data.data(), dst, w, h, 1) < 0) return false;
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, lines);
    return true;
  }
};

}  // namespace

PictureSource::PictureSource(std::string path, bool still, std::vector<int64_t> timesUs)
    : path_(std::move(path)), still_(still), times_(std::move(timesUs)) {}

PictureSource::~PictureSource() {
  // The thread has ended after this, so queue_ can be read without the lock.
  stop();
  // Pictures never taken leave the shared count with their source.
  for (const PicturePtr& p : queue_) g_queuedBytes -= static_cast<int64_t>(p->data.size());
}

void PictureSource::start() {
  thread_ = std::thread([this] { run(); });
}

void PictureSource::stop() {
  stop_ = true;
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// After the end or a failure, pictures still queued are given first, then null. Null does not tell
// an end, a failure and a stop apart.
PicturePtr PictureSource::next() {
  std::unique_lock<std::mutex> lk(mu_);
  cv_.wait(lk, [&] { return stillPicture_ || !queue_.empty() || done_ || failed_ || stop_; });
  if (stillPicture_) return stillPicture_;
  if (queue_.empty()) return nullptr;
  PicturePtr p = queue_.front();
  queue_.pop_front();
  g_queuedBytes -= static_cast<int64_t>(p->data.size());
  cv_.notify_all();
  return p;
}

bool PictureSource::push(PicturePtr p) {
  const int64_t bytes = static_cast<int64_t>(p->data.size());
  std::unique_lock<std::mutex> lk(mu_);
  // Other sources free bytes without waking this one: look again now and then.
  while (!stop_ && (queue_.size() >= kQueueDepth ||
                    (!queue_.empty() && g_queuedBytes.load() + bytes > kQueuedBytesBudget))) {
    cv_.wait_for(lk, std::chrono::milliseconds(5));
  }
  if (stop_) return false;
  // A repeated picture is counted again for each place it takes in the queue, matching next and
  // the destructor, which subtract per entry.
  g_queuedBytes += bytes;
  queue_.push_back(std::move(p));
  cv_.notify_all();
  return true;
}

void PictureSource::fail() {
  std::lock_guard<std::mutex> lk(mu_);
  failed_ = true;
  cv_.notify_all();
}

void PictureSource::run() {
  // An object, so that every return below lowers the count again.
  struct Running {
    Running() { ++g_runningSources; }
    ~Running() { --g_runningSources; }
  } running;
  int err = 0;
  FormatPtr fmt = openMedia(path_, &err);
  if (!fmt) {
    log(4, "picture source: cannot open '%s': %s", path_.c_str(), averr(err).c_str());
    return fail();
  }
  const int vi = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) {
    log(4, "picture source: '%s' has no video stream", path_.c_str());
    return fail();
  }
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (static_cast<int>(i) != vi) fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  const int threads = still_ || g_runningSources.load() >= kManySources ? 1 : kDecoderThreads;
  CodecPtr dec = openDecoder(fmt.get(), vi, threads, &err);
  if (!dec) {
    log(4, "picture source: no decoder for '%s': %s", path_.c_str(), averr(err).c_str());
    return fail();
  }
  AVStream* st = fmt->streams[vi];
  // Wanted times count from the stream's start. With a time base of 1/90000 and a start of 9000, a
  // timestamp of 99000 is 1,000,000 us.
  const int64_t startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  auto pool = std::make_shared<PicturePool>();
  Converter conv;
  PacketPtr pkt(av_packet_alloc());
  FramePtr cur(av_frame_alloc()), pending(av_frame_alloc());
  bool haveCur = false, havePending = false, eof = false, readFailed = false;
  int damaged = 0;
  int64_t curUs = 0, pendingUs = 0;
  PicturePtr lastOut;
  int64_t lastOutUs = INT64_MIN;

  auto frameUs = [&](const AVFrame* f) {
    int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (pts == AV_NOPTS_VALUE) pts = startPts;
    return av_rescale_q(pts - startPts, st->time_base, AVRational{1, 1000000});
  };
  // Decodes the next frame into `pending`; false at the end of the stream.
  auto decodeNext = [&]() -> bool {
    while (!stop_) {
      // Asks for a frame first and feeds a packet only on EAGAIN, so the decoder has room for it.
      int r = avcodec_receive_frame(dec.get(), pending.get());
      if (r >= 0) {
        pendingUs = frameUs(pending.get());
        return true;
      }
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) {
        log(3, "picture source: decode error in '%s': %s", path_.c_str(), averr(r).c_str());
        return false;
      }
      if (eof) return false;
      r = av_read_frame(fmt.get(), pkt.get());
      if (r < 0) {
        const ReadFailure why = classifyReadFailure(fmt.get(), r);
        if (why == ReadFailure::kIo) {
          log(4, "picture source: read error in '%s': %s", path_.c_str(), averr(r).c_str());
          readFailed = true;
          return false;
        }
        // The 1001st damaged read in a row falls through and is taken as the end; one good read
        // sets the count back.
        if (why == ReadFailure::kDamaged && ++damaged <= kMaxDamagedReads) {
          log(3, "picture source: damaged data skipped in '%s': %s", path_.c_str(),
              averr(r).c_str());
          continue;
        }
        eof = true;
        // A null packet makes the decoder give out the frames it still holds.
        avcodec_send_packet(dec.get(), nullptr);
        continue;
      }
      damaged = 0;
      if (pkt->stream_index == vi) {
        r = avcodec_send_packet(dec.get(), pkt.get());
        if (r < 0 && r != AVERROR(EAGAIN)) {
          log(3, "picture source: bad packet in '%s': %s", path_.c_str(), averr(r).c_str());
        }
      }
      av_packet_unref(pkt.get());
    }
    return false;
  };
  // Aims at a keyframe at or before the time; the main loop then decodes forward to the wanted
  // frame. The flush drops frames of the old place and lets a drained decoder take packets again.
  auto seekTo = [&](int64_t us) {
    const int64_t ts = startPts + av_rescale_q(us, AVRational{1, 1000000}, st->time_base);
    av_seek_frame(fmt.get(), vi, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(dec.get());
    eof = false;
    haveCur = havePending = false;
  };

  if (still_) {
    if (!decodeNext() || readFailed) {
      log(4, "picture source: no picture in '%s'", path_.c_str());
      return fail();
    }
    auto* p = new Picture();
    if (!conv.convert(pending.get(), 5, p)) {
      delete p;
      log(4, "picture source: cannot convert the picture of '%s'", path_.c_str());
      return fail();
    }
    std::lock_guard<std::mutex> lk(mu_);
    stillPicture_.reset(p);
    cv_.notify_all();
    return;
  }

  for (size_t i = 0; i < times_.size() && !stop_; ++i) {
    const int64_t want = times_[i];
    // Going back needs a seek; going ahead, decoding on is preferred up to 3 s. With pending at 2
    // s, 4.5 s is reached by decoding and 6 s by seeking.
    if ((haveCur && want + kToleranceUs < curUs) ||
        (havePending && want > pendingUs + kSeekAheadUs)) {
      seekTo(want);
    }
    if (!havePending && !eof) havePending = decodeNext();
    // Leaves in cur the last frame not later than the wanted time plus 1 ms. For frames at 0,
    // 40000 and 80000 us, 60000 gives the second and 79500 the third. At the end of the stream cur
    // stays, so later times repeat the last frame.
    while (havePending && pendingUs <= want + kToleranceUs) {
      av_frame_unref(cur.get());
      av_frame_move_ref(cur.get(), pending.get());
      curUs = pendingUs;
      haveCur = true;
      havePending = decodeNext();
    }
    if (!haveCur && havePending) {
      // Wanted time before the first frame: show the first frame.
      av_frame_unref(cur.get());
      av_frame_move_ref(cur.get(), pending.get());
      curUs = pendingUs;
      haveCur = true;
      havePending = decodeNext();
    }
    if (stop_) break;
    if (readFailed) return fail();
    if (!haveCur) {
      log(4, "picture source: no picture at %lld ms in '%s'", static_cast<long long>(want / 1000),
          path_.c_str());
      return fail();
    }
    // Times that fall on the same frame share one picture, without a second conversion. A new
    // frame gets another picture from the pool, since the queue or the reader may still hold the
    // last one.
    if (!lastOut || lastOutUs != curUs) {
      PicturePtr pic = pool->take(0);
      auto* mut = const_cast<Picture*>(pic.get());
      if (!conv.convert(cur.get(), 0, mut)) {
        log(4, "picture source: cannot convert a picture of '%s'", path_.c_str());
        return fail();
      }
      mut->srcTimeMs = curUs / 1000;
      lastOut = pic;
      lastOutUs = curUs;
    }
    // push gives false only after a stop.
    if (!push(lastOut)) break;
  }
  std::lock_guard<std::mutex> lk(mu_);
  done_ = true;
  cv_.notify_all();
}

}  // namespace morva
