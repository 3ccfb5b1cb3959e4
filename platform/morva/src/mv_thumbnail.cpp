// Thumbnails of a media file on a maker thread, with a picture cache, and
// the one-shot image decoder.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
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
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace morva {
namespace {

// Decodes the picture shown at `ms` (the first picture for a still) into
// RGBA of w x h. Returns 0 or a negative status.
int32_t decodePictureAt(const std::string& path, int64_t ms, int w, int h, bool fit,
                        std::vector<uint8_t>* rgba, int* outW, int* outH) {
  int err = 0;
  FormatPtr fmt = openMedia(path, &err);
  if (!fmt) {
    log(4, "thumbnail: cannot open '%s': %s", path.c_str(), averr(err).c_str());
    return MV_E_OPEN;
  }
  const int vi = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) {
    log(4, "thumbnail: '%s' has no picture", path.c_str());
    return MV_E_DECODE;
  }
  CodecPtr dec = openDecoder(fmt.get(), vi, 1, &err);
  if (!dec) {
    log(4, "thumbnail: no decoder for '%s': %s", path.c_str(), averr(err).c_str());
    return MV_E_DECODE;
  }
  AVStream* st = fmt->streams[vi];
  const int64_t startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  // `want` counts from the start of the stream, while frame stamps include start_time. The start
  // is therefore added for the seek and subtracted in the comparison below. With a 1/90000 time
  // base, 2000 ms is 180000, and with a start of 3000 the seek goes to 183000.
  const int64_t want = av_rescale_q(ms, {1, 1000}, st->time_base);
  // Seeks backward to a key frame, because decoding cannot begin at an arbitrary picture; the loop
  // then decodes forward to the wanted one.
  if (ms > 0) av_seek_frame(fmt.get(), vi, startPts + want, AVSEEK_FLAG_BACKWARD);
  PacketPtr pkt(av_packet_alloc());
  FramePtr f(av_frame_alloc()), best(av_frame_alloc());
  bool have = false, eof = false;
  while (true) {
    int r = avcodec_receive_frame(dec.get(), f.get());
    if (r >= 0) {
      int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
      if (pts == AV_NOPTS_VALUE) pts = startPts;
      // Moving a reference overwrites the target without releasing it, so the previous picture is
      // dropped first. Keeping the latest one in `best` means a time past the end still yields the
      // last decoded picture.
      av_frame_unref(best.get());
      av_frame_move_ref(best.get(), f.get());
      have = true;
      if (pts - startPts >= want) break;
      continue;
    }
    // EAGAIN asks for more input. Once the drain has begun, any result without a frame ends the
    // loop.
    if (r != AVERROR(EAGAIN) || eof) break;
    r = av_read_frame(fmt.get(), pkt.get());
    if (r < 0) {
      eof = true;
      // The null packet makes the decoder hand out the pictures it still holds back.
      avcodec_send_packet(dec.get(), nullptr);
      continue;
    }
    if (pkt->stream_index == vi) avcodec_send_packet(dec.get(), pkt.get());
    av_packet_unref(pkt.get());
  }
  if (!have) {
    log(4, "thumbnail: no picture decoded from '%s'", path.c_str());
    return MV_E_DECODE;
  }
  int dw = best->width, dh = best->height;
  if (fit && w > 0 && h > 0) {
    // Fit inside the box, keeping the aspect; even sizes.
    const double s = std::min(static_cast<double>(w) / dw, static_cast<double>(h) / dh);
    // Clearing the low bit makes a size even: 1000 x 600 in a 125 x 100 box has s = 0.125, so 125
    // x 75 becomes 124 x 74. The floor of 2 keeps a very thin picture from shrinking to nothing.
    // Small pictures are enlarged to the box, as s may exceed 1.
    dw = std::max(2, static_cast<int>(dw * s) & ~1);
    dh = std::max(2, static_cast<int>(dh * s) & ~1);
  }
  SwsContext* sws =
      sws_getContext(best->width, best->height, static_cast<AVPixelFormat>(best->format), dw, dh,
                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) {
    log(4, "thumbnail: cannot convert the picture of '%s'", path.c_str());
    return MV_E_DECODE;
  }
  rgba->assign(static_cast<size_t>(dw) * dh * 4, 0);
  uint8_t* dst[1] = {rgba->data()};
  int dstStride[1] = {dw * 4};
  sws_scale(sws, best->data, best->linesize, 0, best->height, dst, dstStride);
  sws_freeContext(sws);
  *outW = dw;
  *outH = dh;
  return MV_OK;
}

// RGBA to a JPEG file image.
int32_t encodeJpeg(const std::vector<uint8_t>& rgba, int w, int h, std::vector<uint8_t>* out) {
  const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!c) return MV_E_ENCODE;
  CodecPtr enc(avcodec_alloc_context3(c));
  enc->width = w;
  enc->height = h;
  enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
  enc->time_base = {1, 25};
  // Fixed quality instead of a target bit rate; the quality is given in lambda units, hence the
  // factor. The frame carries the same value below.
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = FF_QP2LAMBDA * 3;
  if (avcodec_open2(enc.get(), c, nullptr) < 0) return MV_E_ENCODE;
  FramePtr f(av_frame_alloc());
  f->format = AV_PIX_FMT_YUVJ420P;
  f->width = w;
  f->height = h;
  if (av_frame_get_buffer(f.get(), 0) < 0) return MV_E_NOMEM;
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  if (!sws) return MV_E_ENCODE;
  const uint8_t* src[1] = {rgba.data()};
  int srcStride[1] = {w * 4};
  sws_scale(sws, src, srcStride, 0, h, f->data, f->linesize);
  sws_freeContext(sws);
  f->quality = enc->global_quality;
  PacketPtr pkt(av_packet_alloc());
  // MJPEG codes each picture by itself without delay, so one frame in gives one packet out and no
  // flush is needed.
  if (avcodec_send_frame(enc.get(), f.get()) < 0 ||
      avcodec_receive_packet(enc.get(), pkt.get()) < 0) {
    return MV_E_ENCODE;
  }
  out->assign(pkt->data, pkt->data + pkt->size);
  return MV_OK;
}

