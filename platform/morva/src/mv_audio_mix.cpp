/*
 * Turns a list of planned clips into blocks of stereo float samples. AudioMixer::mix gives each
 * clip that comes near an AheadReader, whose thread drives an AudioClipReader and queues the
 * samples it decodes; mix takes them out, applies gain and envelopes and adds them up. Thread and
 * mixer share only the queue and its flags, under one mutex. Samples carry no position on the way,
 * so mix must be called for blocks that follow one another without gaps. A decoding failure
 * travels back as false from read to mix.
 */
#include "mv_audio_mix.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "mv_log.h"
#include "mv_media_cache.h"
#include "mv_util.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace morva {

// Maps s to a position p in 0..1, bends p by the curve, then blends the two gains. Halfway between
// linear ends, start 0, end 1000 and s 250 give p = 0.25; curve 1 makes it 0.0625, curve 2 makes
// it 0.5.
float Envelope::at(int64_t s) const {
  // The result 1 leaves a product of envelopes unchanged. The test also keeps an empty or reversed
  // range away from the division below.
  if (s < start || s >= end || end <= start) return 1.f;
  double p = static_cast<double>(s - start) / static_cast<double>(end - start);
  if (curve == 1)
    p = p * p;
  else if (curve == 2)
    p = std::sqrt(p);
  // With gains 0 to 1 and p = 0.25, transfer 1 gives 0.25 and transfer 2 gives 0.75.
  double g;
  if (transfer == 1)
    g = gainMin + (gainMax - gainMin) * p;
  else if (transfer == 2)
    g = gainMax - (gainMax - gainMin) * p;
  else
    g = gainMax;
  return static_cast<float>(g);
}

// Decodes one clip's sound into output samples, in order from its start.
class AudioClipReader {
 public:
  AudioClipReader(const AudioClipPlan& plan, int rate) : plan_(plan), rate_(rate) {}
  // Freeing the graph frees src_ and sink_ with it, so they need no release of their own.
  ~AudioClipReader() { avfilter_graph_free(&graph_); }

