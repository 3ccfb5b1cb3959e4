// Export: the frame thread walks the output frames, fills the frame record,
// calls the engine, converts the picture it hands back and queues it; a
// video thread encodes, an audio thread mixes and encodes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libmorva.h"
#include "mv_audio_mix.h"
#include "mv_log.h"
#include "mv_output.h"
#include "mv_picture_source.h"
#include "mv_timeline.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace morva {
namespace {

// Converted pictures waiting for the encoder: at most four,
// and no more than kVideoQueueBytes of them (one at the least), so that a
// large output size does not multiply the memory the encoder needs itself.
constexpr size_t kVideoQueue = 4;
constexpr size_t kVideoQueueBytes = 96u << 20;

// Pictures allowed in the queue for a given size. At 1920x1080 in 4:2:0 (3110400 bytes) the byte
// limit would allow 32, so 4 holds; at 7680x4320 (49766400 bytes) it allows 2.
size_t videoQueueDepth(size_t pictureBytes) {
  if (pictureBytes == 0) return kVideoQueue;
  return std::max<size_t>(1, std::min(kVideoQueue, kVideoQueueBytes / pictureBytes));
}
// How far the sound may be encoded ahead of the video.
constexpr int64_t kAudioLeadMs = 2000;

// A clip shown in the frames [first, last] with the source time of each.
struct ClipRun {
  // Points into the export's own timeline, as the filter pointers do, so it stays valid as long as
  // tl_.
  const ClipState* clip = nullptr;
  int32_t trackId = 0;
  // Output frame numbers, both included; -1 until planFrames() meets the clip.
  int64_t first = -1, last = -1;
  // One entry for each frame that shows the clip, in frame order. The picture source is given this
  // list and is asked for one picture per such frame.
  std::vector<int64_t> timesUs;
  std::unique_ptr<PictureSource> source;
  // An earlier run of the same file at the same frames and source times,
  // whose decoder serves this one too; null when this run decodes itself.
  ClipRun* decodedBy = nullptr;
  // Set when other runs take their pictures from this one: the picture of
  // frame `shownFrame` is kept for them.
  bool decodesForOthers = false;
  PicturePtr shown;
  // Tells whether `shown` already belongs to the current frame, so that the runs sharing it
  // advance the decoder once.
  int64_t shownFrame = -1;
  bool vsOpen = false;
  bool vsDone = false;
  int64_t vsFrames = 0;
};

// What one track shows at one frame.
struct TrackShow {
  // During a transition clip[0] is the one going out and clip[1] the one coming in; otherwise
  // clip[1] is null.
  const TrackState* track = nullptr;
  const ClipState* clip[2] = {nullptr, nullptr};
  int32_t transitionId = -1;
  int64_t transStart = 0, transEnd = 0;
};

// One export with its threads. The frame thread runs the callbacks and hands pictures to the video
// thread through yuvQueue_; the audio thread only follows the video's progress. mu_ guards the
// queue and the state flags, and cv_ serves all waits. The failing thread calls fail(), which
// stops the others, and the frame thread alone waits for them and settles the output in finish().
class Export {
 public:
  Export(std::unique_ptr<Timeline> tl, mv_frame_fn onFrame, mv_event_fn onEvent, void* user)
      : tl_(std::move(tl)), onFrame_(onFrame), onEvent_(onEvent), user_(user) {}
  ~Export() { shutdown(); }

  int32_t prepare();
  int32_t start();
  void pause(bool on);
  void cancel();
  void shutdown();
  int32_t handBack(const mv_frame_back* back);
  // True on the export's own frame thread (inside its callbacks).
  bool onFrameThread() const { return std::this_thread::get_id() == frameThreadId_.load(); }
  // Freed from inside a callback: stop, and let the frame thread delete the
  // export once its loop has ended.
  void freeFromCallback();

 private:
  double sourceOffsetMs(const ClipState& c, double local) const;
  void showAt(int64_t t, std::vector<TrackShow>* out) const;
  void planFrames();
  // Layers of one file at the same times decode once: each such run after
  // the first takes the first one's pictures.
  void shareDecoders();
  std::vector<AudioClipPlan> planAudio() const;
  // Lists the filters of `fs` active at t; their times count from `origin`.
  void fillEffects(mv_effect_entry* dst, int32_t* count,
                   const std::vector<const mv_filter_record*>& fs, int64_t t, int64_t origin,
                   int64_t ownerEnd) const;
  bool fillSlot(mv_clip_slot& s, const ClipState& c, int64_t n, int64_t t);
  void releaseVs();
  // Starts the decoders of the clips shown from frame n on within their lead.
  void startSources(int64_t n);
  void frameLoop();
  // Queues `f` for the encoder; false when the export stops meanwhile.
  bool queueVideo(FramePtr f);
  void videoLoop();
  void audioLoop();
  // Waits for the output's opening; when it opened, tells the progress 0
  // and starts the encoders' threads. False when it failed (finish reports
  // the failure).
  bool startOutput();
  void fail(int32_t status);
  void sendEvent(int32_t kind, float progress, int64_t code);
  void finish();

  // Everything in runs_ and in the filter lists points into this timeline, so it must not change
  // or go while they are used.
  std::unique_ptr<Timeline> tl_;
  mv_frame_fn onFrame_;
  mv_event_fn onEvent_;
  void* user_;
  mv_timeline_config cfg_;
  int64_t frames_ = 0;
  int64_t durationMs_ = 0;  // timeline time
  double speed_ = 1.0;      // timeline speed
  std::map<int32_t, ClipRun> runs_;
  std::vector<int32_t> vsInFrame_;  // virtual-source clips read for this frame
  std::map<int32_t, mv_vs_frame> vsFrames_;
  std::map<int32_t, std::vector<const mv_filter_record*>> clipFilters_, trackFilters_;
  std::vector<const mv_filter_record*> timelineFilters_;
  // One zeroed record, allocated in prepare(), refilled for each frame and freed in shutdown().
  mv_frame* frame_ = nullptr;
  std::vector<PicturePtr> heldPictures_;