// A queued job. `path` owns its text, because the pointer inside `r` belongs to the caller and is
// cleared before queueing.
struct Request {
  std::string path;
  mv_thumbnail_request r;
};

// A finished picture, as RGBA or JPEG bytes depending on the format that is part of its key.
struct CacheEntry {
  std::string key;
  std::vector<uint8_t> data;
  int w = 0, h = 0;
};

// Serves requests one at a time on its own thread. `mu_` guards the queue, `quit_` and
// `generation_`; `cacheMu_` guards the cache alone. Callbacks run with neither lock held, so a
// callback may add or cancel requests. Their status is 0 for a picture with more to come, 1 for
// the last one, 2 for a failure and 3 for cancelled; anything but 0 ends the request.
class ThumbnailMaker {
 public:
  explicit ThumbnailMaker(int cacheSize) : cacheSize_(cacheSize > 0 ? cacheSize : 300) {
    // Started in the body, not in the initializer list, so that the members declared after
    // `thread_` exist before run() touches them.
    thread_ = std::thread([this] { run(); });
  }
  ~ThumbnailMaker() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      quit_ = true;
      // Makes the running request stale, so the join waits for at most the picture in progress and
      // not for the whole request.
      ++generation_;
    }
    cv_.notify_all();
    thread_.join();
    // Requests never started are answered as cancelled.
    for (Request& q : queue_) q.r.callback(this, nullptr, 3, q.r.user);
  }

  void add(Request q) {
    std::lock_guard<std::mutex> lk(mu_);
    queue_.push_back(std::move(q));
    cv_.notify_all();
  }

  // Drops the waiting requests and marks the running one stale; serve() answers that one itself
  // before its next picture. The queue is swapped out under the lock so that the callbacks can run
  // without it.
  void cancel() {
    std::deque<Request> dropped;
    {
      std::lock_guard<std::mutex> lk(mu_);
      ++generation_;
      dropped.swap(queue_);
    }
    for (Request& q : dropped) q.r.callback(this, nullptr, 3, q.r.user);
  }

  bool onOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  void clearCache() {
    std::lock_guard<std::mutex> lk(cacheMu_);
    cache_.clear();
  }

 private:
  void run() {
    for (;;) {
      Request q;
      uint64_t gen;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [&] { return quit_ || !queue_.empty(); });
        // Tested before the queue is read, so requests still waiting at shutdown stay there for
        // the destructor to answer.
        if (quit_) return;
        q = std::move(queue_.front());
        queue_.pop_front();
        // Read under the same lock that takes the request off the queue. A cancel thus either
        // finds the request still queued or makes this number stale, and the request is answered
        // as cancelled just once.
        gen = generation_;
      }
      serve(q, gen);
    }
  }

  bool stale(uint64_t gen) {
    std::lock_guard<std::mutex> lk(mu_);
    return gen != generation_;
  }

  // Delivers the pictures of one request in index order, from the cache where possible. A failure
  // or a cancel ends it early with a null picture, after which no further callback comes for it.
  void serve(Request& q, uint64_t gen) {
    const mv_thumbnail_request& r = q.r;
    int64_t end = r.end;
    // An end at or before the start means up to the end of the file. The lower bound of start + 1
    // keeps the span positive when the duration is 0 or lies before the start.
    if (end <= r.start) {
      mv_media_info info;
      if (mv_get_file_info(q.path.c_str(), &info) != 0) {
        r.callback(this, nullptr, 2, r.user);
        return;
      }
      end = std::max<int64_t>(r.start + 1, info.duration);
    }
    for (int i = 0; i < r.count; ++i) {
      if (stale(gen)) {
        r.callback(this, nullptr, 3, r.user);
        return;
      }
      // Spreads the times evenly from the start and leaves out the end: 0 to 10000 ms with a count
      // of 4 gives 0, 2500, 5000 and 7500. The count is at least 1, as mv_thumbnail_get checks.
      const int64_t t = r.start + (end - r.start) * i / r.count;
      const std::string key = q.path + "|" + std::to_string(t) + "|" + std::to_string(r.width) +
                              "x" + std::to_string(r.height) + "|" + std::to_string(r.format);
      CacheEntry e;
      // Works on a copy of the entry, so emptying the cache from another thread cannot pull the
      // bytes away during the callback.
      if (!lookup(key, &e)) {
        std::vector<uint8_t> rgba;
        int32_t st = decodePictureAt(q.path, t, r.width, r.height, true, &rgba, &e.w, &e.h);
        if (st == MV_OK && r.format == 1)
          st = encodeJpeg(rgba, e.w, e.h, &e.data);
        else
          e.data.swap(rgba);
        if (st != MV_OK) {
          r.callback(this, nullptr, 2, r.user);
          return;
        }
        e.key = key;
        store(e);
      }
      mv_thumbnail_picture p{};
      p.request_count = r.count;
      p.width = e.w;
      p.height = e.h;
      p.format = r.format;
      p.index = i;
      // Points into the local entry, so the bytes last only until the callback returns; a receiver
      // that needs them longer must copy them.
      p.data = e.data.data();
      p.size = static_cast<int32_t>(e.data.size());
      p.time = static_cast<int32_t>(t);
      r.callback(this, &p, i + 1 == r.count ? 1 : 0, r.user);
    }
  }

  // A hit moves the entry to the front. Since store() also adds at the front and evicts from the
  // back, the entry unused for longest goes first.
  bool lookup(const std::string& key, CacheEntry* out) {
    std::lock_guard<std::mutex> lk(cacheMu_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->key == key) {
        *out = *it;
        cache_.splice(cache_.begin(), cache_, it);
        return true;
      }
    }
    return false;
  }

  void store(const CacheEntry& e) {
    std::lock_guard<std::mutex> lk(cacheMu_);
    cache_.push_front(e);
    while (static_cast<int>(cache_.size()) > cacheSize_) cache_.pop_back();
  }

  const int cacheSize_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Request> queue_;
  // Goes up with each cancel and at shutdown; a request whose number differs has been cancelled.
  uint64_t generation_ = 0;
  bool quit_ = false;
  std::mutex cacheMu_;
  std::list<CacheEntry> cache_;
};