  // Must succeed before read() is called. out_ starts as an empty frame, so the first read() goes
  // straight to pull(); the filter graph is not made here but at the first decoded frame.
  bool open() {
    int err = 0;
    fmt_ = openMedia(plan_.path, &err);
    if (!fmt_) {
      log(4, "audio: cannot open '%s': %s", plan_.path.c_str(), averr(err).c_str());
      return false;
    }
    ai_ = av_find_best_stream(fmt_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ai_ < 0) {
      log(4, "audio: '%s' has no audio stream", plan_.path.c_str());
      return false;
    }
    // Packets of the other streams are dropped by the demuxer, which spares reading video just to
    // get at the sound.
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
      if (static_cast<int>(i) != ai_) fmt_->streams[i]->discard = AVDISCARD_ALL;
    }
    dec_ = openDecoder(fmt_.get(), ai_, 1, &err);
    if (!dec_) {
      log(4, "audio: no decoder for '%s': %s", plan_.path.c_str(), averr(err).c_str());
      return false;
    }
    AVStream* st = fmt_->streams[ai_];
    // Clip times count from the stream's own first timestamp, which need not be 0; feed()
    // subtracts this value and seekToIn() adds it.
    startPts_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    pkt_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    out_.reset(av_frame_alloc());
    seekToIn();
    return true;
  }

  // Reads the next n output samples of the clip (silence once it has ended).
  bool read(int n, float* l, float* r) {
    // Empties out_ piece by piece and has pull() refill it, so n need not match the size of the
    // filtered frames. The end of the clip is no failure: the rest is filled with zeros and the
    // result stays true.
    int got = 0;
    while (got < n) {
      if (outPos_ < out_->nb_samples) {
        const int take = std::min(n - got, out_->nb_samples - outPos_);
        std::memcpy(l + got, reinterpret_cast<float*>(out_->data[0]) + outPos_,
                    take * sizeof(float));
        std::memcpy(r + got, reinterpret_cast<float*>(out_->data[1]) + outPos_,
                    take * sizeof(float));
        outPos_ += take;
        got += take;
        continue;
      }
      if (finished_) {
        std::fill(l + got, l + n, 0.f);
        std::fill(r + got, r + n, 0.f);
        return true;
      }
      if (!pull()) return false;
    }
    return true;
  }

 private:
  // Puts the source back at the in-point, for the start and for each repeat. The graph and inPts_
  // are left alone, so that repeated passes reach the filters as one continuous stream.
  void seekToIn() {
    AVStream* st = fmt_->streams[ai_];
    const int64_t ts = startPts_ + av_rescale_q(plan_.srcInUs, {1, 1000000}, st->time_base);
    // A freshly opened file already stands at its beginning, so a first pass from 0 needs no seek;
    // a repeat does even then.
    if (plan_.srcInUs > 0 || seeks_ > 0) {
      // Lands at or before the in-point, since a seek may only hit certain packets; feed() drops
      // or cuts the samples that come too early.
      av_seek_frame(fmt_.get(), ai_, ts, AVSEEK_FLAG_BACKWARD);
    }
    // A decoder that was drained at the end of the file takes no more packets until it is flushed.
    avcodec_flush_buffers(dec_.get());
    ++seeks_;
    eof_ = false;
    sourceDone_ = false;
  }

  // Builds source, optional speed filter, resampler and sink from the format of the first decoded
  // frame. The end of the chain fixes stereo planar float at rate_, which read() relies on when it
  // copies data[0] and data[1] as the two channels.
  bool buildGraph(const AVFrame* f) {
    graph_ = avfilter_graph_alloc();
    if (!graph_) return false;
    char layout[128] = {};
    AVChannelLayout cl;
    // The source filter needs a named layout, so a bare channel count gets the default layout for
    // that count, and stereo stands in when there is no count.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&cl, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 2);
    } else {
      av_channel_layout_copy(&cl, &f->ch_layout);
    }
    av_channel_layout_describe(&cl, layout, sizeof layout);
    av_channel_layout_uninit(&cl);
    inRate_ = f->sample_rate;
    char args[512];
    std::snprintf(args, sizeof args,
                  "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", f->sample_rate,
                  f->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(f->format)),
                  layout);
    int r = avfilter_graph_create_filter(&src_, avfilter_get_by_name("abuffer"), "in", args,
                                         nullptr, graph_);
    if (r >= 0) {
      r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                       nullptr, graph_);
    }
    if (r < 0) {
      log(4, "audio: cannot make the filter graph: %s", averr(r).c_str());
      return false;
    }
    std::string chain;
    const double s = plan_.speed;
    if (std::fabs(s - 1.0) > 1e-6) {
      if (plan_.keepTone) {
        // One atempo filter takes factors from 0.5 to 100, so others are split up. A speed of 0.2
        // becomes 0.5, 0.5 and 0.8, whose product is 0.2 again.
        double left = s;
        char buf[64];
        while (left < 0.5) {
          chain += "atempo=0.5,";
          left /= 0.5;
        }
        while (left > 100.0) {
          chain += "atempo=100,";
          left /= 100.0;
        }
        std::snprintf(buf, sizeof buf, "atempo=%.6f,", left);
        chain += buf;
      } else {
        char buf[64];
        // Relabels the samples with another rate, and the resampler behind it brings them back to
        // rate_; pitch and speed change together. At 48000 Hz and speed 1.5 the samples count as
        // 72000 Hz and last two thirds as long.
        std::snprintf(buf, sizeof buf, "asetrate=%d,", static_cast<int>(std::lround(inRate_ * s)));
        chain += buf;
      }
    }
    char tail[160];
    std::snprintf(tail, sizeof tail,
                  "aresample=%d,aformat=sample_fmts=fltp:channel_layouts=stereo:sample_rates=%d",
                  rate_, rate_);
    chain += tail;
    // Named from the chain's outside: "outputs" is the open end of the source filter that feeds
    // the chain, "inputs" the open end of the sink that takes its result.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    r = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (r >= 0) r = avfilter_graph_config(graph_, nullptr);
    if (r < 0) {
      log(4, "audio: cannot set up '%s': %s", chain.c_str(), averr(r).c_str());
      return false;
    }
    return true;
  }

  // Feeds the graph with the next source frame cut to in..out; handles the
  // end of the range (repeat or finish).
  bool feed() {
    // Each turn asks the decoder for a frame first and reads a packet only when it wants more
    // input. Returning true means progress, not always samples: endOfRange() may have rewound or
    // closed the source instead.
    AVStream* st = fmt_->streams[ai_];
    for (;;) {
      int r = avcodec_receive_frame(dec_.get(), frame_.get());
      if (r == AVERROR(EAGAIN) && !eof_) {
        r = av_read_frame(fmt_.get(), pkt_.get());
        const ReadFailure why = r < 0 ? classifyReadFailure(fmt_.get(), r) : ReadFailure::kEnd;
        if (r < 0 && why == ReadFailure::kIo) {
          log(4, "audio: read error in '%s': %s", plan_.path.c_str(), averr(r).c_str());
          return false;
        }
        if (r < 0 && why == ReadFailure::kDamaged && ++damaged_ <= kMaxDamagedReads) {
          log(3, "audio: damaged data skipped in '%s': %s", plan_.path.c_str(), averr(r).c_str());
          continue;
        }
        if (r < 0) {
          eof_ = true;
          // An empty packet makes the decoder give out the frames it still holds; eof_ then stops
          // further reading.
          avcodec_send_packet(dec_.get(), nullptr);
        } else {
          damaged_ = 0;
          if (pkt_->stream_index == ai_) avcodec_send_packet(dec_.get(), pkt_.get());
          av_packet_unref(pkt_.get());
        }
        continue;
      }
      if (r < 0) {
        // End of the source or of the range.
        return endOfRange();
      }
      if (!graph_ && !buildGraph(frame_.get())) return false;
      int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp
                                                                    : frame_->pts;
      if (pts == AV_NOPTS_VALUE) pts = startPts_;
      const int sr = frame_->sample_rate;
      const int64_t t0 = av_rescale_q(pts - startPts_, st->time_base, {1, 1000000});
      const int64_t n = frame_->nb_samples;
      const int64_t t1 = t0 + n * 1000000 / sr;
      if (t1 <= plan_.srcInUs) {
        av_frame_unref(frame_.get());
        continue;
      }
      // Samples of this frame to leave out in front and to keep. At 48000 Hz a frame of 1024
      // samples starting 10 ms before the in-point gets skip = 480 and keep = 544.
      int64_t skip = 0, keep = n;
      if (t0 < plan_.srcInUs) skip = (plan_.srcInUs - t0) * sr / 1000000;
      if (t0 >= plan_.srcOutUs) {
        av_frame_unref(frame_.get());
        return endOfRange();
      }
      if (t1 > plan_.srcOutUs) keep = (plan_.srcOutUs - t0) * sr / 1000000;
      keep -= skip;
      if (keep <= 0) {
        av_frame_unref(frame_.get());
        continue;
      }
      if (skip > 0 || keep < n) {
        // Cut the frame to the kept samples.
        FramePtr cut(av_frame_alloc());
        cut->format = frame_->format;
        cut->sample_rate = sr;
        av_channel_layout_copy(&cut->ch_layout, &frame_->ch_layout);
        cut->nb_samples = static_cast<int>(keep);
        if (av_frame_get_buffer(cut.get(), 0) < 0) return false;
        av_samples_copy(cut->extended_data, frame_->extended_data, 0, static_cast<int>(skip),
                        static_cast<int>(keep), frame_->ch_layout.nb_channels,
                        static_cast<AVSampleFormat>(frame_->format));
        av_frame_unref(frame_.get());
        av_frame_move_ref(frame_.get(), cut.get());
      }
      // Timestamps are replaced by a running sample count, matching the graph's time base of
      // 1/sample rate. The source's own times would jump back at each repeat.
      frame_->pts = inPts_;
      inPts_ += frame_->nb_samples;
      // On success the graph takes over the frame's data; the unref after it matters for a refused
      // frame, which still holds its buffers.
      r = av_buffersrc_add_frame(src_, frame_.get());
      av_frame_unref(frame_.get());
      if (r < 0) {
        log(4, "audio: filter refused samples of '%s': %s", plan_.path.c_str(), averr(r).c_str());
        return false;
      }
      return true;
    }
  }

  // Rewinds a repeating clip, otherwise tells the graph that no more comes, so that samples held
  // in the filters come out.
  bool endOfRange() {
    // Repeats only if the last pass added samples. Without this a range that yields nothing would
    // be rewound for ever.
    if (plan_.loopMode == 1 && inPts_ > lastLoopPts_) {
      lastLoopPts_ = inPts_;
      seekToIn();
      return true;
    }
    sourceDone_ = true;
    if (graph_ && av_buffersrc_add_frame(src_, nullptr) < 0) {
      log(4, "audio: cannot close the filter of '%s'", plan_.path.c_str());
      return false;
    }
    return true;
  }

  // Fills out_ with the next filtered samples.
  bool pull() {
    // Takes finished samples from the sink first and feeds the source only when the sink has none.
    // Ends with samples in out_ or with finished_ set; a source that ended without one frame never
    // had a graph and finishes through sourceDone_.
    av_frame_unref(out_.get());
    outPos_ = 0;
    for (;;) {
      if (graph_) {
        int r = av_buffersink_get_frame(sink_, out_.get());
        if (r >= 0) return true;
        if (r == AVERROR_EOF) {
          finished_ = true;
          return true;
        }
        if (r != AVERROR(EAGAIN)) {
          log(4, "audio: filter failure on '%s': %s", plan_.path.c_str(), averr(r).c_str());
          return false;
        }
      }
      if (sourceDone_) {
        finished_ = true;
        return true;
      }
      if (!feed()) return false;
    }
  }

  AudioClipPlan plan_;
  int rate_;
  FormatPtr fmt_;
  CodecPtr dec_;
  PacketPtr pkt_;
  FramePtr frame_, out_;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  int ai_ = -1;
  int inRate_ = 0;
  int64_t startPts_ = 0;
  int64_t inPts_ = 0;
  int64_t lastLoopPts_ = -1;
  int seeks_ = 0;
  int outPos_ = 0;
  bool eof_ = false;
  // Damaged reads skipped in a row; past kMaxDamagedReads the source ends.
  static constexpr int kMaxDamagedReads = 1000;
  int damaged_ = 0;
  bool sourceDone_ = false;
  bool finished_ = false;
};