  Output out_;
  std::thread frameThread_, videoThread_, audioThread_;
  std::thread openThread_;  // opens out_ while the first frame is drawn
  // Written by openThread_ and read only after that thread is joined, which is why it is not
  // atomic.
  int32_t openStatus_ = MV_OK;
  bool outputStarted_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false, paused_ = false, ended_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> selfDelete_{false};
  // 0 while all is well; fail() keeps the first status.
  std::atomic<int32_t> error_{0};
  // Length of video encoded so far, in output time; the audio thread paces itself by it.
  std::atomic<int64_t> videoDoneMs_{0};

  // Hand-back of the current frame.
  std::atomic<bool> inCallback_{false};
  std::atomic<std::thread::id> frameThreadId_{};
  // Needs no lock, nor does pending_: handBack() refuses calls from other threads than the frame
  // thread.
  bool handed_ = false;
  FramePtr pending_;  // the converted picture of the current frame
  FramePtr last_;     // a reference to the picture queued last

  // Converted pictures waiting for the encoder, and frames it is done with.
  std::deque<FramePtr> yuvQueue_;
  size_t videoDepth_ = kVideoQueue;
  // At most three frames kept for their buffers, so that a new picture need not allocate.
  std::vector<FramePtr> yuvSpare_;
  bool yuvEnd_ = false;
  // Set once finish() has decided to keep the file; from then on a cancel has no effect.
  bool committing_ = false;
};

std::mutex g_exportsMu;
std::set<void*> g_exports;

// Looks the pointer up among the registered exports before using it, so a null or unregistered one
// is logged and refused without being dereferenced.
Export* lookupExport(void* h, const char* fn) {
  if (!h) {
    log(4, "%s: null export", fn);
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_exportsMu);
  if (!g_exports.count(h)) {
    log(4, "%s: unknown export %p", fn, h);
    return nullptr;
  }
  return static_cast<Export*>(h);
}

// `local` is timeline time since the clip's start. With speed 2, a range of 3000 ms and repeat,
// 2000 ms in gives 4000 and wraps to 1000. Without repeat a time past the range stays at span - 2,
// which holds the last picture.
double Export::sourceOffsetMs(const ClipState& c, double local) const {
  const double span = static_cast<double>(c.srcOut - c.srcIn);
  double off = local * c.cfg.speed;
  if (c.cfg.loop_mode == MV_LOOP_REPEAT && span > 0) off = std::fmod(off, span);
  // Stay clear of the first frame past the range (the decoder takes frames
  // up to 1 ms late).
  if (off > span - 2.0) off = std::max(0.0, span - 2.0);
  return off;
}

// Finds for each picture track the clip at t, plus the next one if a transition joins them. A
// second clip without a transition is not shown while the first lasts. Tracks with nothing at t
// are left out of the list.
void Export::showAt(int64_t t, std::vector<TrackShow>* out) const {
  out->clear();
  for (const TrackState& tr : tl_->tracks) {
    if (tr.rec.audio) continue;
    TrackShow show;
    show.track = &tr;
    for (size_t i = 0; i < tr.clipIds.size(); ++i) {
      const ClipState& c = tl_->clips.at(tr.clipIds[i]);
      if (!c.picture || t < c.start || t >= c.start + c.dur) continue;
      if (!show.clip[0]) {
        show.clip[0] = &c;
        continue;
      }
      int32_t tid = -1;
      const int64_t overlap = tl_->transitionBefore(tr, i, &tid);
      if (overlap > 0 && !show.clip[1]) {
        show.clip[1] = &c;
        show.transitionId = tid;
        show.transStart = c.start;
        show.transEnd = c.start + overlap;
      }
      break;
    }
    if (show.clip[0]) out->push_back(show);
  }
}

// Walks all output frames in advance and notes which clips they show and at which source times.
// frameLoop() must arrive at the same t for each n, because the pictures are fetched in order and
// not by time.
void Export::planFrames() {
  std::vector<TrackShow> shows;
  for (int64_t n = 0; n < frames_; ++n) {
    // Clips are chosen by whole milliseconds, source times from the exact value: at 30 frames a
    // second frame 1 has t = 33, but a clip from 0 at speed 1 is asked for 33333 us.
    const int64_t t = static_cast<int64_t>(std::floor(n * 1000.0 * speed_ / cfg_.frame_rate));
    showAt(t, &shows);
    for (const TrackShow& s : shows) {
      for (const ClipState* c : s.clip) {
        if (!c) continue;
        ClipRun& run = runs_[c->cfg.clip_id];
        run.clip = c;
        run.trackId = s.track->rec.track_id;
        if (run.first < 0) run.first = n;
        run.last = n;
        // Exact frame time, so that equal source and output rates meet frame for frame.
        const double exact = n * 1000.0 * speed_ / cfg_.frame_rate;
        const double off = sourceOffsetMs(*c, std::max(0.0, exact - static_cast<double>(c->start)));
        run.timesUs.push_back(static_cast<int64_t>(std::llround((c->srcIn + off) * 1000.0)));
      }
    }
  }
}

// Compares the planned times, so it runs after planFrames(). Pointers between runs stay valid
// because a map does not move its elements.
void Export::shareDecoders() {
  for (auto& kv : runs_) {
    ClipRun& run = kv.second;
    const int32_t kind = run.clip->cfg.source_kind;
    if (kind == MV_SOURCE_CANVAS || kind == MV_SOURCE_VIRTUAL) continue;
    for (auto& other : runs_) {
      ClipRun& earlier = other.second;
      // Only runs before this one in the map count, and a run that is itself served by another is
      // passed over. So a decoder is always found in one step from decodedBy.
      if (&earlier == &run) break;
      if (earlier.decodedBy != nullptr || earlier.clip->cfg.source_kind != kind ||
          earlier.clip->still != run.clip->still || earlier.first != run.first ||
          earlier.clip->source != run.clip->source || earlier.timesUs != run.timesUs) {
        continue;
      }
      run.decodedBy = &earlier;
      earlier.decodesForOthers = true;
      break;
    }
  }
}

// Translates clips and audio filters from timeline milliseconds into output samples. Called on the
// audio thread after the output has opened, since the sample rate comes from there.
std::vector<AudioClipPlan> Export::planAudio() const {
  std::vector<AudioClipPlan> plans;
  const int rate = out_.sampleRate();
  // Timeline speed shortens the output: 1500 ms at speed 2 and 48000 Hz end up at sample 36000.
  auto toSamples = [&](double timelineMs) {
    return static_cast<int64_t>(std::llround(timelineMs / speed_ * rate / 1000.0));
  };
  // Clip filters count from the clip's start (`origin`), the others from 0.
  auto envelope = [&](const mv_filter_record& f, int64_t origin, int64_t ownerEnd) {
    Envelope e;
    e.start = toSamples(static_cast<double>(origin + f.start));
    e.end = toSamples(static_cast<double>(f.end >= 0 ? origin + f.end : ownerEnd));
    e.transfer = f.transfer_type;
    e.curve = f.curve_type;
    e.gainMin = f.gain_min / 100.f;
    e.gainMax = f.gain_max / 100.f;
    return e;
  };
  for (const TrackState& tr : tl_->tracks) {
    for (int32_t id : tr.clipIds) {
      const ClipState& c = tl_->clips.at(id);
      if (!c.sound || c.dur <= 0) continue;
      AudioClipPlan p;
      p.path = c.source;
      p.srcInUs = c.srcIn * 1000;
      p.srcOutUs = c.srcOut * 1000;
      p.start = toSamples(static_cast<double>(c.start));
      // Both ends are rounded and subtracted, so that clips that touch still touch in samples. At
      // 44100 Hz a clip from 5 to 10 ms starts at 221 and ends at 441; rounding its 5 ms alone
      // would give 221 samples and run one into the next clip.
      p.length = toSamples(static_cast<double>(c.start + c.dur)) - p.start;
      p.speed = c.cfg.speed * speed_;
      p.keepTone = c.cfg.keep_tone != 0;
      p.loopMode = c.cfg.loop_mode;
      p.gain = c.cfg.volume / 100.f * tr.rec.volume * cfg_.volume / 100.f;
      auto add = [&](const std::vector<const mv_filter_record*>* fs, int64_t origin,
                     int64_t ownerEnd) {
        if (!fs) return;
        for (const mv_filter_record* f : *fs) {
          if (f->audio) p.envelopes.push_back(envelope(*f, origin, ownerEnd));
        }
      };
      // find() rather than [], which could insert into a map that the frame thread reads at the
      // same time.
      auto cf = clipFilters_.find(id);
      add(cf != clipFilters_.end() ? &cf->second : nullptr, c.start, c.start + c.dur);
      auto tf = trackFilters_.find(tr.rec.track_id);
      add(tf != trackFilters_.end() ? &tf->second : nullptr, 0, tr.end);
      add(&timelineFilters_, 0, durationMs_);
      plans.push_back(std::move(p));
    }
  }
  return plans;
}

// Checks the timeline and plans the whole export before any thread exists. The order matters:
// planFrames() needs cfg_, speed_ and frames_, and shareDecoders() needs its result. On failure
// the caller drops the object.
int32_t Export::prepare() {
  cfg_ = tl_->cfg;
  speed_ = cfg_.speed > 0.f ? cfg_.speed : 1.0;
  durationMs_ = tl_->duration();
  if (durationMs_ <= 0) {
    log(4, "mv_export_create: the timeline is empty");
    return MV_E_STATE;
  }
  if (cfg_.output_path.empty()) {
    log(4, "mv_export_create: no output path in the configuration");
    return MV_E_ARG;
  }
  const double outMs = durationMs_ / speed_;
  // Rounded up so that a partly filled last frame is kept: at 30 frames a second 1001 ms make 31
  // frames. The small subtraction stops a rounding error from adding a frame to an exact 1000 ms.
  frames_ = static_cast<int64_t>(std::ceil(outMs * cfg_.frame_rate / 1000.0 - 1e-9));
  if (frames_ < 1) frames_ = 1;
  for (const auto& kv : tl_->filters) {
    const mv_filter_record& f = kv.second;
    if (f.level == 2)
      clipFilters_[f.clip_id].push_back(&f);
    else if (f.level == 1)
      trackFilters_[f.track_id].push_back(&f);
    else
      timelineFilters_.push_back(&f);
  }
  planFrames();
  shareDecoders();
  for (auto& kv : runs_) {
    const int32_t kind = kv.second.clip->cfg.source_kind;
    if (kind == MV_SOURCE_VIRTUAL && (!tl_->vs.open || !tl_->vs.read)) {
      log(4, "mv_export_create: clip %d reads a virtual source but no open/read function is set",
          kv.first);
      return MV_E_STATE;
    }
  }
  frame_ = static_cast<mv_frame*>(std::calloc(1, sizeof(mv_frame)));
  if (!frame_) return MV_E_NOMEM;
  return MV_OK;
}

// Called without mu_ held, because the receiver may call pause or cancel, which take it.
void Export::sendEvent(int32_t kind, float progress, int64_t code) {
  if (!onEvent_) return;
  mv_export_event e{};
  e.exporter = this;
  e.kind = kind;
  e.progress = progress;
  e.code = code;
  e.user = user_;
  onEvent_(&e);
}

// Can be called from the frame, video and audio threads. The exchange succeeds only while error_
// is 0, so follow-on failures do not hide the first one.
void Export::fail(int32_t status) {
  int32_t expected = 0;
  error_.compare_exchange_strong(expected, status);
  stop_ = true;
  cv_.notify_all();
}

void Export::fillEffects(mv_effect_entry* dst, int32_t* count,
                         const std::vector<const mv_filter_record*>& fs, int64_t t, int64_t origin,
                         int64_t ownerEnd) const {
  int32_t n = 0;
  for (const mv_filter_record* f : fs) {
    // Audio filters have become envelopes in planAudio() and are not drawn.
    if (f->audio) continue;
    const int64_t start = origin + f->start;
    // A negative end means up to the owner's end, and a later end is cut to it. With origin 2000,
    // filter 500 to 1500 and owner end 3000 the entry runs from 2500 to 3000.
    const int64_t end = f->end >= 0 ? std::min(origin + f->end, ownerEnd) : ownerEnd;
    if (t < start || t >= end || n >= 64) continue;
    mv_effect_entry& e = dst[n++];
    e.effect_id = f->filter_id;
    e.level = f->level;
    e.start = start;
    e.end = end;
    e.reserved = 0;
  }
  *count = n;
}

// Describes one clip for the engine, in a slot the caller has zeroed. False means that a file's
// picture could not be had, which ends the export; trouble with a virtual source only costs the
// captions and still returns true.
bool Export::fillSlot(mv_clip_slot& s, const ClipState& c, int64_t n, int64_t t) {
  s.clip_id = c.cfg.clip_id;
  s.clip_start = static_cast<int32_t>(c.start);
  s.clip_time = static_cast<int32_t>(t - c.start);
  s.rotation = c.cfg.media.rotation;
  s.not_owned = 0;
  s.source_time =
      static_cast<int64_t>(c.srcIn + sourceOffsetMs(c, static_cast<double>(t - c.start)));
  auto cf = clipFilters_.find(c.cfg.clip_id);
  if (cf != clipFilters_.end())
    fillEffects(s.effects, &s.effect_count, cf->second, t, c.start, c.start + c.dur);
  ClipRun& run = runs_[c.cfg.clip_id];
  const int32_t kind = c.cfg.source_kind;
  if (kind == MV_SOURCE_CANVAS) {
    s.picture_kind = MV_PICTURE_LAYER;
    s.width = cfg_.width;
    s.height = cfg_.height;
    return true;
  }
  if (kind == MV_SOURCE_VIRTUAL) {
    s.picture_kind = MV_PICTURE_CAPTIONS;
    s.width = cfg_.width;
    s.height = cfg_.height;
    const VirtualSourceFns& vs = tl_->vs;
    const std::string id = std::to_string(c.cfg.clip_id);
    // Opened at the first frame that shows the clip and moved to its source time; later frames
    // just read on from there, once per frame.
    if (!run.vsOpen) {
      int32_t fps = cfg_.frame_rate;
      if (vs.open(vs.ctx, id.c_str(), &fps) != 0) {
        log(3, "export: virtual source %s refused to open; its clip shows no captions", id.c_str());
        run.vsDone = true;
      } else if (vs.seek) {
        vs.seek(vs.ctx, id.c_str(), s.source_time);
      }
      // Set after a refusal too, so that the source is not asked again at each frame.
      run.vsOpen = true;
    }
    if (run.vsDone) return true;
    mv_vs_frame& f = vsFrames_[c.cfg.clip_id];
    std::memset(&f, 0, sizeof f);
    int32_t got = 0, end = 0;
    const int32_t r = vs.read(vs.ctx, id.c_str(), nullptr, &f, &got, &end);
    if (r != 0) {
      log(3, "export: virtual source %s failed at %lld ms; no captions in this frame", id.c_str(),
          static_cast<long long>(t));
      return true;
    }
    if (end) run.vsDone = true;
    if (!got) return true;
    // Only reads that delivered something are noted, and releaseVs() gives back exactly these.
    vsInFrame_.push_back(c.cfg.clip_id);
    if (f.kind == 8) {
      // The count comes from outside, so it is held to 0..128 before the copy: 200 becomes 128 and
      // -1 becomes 0.
      const int32_t count = std::min<int32_t>(std::max<int32_t>(f.count, 0), 128);
      std::memcpy(s.captions, f.items, sizeof(mv_caption_item) * static_cast<size_t>(count));
      s.caption_count = count;
    }
    return true;
  }
  ClipRun& decoder = run.decodedBy != nullptr ? *run.decodedBy : run;
  // Normally startSources() has started it some frames earlier; this covers a run that has no
  // source yet.
  if (!decoder.source) {
    decoder.source.reset(new PictureSource(c.source, c.still, decoder.timesUs));
    decoder.source->start();
  }
  PicturePtr p;
  if (!decoder.decodesForOthers) {
    p = decoder.source->next();
  } else {
    // Whichever sharing run comes first in frame n moves the decoder on; the others find
    // shownFrame equal to n and take the same picture.
    if (decoder.shownFrame != n) {
      decoder.shown = decoder.source->next();
      decoder.shownFrame = n;
    }
    p = decoder.shown;
  }
  if (!p) {
    log(4, "export: no picture of clip %d ('%s') for frame %lld", c.cfg.clip_id, c.source.c_str(),
        static_cast<long long>(n));
    return false;
  }
  // Keep the picture alive until the frame is done.
  heldPictures_.push_back(p);
  s.pixels = p->data.data();
  s.pixels_size = static_cast<int32_t>(p->data.size());
  s.picture_kind = p->kind == 5 ? MV_PICTURE_BGRA : MV_PICTURE_YUV420;
  s.width = p->width;
  s.height = p->height;
  // The time of the picture really delivered replaces the computed one; a still keeps the computed
  // time.
  if (!c.still) s.source_time = p->srcTimeMs;
  return true;
}

// Gives back what fillSlot() read for this frame. Runs after the callback has returned, or when
// the frame is given up, so the data outlives the engine's use of it.
void Export::releaseVs() {
  const VirtualSourceFns& vs = tl_->vs;
  for (int32_t id : vsInFrame_) {
    mv_vs_frame& f = vsFrames_[id];
    if (vs.release) vs.release(vs.ctx, nullptr, &f);
    f.count = 0;
  }
  vsInFrame_.clear();
}

// Takes the engine's picture during the frame callback. A second call in the same callback
// replaces the first picture; a refused one leaves the state as it was, so a frame with no
// accepted picture repeats the previous one.
int32_t Export::handBack(const mv_frame_back* back) {
  if (!inCallback_ || !onFrameThread()) {
    log(4, "mv_export_send_filtered_data_back: called outside the frame callback");
    return MV_E_STATE;
  }
  if (!back || !back->pixels) {
    log(4, "mv_export_send_filtered_data_back: %s", !back ? "null record" : "no pixels");
    return MV_E_ARG;
  }
  // Four bytes for each pixel, 8294400 at 1920x1080, computed in 64 bits so that large sizes do
  // not overflow.
  const int64_t need = static_cast<int64_t>(cfg_.width) * cfg_.height * 4;
  if (back->width != cfg_.width || back->height != cfg_.height || back->size < need ||
      back->format != 3) {
    log(4,
        "mv_export_send_filtered_data_back: picture %dx%d, %d bytes, format %d does not match "
        "the output %dx%d RGBA (%lld bytes)",
        back->width, back->height, back->size, back->format, cfg_.width, cfg_.height,
        static_cast<long long>(need));
    return MV_E_ARG;
  }
  // A frame the encoder is done with, not the one the last picture still
  // shares (its buffers would have to be made anew).
  FramePtr reuse;
  {
    // The video thread puts used frames into this list at the same time.
    std::lock_guard<std::mutex> lk(mu_);
    for (auto it = yuvSpare_.begin(); it != yuvSpare_.end(); ++it) {
      if (av_frame_is_writable(it->get()) > 0) {
        reuse = std::move(*it);
        yuvSpare_.erase(it);
        break;
      }
    }
  }
  // Converted here, while the picture is the caller's to read.
  pending_ = out_.convertVideo(back->pixels, std::move(reuse));
  if (!pending_) {
    log(4, "export: cannot convert a picture for the encoder");
    fail(MV_E_NOMEM);
    return MV_E_NOMEM;
  }
  handed_ = true;
  return MV_OK;
}

void Export::startSources(int64_t n) {
  // A source starts this many frames before it is shown: time to fill its queue.
  const int64_t lead = std::max(4, cfg_.frame_rate / 3);
  for (auto& kv : runs_) {
    ClipRun& run = kv.second;
    const int32_t kind = run.clip->cfg.source_kind;
    // The test of run.last keeps a run that is over, and whose source has been closed, from being
    // opened again.
    if (!run.source && !run.decodedBy && kind != MV_SOURCE_CANVAS && kind != MV_SOURCE_VIRTUAL &&
        run.first <= n + lead && run.last >= n) {
      run.source.reset(new PictureSource(run.clip->source, run.clip->still, run.timesUs));
      run.source->start();
    }
  }
}

// Called for each frame but works only once. The encoder threads start after the join, so they
// find an open output with its sample rate and frame size known.
bool Export::startOutput() {
  if (outputStarted_) return true;
  if (openThread_.joinable()) openThread_.join();
  if (openStatus_ != MV_OK) return false;
  outputStarted_ = true;
  sendEvent(MV_EVENT_PROGRESS, 0.f, 0);
  videoThread_ = std::thread([this] { videoLoop(); });
  audioThread_ = std::thread([this] { audioLoop(); });
  return true;
}

// Body of the frame thread. Failures leave the loop, and all paths end in finish(), which joins
// the other threads and sends the last event.
void Export::frameLoop() {
  // Stored before any callback, since handBack() and mv_export_free() recognise calls from inside
  // a callback by it.
  frameThreadId_ = std::this_thread::get_id();
  // The first pictures decode, and the encoders open and the file's header
  // is written, while the first frame is drawn (the engine's first frame
  // makes its context).
  startSources(0);
  int32_t st = out_.create(cfg_);
  if (st != MV_OK) {
    fail(st);
    finish();
    return;
  }
  // Opening goes on during the first frame's callback, so convertVideo() may run beside open() and
  // must not depend on its being done.
  openThread_ = std::thread([this] { openStatus_ = out_.open(cfg_); });

  {
    std::lock_guard<std::mutex> lk(mu_);
    // 4:2:0 pictures take one and a half bytes per pixel.
    videoDepth_ = videoQueueDepth(static_cast<size_t>(cfg_.width) * cfg_.height * 3 / 2);
  }
  {
    // Black until the engine hands a picture back.
    last_.reset(av_frame_alloc());
    if (last_) {
      last_->format = AV_PIX_FMT_YUV420P;
      last_->width = cfg_.width;
      last_->height = cfg_.height;
    }
    if (!last_ || av_frame_get_buffer(last_.get(), 0) < 0) {
      fail(MV_E_NOMEM);
      finish();
      return;
    }
    for (int plane = 0; plane < 3; ++plane) {
      // Chroma has half the rows, rounded up: 541 for a height of 1081. Luma 16 with chroma 128 is
      // black in limited range.
      const int rows = plane == 0 ? cfg_.height : (cfg_.height + 1) / 2;
      std::memset(last_->data[plane], plane == 0 ? 16 : 128,
                  static_cast<size_t>(last_->linesize[plane]) * rows);
    }
  }
  std::vector<TrackShow> shows;
  int lastPercent = 0;
  for (int64_t n = 0; n < frames_; ++n) {
    {
      std::unique_lock<std::mutex> lk(mu_);
      // A pause holds the loop between two frames. stop_ ends the wait as well, so a paused export
      // can be cancelled or freed.
      cv_.wait(lk, [&] { return !paused_ || stop_; });
    }
    if (stop_) break;
    const int64_t t = static_cast<int64_t>(std::floor(n * 1000.0 * speed_ / cfg_.frame_rate));
    startSources(n);
    showAt(t, &shows);
    frame_->track_count = 0;
    bool ok = true;
    for (const TrackShow& show : shows) {
      if (frame_->track_count >= 1000) break;
      mv_track_entry& e = frame_->tracks[frame_->track_count++];
      std::memset(&e, 0, sizeof e);
      e.track_id = show.track->rec.track_id;
      // After the first failure the remaining slots are no longer filled, and the frame never
      // reaches the engine.
      ok = ok && fillSlot(e.slots[0], *show.clip[0], n, t);
      if (show.clip[1]) {
        mv_clip_slot& s1 = e.slots[1];
        ok = ok && fillSlot(s1, *show.clip[1], n, t);
        s1.has_transition = 1;
        s1.transition_id = show.transitionId;
        s1.transition_start = show.transStart;
        s1.transition_end = show.transEnd;
      } else {
        e.slots[1].picture_kind = MV_PICTURE_NONE;
      }
      auto tf = trackFilters_.find(e.track_id);
      if (tf != trackFilters_.end()) {
        fillEffects(e.effects, &e.effect_count, tf->second, t, 0, show.track->end);
      }
    }
    if (!ok) {
      fail(MV_E_DECODE);
      releaseVs();
      heldPictures_.clear();
      break;
    }
    fillEffects(frame_->effects, &frame_->effect_count, timelineFilters_, t, 0, durationMs_);
    frame_->time = static_cast<int32_t>(t);
    frame_->frame_index = n;

    pending_.reset();
    handed_ = false;
    // Marks the only stretch in which handBack() accepts a picture.
    inCallback_ = true;
    if (onFrame_) onFrame_(this, frame_, user_);
    inCallback_ = false;
    releaseVs();
    heldPictures_.clear();
    if (!handed_) {
      log(3, "export: frame %lld (%lld ms) got no picture back; the previous picture is used",
          static_cast<long long>(n), static_cast<long long>(t));
    }
    // The queued frame goes to the encoder; a reference to it stays for a
    // frame that gets no picture.
    FramePtr queued = handed_ ? std::move(pending_) : FramePtr(av_frame_clone(last_.get()));
    // Shares the buffers instead of copying them. It keeps the queued frame unwritable until the
    // next frame replaces last_, which is what the search in handBack() looks out for.
    if (queued) last_.reset(av_frame_clone(queued.get()));
    if (!queued || !last_) {
      fail(MV_E_NOMEM);
      break;
    }
    // In the first round this waits until the output is open; in later ones it blocks only while
    // the queue is full.
    if (!startOutput() || !queueVideo(std::move(queued))) break;
    // Sources shown for the last time close now.
    for (auto& kv : runs_) {
      ClipRun& run = kv.second;
      // Frees decoders during the export, so that a long timeline does not hold all of its files
      // open until the end.
      if (run.last != n) continue;
      if (run.source) run.source->stop();
      run.source.reset();
      run.shown.reset();
      if (run.vsOpen && tl_->vs.close) tl_->vs.close(tl_->vs.ctx, std::to_string(kv.first).c_str());
      run.vsOpen = false;
    }
    const int percent = static_cast<int>((n + 1) * 100 / frames_);
    // Sent only when the whole number grows: with 300 frames every third one reports. 100 is kept
    // back for finish(), after the file is closed.
    if (percent > lastPercent && percent < 100) {
      lastPercent = percent;
      sendEvent(MV_EVENT_PROGRESS, static_cast<float>(percent), 0);
    }
  }
  // An export of no frames still opens, and closes, its file.
  if (frames_ == 0 && !stop_) startOutput();
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Lets the video thread empty the queue and then finish its stream; without it that thread
    // would wait on and finish() could not join it.
    yuvEnd_ = true;
    cv_.notify_all();
  }
  pending_.reset();
  last_.reset();
  finish();
}