// Guards the set of live makers, against which the C functions check a handle before using it.
std::mutex g_makersMu;
std::set<void*> g_makers;

// Compares the address only and does not read through it until it is found, so a handle already
// freed is reported and not followed.
ThumbnailMaker* lookupMaker(void* h, const char* fn) {
  std::lock_guard<std::mutex> lk(g_makersMu);
  if (!h || !g_makers.count(h)) {
    log(4, "%s: %s thumbnail maker %p", fn, h ? "unknown" : "null", h);
    return nullptr;
  }
  return static_cast<ThumbnailMaker*>(h);
}

}  // namespace
}  // namespace morva

using namespace morva;

// A size of zero or less gives a cache of 300 pictures.
MV_API void* mv_thumbnail_new(int32_t cache_size) {
  auto* m = new (std::nothrow) ThumbnailMaker(cache_size);
  if (!m) return nullptr;
  std::lock_guard<std::mutex> lk(g_makersMu);
  g_makers.insert(m);
  return m;
}

// Queues the request and returns at once; MV_OK means accepted, and results and later failures
// arrive through the callback on the maker's thread. The caller's `user` data must therefore last
// until the final status.
MV_API int32_t mv_thumbnail_get(void* thumbnails, const mv_thumbnail_request* request) {
  ThumbnailMaker* m = lookupMaker(thumbnails, "mv_thumbnail_get");
  if (!m) return MV_E_ARG;
  if (!request || !request->path || !*request->path || !request->callback) {
    log(4, "mv_thumbnail_get: a request with a path and a callback is needed");
    return MV_E_ARG;
  }
  // A width or height of 0 is allowed and gives the picture in its decoded size.
  if (request->count < 1 || request->count > 1000 || request->width < 0 || request->height < 0 ||
      request->start < 0 || (request->format != 0 && request->format != 1)) {
    log(4, "mv_thumbnail_get: count %d, size %dx%d, start %lld or format %d out of range",
        request->count, request->width, request->height, static_cast<long long>(request->start),
        request->format);
    return MV_E_ARG;
  }
  Request q;
  q.path = request->path;
  q.r = *request;
  // The caller may release its strings once this returns, so no copy of their pointers is kept.
  q.r.path = nullptr;
  q.r.reserved_text = nullptr;
  m->add(std::move(q));
  return MV_OK;
}