// Runs one clip's reader on its own thread, a bounded stretch ahead of the mix.
class AheadReader {
 public:
  AheadReader(const AudioClipPlan& plan, int rate)
      : reader_(plan, rate), left_(plan.length), ahead_(rate) {
    // Started in the body, when all members exist: the thread uses the mutex, queue and flags
    // declared after thread_.
    thread_ = std::thread([this] { run(); });
  }
  // The flag is seen between blocks, so the join may wait for the block being decoded.
  ~AheadReader() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // The next n samples of the clip; false when its decoding failed.
  bool read(int n, float* l, float* r) {
    // n must not exceed ahead_, because the thread pauses once that many samples are queued. A
    // failure is reported even if samples are left in the queue; a normal end gives what is left
    // and then zeros.
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [&] { return static_cast<int>(l_.size()) >= n || done_ || failed_; });
    if (failed_) return false;
    const int have = std::min<int>(n, static_cast<int>(l_.size()));
    std::copy(l_.begin(), l_.begin() + have, l);
    std::copy(r_.begin(), r_.begin() + have, r);
    l_.erase(l_.begin(), l_.begin() + have);
    r_.erase(r_.begin(), r_.begin() + have);
    std::fill(l + have, l + n, 0.f);
    std::fill(r + have, r + n, 0.f);
    cv_.notify_all();
    return true;
  }

 private:
  // Decodes outside the lock, so that the mixer can take samples meanwhile. The limit is checked
  // before a block, so the queue may pass ahead_ by up to kBlock - 1 samples.
  void run() {
    const bool ok = reader_.open();
    std::vector<float> bl(kBlock), br(kBlock);
    while (ok && left_ > 0) {
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [&] { return stop_ || static_cast<int64_t>(l_.size()) < ahead_; });
        if (stop_) return;
      }
      const int n = static_cast<int>(std::min<int64_t>(kBlock, left_));
      if (!reader_.read(n, bl.data(), br.data())) break;
      left_ -= n;
      std::lock_guard<std::mutex> lk(mu_);
      l_.insert(l_.end(), bl.begin(), bl.begin() + n);
      r_.insert(r_.end(), br.begin(), br.begin() + n);
      cv_.notify_all();
    }
    std::lock_guard<std::mutex> lk(mu_);
    // Samples left over mean that open() or a read failed, as a complete run counts left_ down to
    // 0.
    if (left_ > 0) failed_ = true;
    done_ = true;
    cv_.notify_all();
  }

  static constexpr int kBlock = 4096;
  AudioClipReader reader_;
  // Used by the thread alone once it runs, hence without the lock.
  int64_t left_;         // samples still to decode
  const int64_t ahead_;  // samples decoded ahead at most
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<float> l_, r_;
  bool stop_ = false, done_ = false, failed_ = false;
};