bool Export::queueVideo(FramePtr f) {
  std::unique_lock<std::mutex> lk(mu_);
  // Holds the frame thread back when the encoder is slower, which bounds the memory for pictures.
  cv_.wait(lk, [&] { return yuvQueue_.size() < videoDepth_ || stop_; });
  if (stop_) return false;
  yuvQueue_.push_back(std::move(f));
  cv_.notify_all();
  return true;
}

// Encodes outside the lock, so that the frame thread can queue meanwhile. A stop drops what is
// still queued, while yuvEnd_ alone lets the queue run empty first.
void Export::videoLoop() {
  int64_t index = 0;
  for (;;) {
    FramePtr f;
    {
      std::unique_lock<std::mutex> lk(mu_);
      cv_.wait(lk, [&] { return !yuvQueue_.empty() || yuvEnd_ || stop_; });
      if (stop_ || yuvQueue_.empty()) break;
      f = std::move(yuvQueue_.front());
      yuvQueue_.pop_front();
      cv_.notify_all();
    }
    const int32_t st = out_.encodeVideo(f.get(), index++);
    if (st != MV_OK) {
      fail(st);
      break;
    }
    // index has already been raised, so this is the end of the encoded frame: 1000 after 30 frames
    // at 30 a second.
    videoDoneMs_ = index * 1000 / cfg_.frame_rate;
    std::lock_guard<std::mutex> lk(mu_);
    if (yuvSpare_.size() < 3) yuvSpare_.push_back(std::move(f));
  }
  if (!stop_) {
    const int32_t st = out_.finishVideo();
    if (st != MV_OK) fail(st);
  }
  // No more video will come, so the audio thread must not wait for it any longer.
  videoDoneMs_ = INT64_MAX;
  cv_.notify_all();
}