// Waiting requests get their cancelled callback on the calling thread, before this returns; the
// running one gets it on the maker's thread.
MV_API int32_t mv_thumbnail_cancel(void* thumbnails) {
  ThumbnailMaker* m = lookupMaker(thumbnails, "mv_thumbnail_cancel");
  if (!m) return MV_E_ARG;
  m->cancel();
  return MV_OK;
}

MV_API int32_t mv_thumbnail_free(void* thumbnails) {
  ThumbnailMaker* m = lookupMaker(thumbnails, "mv_thumbnail_free");
  if (!m) return MV_E_ARG;
  // Deleting joins the thread, and a thread cannot join itself.
  if (m->onOwnThread()) {
    log(4, "mv_thumbnail_free: not allowed from the maker's own callback");
    return MV_E_STATE;
  }
  {
    // Taken off the list before the delete, so later lookups already refuse the handle. The lock
    // is released first, because the destructor waits for callbacks that may themselves look up a
    // maker.
    std::lock_guard<std::mutex> lk(g_makersMu);
    g_makers.erase(m);
  }
  delete m;
  return MV_OK;
}

// Empties the picture cache only; the maker and its requests carry on, and new pictures are cached
// again.
MV_API int32_t mv_thumbnailCache_free(void* thumbnails) {
  ThumbnailMaker* m = lookupMaker(thumbnails, "mv_thumbnailCache_free");
  if (!m) return MV_E_ARG;
  m->clearCache();
  return MV_OK;
}

// Decodes on the calling thread, without a maker or its cache, and gives the first picture in full
// size as RGBA.
MV_API int32_t mv_thumbnail_decode(const char* path, mv_decode_result* result) {
  if (!path || !*path || !result) {
    log(4, "mv_thumbnail_decode: %s", !result ? "null record" : "empty path");
    return MV_E_ARG;
  }
  // Cleared before decoding, so after a failure the record holds a null pixel pointer and zero
  // sizes.
  std::memset(result, 0, sizeof *result);
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  const int32_t st = decodePictureAt(path, 0, 0, 0, false, &rgba, &w, &h);
  if (st != MV_OK) return st;
  // The pixels must outlive the local vector, so they go into a malloc block that passes to the
  // caller with the record.
  auto* p = static_cast<uint8_t*>(std::malloc(rgba.size()));
  if (!p) return MV_E_NOMEM;
  std::memcpy(p, rgba.data(), rgba.size());
  result->pixels = p;
  result->size = static_cast<int32_t>(rgba.size());
  result->width = w;
  result->height = h;
  result->pixel_type = 1;
  return MV_OK;
}