AudioMixer::AudioMixer(std::vector<AudioClipPlan> plans, int rate)
    : plans_(std::move(plans)), readers_(plans_.size()), rate_(rate) {}

// Defined here because destroying the readers needs the full AheadReader type, which the header
// only declares.
AudioMixer::~AudioMixer() = default;

bool AudioMixer::mix(int64_t pos, int n, float* left, float* right) {
  std::fill(left, left + n, 0.f);
  std::fill(right, right + n, 0.f);
  tmpL_.resize(n);
  tmpR_.resize(n);
  const int64_t lead = rate_ / 2;  // readers start half a second early
  for (size_t i = 0; i < plans_.size(); ++i) {
    const AudioClipPlan& p = plans_[i];
    const int64_t end = p.start + p.length;
    if (pos >= end) {
      // Ends the clip's thread and frees its decoder as soon as the mix is past it.
      readers_[i].reset();
      continue;
    }
    // At 48000 Hz a clip starting at sample 96000 gets its reader in the first block of 1024 whose
    // pos is above 70976.
    if (pos + n + lead <= p.start) continue;
    if (!readers_[i]) readers_[i].reset(new AheadReader(p, rate_));
    if (pos + n <= p.start) continue;
    // The part of the block the clip covers; off places it when the clip begins inside the block.
    const int64_t from = std::max(pos, p.start);
    const int64_t to = std::min(pos + n, end);
    const int count = static_cast<int>(to - from);
    if (!readers_[i]->read(count, tmpL_.data(), tmpR_.data())) return false;
    const int off = static_cast<int>(from - pos);
    for (int k = 0; k < count; ++k) {
      const int64_t s = from + k;
      float g = p.gain;
      for (const Envelope& e : p.envelopes) g *= e.at(s);
      left[off + k] += tmpL_[k] * g;
      right[off + k] += tmpR_[k] * g;
    }
  }
  for (int k = 0; k < n; ++k) {
    // Clips that are loud together can add up past full scale, so the sum is limited after all are
    // in.
    left[k] = std::max(-1.f, std::min(1.f, left[k]));
    right[k] = std::max(-1.f, std::min(1.f, right[k]));
  }
  return true;
}

}  // namespace morva