// Mixes and encodes blocks in unbroken order, as the mixer requires. The length comes from the
// timeline's duration, so silence fills places without a clip.
void Export::audioLoop() {
  const int rate = out_.sampleRate();
  const int64_t total = static_cast<int64_t>(std::llround(durationMs_ / speed_ * rate / 1000.0));
  AudioMixer mixer(planAudio(), rate);
  std::vector<float> l(static_cast<size_t>(out_.frameSize())), r(l.size());
  int64_t pos = 0;
  while (pos < total && !stop_) {
    {
      // Stay close to the video so that the muxer need not hold much.
      std::unique_lock<std::mutex> lk(mu_);
      // The video loop stores its progress without a notify, so the wait looks again every 20 ms.
      // Sound at 3000 ms, for instance, waits until 1000 ms of video are encoded.
      cv_.wait_for(lk, std::chrono::milliseconds(20), [&] {
        return stop_ || pos * 1000 / rate - kAudioLeadMs <= videoDoneMs_.load();
      });
      if (!stop_ && pos * 1000 / rate - kAudioLeadMs > videoDoneMs_.load()) continue;
    }
    // The last block may be shorter than the encoder's frame; its true length is passed on to
    // encodeAudio().
    const int n = static_cast<int>(std::min<int64_t>(out_.frameSize(), total - pos));
    if (!mixer.mix(pos, n, l.data(), r.data())) {
      fail(MV_E_DECODE);
      break;
    }
    AVFrame* f = out_.audioFrame();
    if (!f) {
      fail(MV_E_NOMEM);
      break;
    }
    // The mix is planar. An encoder that takes planar floats gets two copies, otherwise left and
    // right samples alternate in one buffer.
    if (f->format == AV_SAMPLE_FMT_FLTP) {
      std::memcpy(f->data[0], l.data(), sizeof(float) * static_cast<size_t>(n));
      std::memcpy(f->data[1], r.data(), sizeof(float) * static_cast<size_t>(n));
    } else {
      float* d = reinterpret_cast<float*>(f->data[0]);
      for (int k = 0; k < n; ++k) {
        d[2 * k] = l[static_cast<size_t>(k)];
        d[2 * k + 1] = r[static_cast<size_t>(k)];
      }
    }
    const int32_t st = out_.encodeAudio(n);
    if (st != MV_OK) {
      fail(st);
      break;
    }
    pos += n;
  }
  if (!stop_) {
    const int32_t st = out_.finishAudio();
    if (st != MV_OK) fail(st);
  }
}

// Runs on the frame thread as its last step. The threads are joined before the output is closed or
// discarded, as they write to it; they end because yuvEnd_ or stop_ was set before.
void Export::finish() {
  if (openThread_.joinable()) openThread_.join();
  // An output that could not open fails the export however the loop ended.
  if (openStatus_ != MV_OK) fail(openStatus_);
  if (videoThread_.joinable()) videoThread_.join();
  if (audioThread_.joinable()) audioThread_.join();
  for (auto& kv : runs_) {
    ClipRun& run = kv.second;
    if (run.source) run.source->stop();
    run.source.reset();
    run.shown.reset();
    if (run.vsOpen && tl_->vs.close) {
      tl_->vs.close(tl_->vs.ctx, std::to_string(kv.first).c_str());
    }
    run.vsOpen = false;
  }
  bool commit = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Decided under the lock that cancel() takes too. Either the cancel came first and the file is
    // discarded, or committing_ is seen there and the cancel does nothing.
    commit = error_ == 0 && !cancelled_;
    committing_ = commit;
  }
  if (commit) {
    const int32_t st = out_.close();
    if (st != MV_OK) error_ = st;
  } else {
    out_.discard();
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Set before the last event goes out, so that calls made from its callback already find the
    // export ended.
    ended_ = true;
  }
  // An error outranks a cancel, and completion is told only after close() has succeeded.
  if (error_ != 0) {
    log(4, "export: failed with status %d; '%s' not written", error_.load(),
        cfg_.output_path.c_str());
    sendEvent(MV_EVENT_ERROR, 0.f, error_);
  } else if (!commit) {
    log(2, "export: cancelled; '%s' removed", cfg_.output_path.c_str());
    sendEvent(MV_EVENT_CANCELLED, 0.f, 0);
  } else {
    sendEvent(MV_EVENT_PROGRESS, 100.f, 0);
    log(2, "export: '%s' written, %lld frames", cfg_.output_path.c_str(),
        static_cast<long long>(frames_));
    sendEvent(MV_EVENT_COMPLETE, 100.f, 0);
  }
}

int32_t Export::start() {
  // The lock also orders the thread's own use of frameThread_ after this write.
  std::lock_guard<std::mutex> lk(mu_);
  if (started_ || ended_) {
    log(4, "mv_export_start: the export %s", started_ ? "already started" : "has ended");
    return MV_E_STATE;
  }
  started_ = true;
  frameThread_ = std::thread([this] {
    frameLoop();
    bool self = false;
    {
      std::lock_guard<std::mutex> lk2(mu_);
      self = selfDelete_;
      // A thread cannot join itself. Detached, it is no longer joinable, so the shutdown() run by
      // the delete below skips the join.
      if (self) frameThread_.detach();
    }
    if (self) delete this;
  });
  return MV_OK;
}

// Only the frame thread stops; pictures already queued are still encoded.
void Export::pause(bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  paused_ = on;
  cv_.notify_all();
}

// Only requests the stop when the export runs; finish() then discards the output and sends the
// event. Repeated calls, and calls after the decision to keep the file, do nothing.
void Export::cancel() {
  bool notStarted = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (ended_ || committing_ || cancelled_) return;
    cancelled_ = true;
    stop_ = true;
    notStarted = !started_;
    // There is no frame thread to end the export, so it is marked ended here, which makes a later
    // start() fail, and the event is sent from the caller's thread.
    if (notStarted) ended_ = true;
    cv_.notify_all();
  }
  if (notStarted) sendEvent(MV_EVENT_CANCELLED, 0.f, 0);
}

// The object cannot be deleted here, since its frameLoop() is still on the stack. It only sets the
// flags; the thread's lambda deletes it after the loop has returned.
void Export::freeFromCallback() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!ended_) {
      cancelled_ = cancelled_ || !committing_;
      stop_ = true;
    }
    cv_.notify_all();
  }
  // Runs on the frame thread: nothing more reaches the freed handle's owner.
  onEvent_ = nullptr;
  onFrame_ = nullptr;
  selfDelete_ = true;
}

// Run by the destructor, on any thread but a joinable frame thread. Blocks until the frame thread
// is through, which includes the joins in finish(); only then can the frame record be freed.
void Export::shutdown() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!ended_) {
      // Freed while running: stop without a cancelled event's file damage.
      cancelled_ = cancelled_ || !committing_;
      stop_ = true;
    }
    cv_.notify_all();
  }
  if (frameThread_.joinable()) frameThread_.join();
  std::free(frame_);
  frame_ = nullptr;
}

}  // namespace
}  // namespace morva

using namespace morva;

// Works on what snapshotTimeline() returns and registers the export only after prepare() has
// succeeded; before that the unique_ptr frees it. The caller owns the handle until
// mv_export_free().
MV_API void* mv_export_create(void* timeline, mv_frame_fn on_frame, mv_event_fn on_event,
                              const mv_export_ctx* ctx) {
  if (!on_frame || !on_event) {
    log(4, "mv_export_create: a frame and an event callback are needed");
    return nullptr;
  }
  std::unique_ptr<Timeline> tl = snapshotTimeline(timeline);
  if (!tl) return nullptr;
  std::unique_ptr<Export> ex(
      new Export(std::move(tl), on_frame, on_event, ctx ? ctx->user : nullptr));
  if (ex->prepare() != MV_OK) return nullptr;
  std::lock_guard<std::mutex> lk(g_exportsMu);
  g_exports.insert(ex.get());
  return ex.release();
}

MV_API int32_t mv_export_start(void* exporter) {
  Export* ex = lookupExport(exporter, "mv_export_start");
  return ex ? ex->start() : MV_E_ARG;
}

MV_API int32_t mv_export_pause(void* exporter) {
  Export* ex = lookupExport(exporter, "mv_export_pause");
  if (!ex) return MV_E_ARG;
  ex->pause(true);
  return MV_OK;
}

MV_API int32_t mv_export_resume(void* exporter) {
  Export* ex = lookupExport(exporter, "mv_export_resume");
  if (!ex) return MV_E_ARG;
  ex->pause(false);
  return MV_OK;
}

MV_API int32_t mv_export_cancel(void* exporter) {
  Export* ex = lookupExport(exporter, "mv_export_cancel");
  if (!ex) return MV_E_ARG;
  ex->cancel();
  return MV_OK;
}

MV_API int32_t mv_export_free(void* exporter) {
  Export* ex = lookupExport(exporter, "mv_export_free");
  if (!ex) return MV_E_ARG;
  {
    // Taken off the list first, so that later calls with this handle are refused while the export
    // is still winding down.
    std::lock_guard<std::mutex> lk(g_exportsMu);
    g_exports.erase(ex);
  }
  // From inside a callback the call returns at once and the frame thread deletes the export later.
  // From another thread the delete waits for the frame thread to end.
  if (ex->onFrameThread()) {
    ex->freeFromCallback();
    return MV_OK;
  }
  delete ex;
  return MV_OK;
}

MV_API int32_t mv_export_send_filtered_data_back(void* exporter, const mv_frame_back* back) {
  Export* ex = lookupExport(exporter, "mv_export_send_filtered_data_back");
  return ex ? ex->handBack(back) : MV_E_ARG;
}
