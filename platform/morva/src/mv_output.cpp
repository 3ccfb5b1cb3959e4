/*
 * Encodes an export's pictures and sound and muxes them into one mp4 or webm file. create comes
 * first, then open; after that pictures pass through convertVideo and encodeVideo while samples
 * pass through audioFrame and encodeAudio. Both encode calls end in writePackets, where the two
 * threads share the muxer under muxMu_. Once finishVideo and finishAudio have drained the
 * encoders, close writes the trailer and commits the file; discard drops it instead. The muxer
 * writes through a context that file_ owns, so the muxer is freed before file_ closes.
 */
#include "mv_output.h"

#include <cstdio>

#include "mv_log.h"
#include "mv_rgba_yuv.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace morva {
namespace {

// Bands of a handed-back picture converted at once, at most.
constexpr int kConvertBands = 8;

// Takes an exact match from the encoder's zero-terminated list, else the nearest rate; on equal
// distance the earlier entry stays. With 48000 and 44100 offered, 46000 gives 44100 (1900 away
// against 2000).
int pickSampleRate(const AVCodec* c, int want) {
  if (!c->supported_samplerates) return want;
  int best = 0;
  for (const int* r = c->supported_samplerates; *r; ++r) {
    if (*r == want) return want;
    if (!best || std::abs(*r - want) < std::abs(best - want)) best = *r;
  }
  return best ? best : want;
}

}  // namespace

Output::~Output() {
  if (!closed_) discard();
  sws_freeContext(sws_);
}

int32_t Output::create(const mv_timeline_config& cfg) {
  path_ = cfg.output_path;
  width_ = cfg.width;
  height_ = cfg.height;
  if (path_.empty()) {
    log(4, "export: no output path");
    return MV_E_ARG;
  }
  const int32_t created = file_.create(path_);
  if (created != MV_OK) return created;
  // Pictures of even sizes go through rgbaToYuv420 (the same bytes as this
  // context would give); others through this context, in slices on a few
  // threads of its own, made only for them.
  if (rgbaToYuv420Fits(cfg.width, cfg.height)) return MV_OK;
  sws_ = sws_alloc_context();
  if (!sws_) return MV_E_NOMEM;
  // sws_init_context reads these options, so they have to be set before it. Both sizes are equal:
  // the pixel format is what changes.
  av_opt_set_int(sws_, "srcw", cfg.width, 0);
  av_opt_set_int(sws_, "srch", cfg.height, 0);
  av_opt_set_int(sws_, "src_format", AV_PIX_FMT_RGBA, 0);
  av_opt_set_int(sws_, "dstw", cfg.width, 0);
  av_opt_set_int(sws_, "dsth", cfg.height, 0);
  av_opt_set_int(sws_, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(sws_, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(sws_, "threads", bands::machineBands(kConvertBands), 0);
  if (sws_init_context(sws_, nullptr, nullptr) < 0) return MV_E_NOMEM;
  rgba_.reset(av_frame_alloc());
  if (!rgba_) return MV_E_NOMEM;
  return MV_OK;
}

int32_t Output::open(const mv_timeline_config& cfg) {
  const bool webm = cfg.video_codec == 3;
  const char* container = webm ? "webm" : "mp4";
  const char* vname = webm ? (cfg.second_text == "vp8" ? "libvpx" : "libvpx-vp9") : "libx264";
  const char* aname = webm ? "libopus" : "aac";
  if (cfg.video_codec == 5 || cfg.video_codec == 8 || cfg.video_codec == 9) {
    log(3, "export: hardware video codec %d is not available here; encoding with libx264",
        cfg.video_codec);
  } else if (cfg.video_codec != 1 && !webm) {
    log(3, "export: unknown video codec %d; encoding with libx264", cfg.video_codec);
  }
  int r = avformat_alloc_output_context2(&fmt_, nullptr, container, path_.c_str());
  if (r < 0 || !fmt_) {
    log(4, "export: cannot make a %s container: %s", container, averr(r).c_str());
    return MV_E_ENCODE;
  }
  const AVCodec* vc = avcodec_find_encoder_by_name(vname);
  const AVCodec* ac = avcodec_find_encoder_by_name(aname);
  if (!vc || !ac) {
    log(4, "export: encoder %s missing", !vc ? vname : aname);
    return MV_E_ENCODE;
  }

  venc_.reset(avcodec_alloc_context3(vc));
  AVCodecContext* v = venc_.get();
  v->width = cfg.width;
  v->height = cfg.height;
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick per frame, which lets encodeVideo use the frame index as timestamp: at 30 frames a
  // second, index 45 is 1.5 s.
  v->time_base = AVRational{1, cfg.frame_rate};
  v->framerate = AVRational{cfg.frame_rate, 1};
  v->sample_aspect_ratio = AVRational{1, 1};
  if (cfg.gop_size > 0) v->gop_size = cfg.gop_size;
  if (cfg.bps_mode == 1) {
    // libvpx-vp9 takes crf as pure constant quality only with a bit rate of zero; otherwise the
    // rate acts as a cap.
    if (webm) v->bit_rate = 0;
    av_opt_set_double(v->priv_data, "crf", cfg.bps_mode_value, 0);
  } else {
    v->bit_rate = cfg.video_bit_rate;
    if (cfg.bps_mode == 2) {
      // A buffer of video_bit_rate bits is one second of video. libvpx goes to constant bit rate
      // when minimum, maximum and target are equal, hence the minimum set for webm.
      v->rc_max_rate = cfg.video_bit_rate;
      v->rc_min_rate = webm ? cfg.video_bit_rate : 0;
      v->rc_buffer_size = cfg.video_bit_rate;
    }
  }
  if (webm) {
    av_opt_set(v->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(v->priv_data, "cpu-used", 8, 0);
    av_opt_set_int(v->priv_data, "row-mt", 1, 0);
    v->thread_count = 8;
  } else {
    av_opt_set(v->priv_data, "preset", "veryfast", 0);
  }
  // mp4 keeps the codec headers in the file's header. The flag must be set before avcodec_open2,
  // which then puts them in extradata.
  if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(v, vc, nullptr);
  if (r < 0) {
    log(4, "export: cannot open video encoder %s: %s", vname, averr(r).c_str());
    return MV_E_ENCODE;
  }

  aenc_.reset(avcodec_alloc_context3(ac));
  AVCodecContext* a = aenc_.get();
  a->sample_rate = webm ? 48000 : pickSampleRate(ac, cfg.audio_sample_rate);
  a->sample_fmt = AV_SAMPLE_FMT_FLTP;
  if (webm && ac->sample_fmts && ac->sample_fmts[0] != AV_SAMPLE_FMT_FLTP) {
    a->sample_fmt = ac->sample_fmts[0];
    for (const AVSampleFormat* f = ac->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) a->sample_fmt = *f;
    }
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&a->ch_layout, &stereo);
  a->bit_rate = cfg.audio_bit_rate;
  a->time_base = AVRational{1, a->sample_rate};
  if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(a, ac, nullptr);
  if (r < 0) {
    log(4, "export: cannot open audio encoder %s: %s", aname, averr(r).c_str());
    return MV_E_ENCODE;
  }
  if (a->sample_rate != cfg.audio_sample_rate) {
    log(3, "export: audio sample rate %d not supported by %s; using %d", cfg.audio_sample_rate,
        aname, a->sample_rate);
  }

  vst_ = avformat_new_stream(fmt_, nullptr);
  ast_ = avformat_new_stream(fmt_, nullptr);
  if (!vst_ || !ast_) return MV_E_NOMEM;
  // Copied after avcodec_open2, because opening fills in the extradata that the container's header
  // needs.
  avcodec_parameters_from_context(vst_->codecpar, v);
  vst_->time_base = v->time_base;
  vst_->avg_frame_rate = v->framerate;
  avcodec_parameters_from_context(ast_->codecpar, a);
  ast_->time_base = a->time_base;

  fmt_->pb = file_.io();
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  r = avformat_write_header(fmt_, nullptr);
  if (r < 0) {
    log(4, "export: cannot write the header of '%s': %s", path_.c_str(), averr(r).c_str());
    return MV_E_IO;
  }
  headerWritten_ = true;

  aframe_.reset(av_frame_alloc());
  aframe_->format = a->sample_fmt;
  aframe_->sample_rate = a->sample_rate;
  av_channel_layout_copy(&aframe_->ch_layout, &a->ch_layout);
  aframe_->nb_samples = frameSize();
  if (av_frame_get_buffer(aframe_.get(), 0) < 0) {
    return MV_E_NOMEM;
  }
  vpkt_.reset(av_packet_alloc());
  apkt_.reset(av_packet_alloc());
  return MV_OK;
}

// Takes packets until the encoder wants more input (EAGAIN) or is drained (AVERROR_EOF); both
// count as success. Each encoder has its own packet, so the two threads meet only at the muxer.
int32_t Output::writePackets(AVCodecContext* enc, AVStream* st) {
  AVPacket* pkt = enc == venc_.get() ? vpkt_.get() : apkt_.get();
  for (;;) {
    int r = avcodec_receive_packet(enc, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return MV_OK;
    if (r < 0) {
      log(4, "export: encoder failure: %s", averr(r).c_str());
      return MV_E_ENCODE;
    }
    // avformat_write_header may change a stream's time base, so timestamps are converted: frame 45
    // at 1/30 becomes 23040 in a stream of 1/15360.
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    // Held for one write at a time, not while encoding. av_interleaved_write_frame takes over the
    // packet's reference and leaves pkt blank for the next round.
    std::lock_guard<std::mutex> lk(muxMu_);
    r = av_interleaved_write_frame(fmt_, pkt);
    if (r < 0) {
      log(4, "export: cannot write to '%s': %s", path_.c_str(), averr(r).c_str());
      return MV_E_IO;
    }
  }
}

FramePtr Output::convertVideo(const uint8_t* rgba, FramePtr reuse) {
  FramePtr f = std::move(reuse);
  // A frame whose picture is still shared is not written over (nor copied
  // first: every byte is new).
  if (!f || !av_frame_is_writable(f.get())) {
    f.reset(av_frame_alloc());
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width_;
    f->height = height_;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
  }
  // Handed-back rows run bottom first: start at the last row, step back.
  const int stride = width_ * 4;
  // At 1920x1080 the stride is 7680 and the last row starts at byte 8,286,720; each step of -7680
  // goes one row up the picture.
  const uint8_t* top = rgba + static_cast<size_t>(height_ - 1) * stride;
  if (rgbaToYuv420Fits(width_, height_)) {
    // In bands of chroma rows side by side, of at least 16.
    if (!bands_) bands_ = std::make_unique<bands::BandWorkers>(bands::machineBands(kConvertBands));
    bands_->runRows(height_ / 2, 16, [&](int begin, int end) {
      rgbaToYuv420(top, -stride, width_, height_, f->data, f->linesize, begin, end);
    });
    return f;
  }
  rgba_->format = AV_PIX_FMT_RGBA;
  rgba_->width = width_;
  rgba_->height = height_;
  rgba_->data[0] = const_cast<uint8_t*>(top);
  rgba_->linesize[0] = -stride;
  const int r = sws_scale_frame(sws_, f.get(), rgba_.get());
  rgba_->data[0] = nullptr;
  if (r < 0) {
    log(4, "export: cannot convert a picture: %s", averr(r).c_str());
    return nullptr;
  }
  return f;
}

// The encoder may keep a reference to the frame after this returns, which is why convertVideo
// tests a reused frame for being writable. Each call drains the packets, so the encoder has room
// for the next frame.
int32_t Output::encodeVideo(AVFrame* frame, int64_t index) {
  frame->pts = index;
  int r = avcodec_send_frame(venc_.get(), frame);
  if (r < 0) {
    log(4, "export: video encoder refused frame %lld: %s", static_cast<long long>(index),
        averr(r).c_str());
    return MV_E_ENCODE;
  }
  return writePackets(venc_.get(), vst_);
}

// A null frame starts draining: the encoder gives out what it held back, then AVERROR_EOF. It
// takes no frames afterwards, so this comes after the last encodeVideo.
int32_t Output::finishVideo() {
  avcodec_send_frame(venc_.get(), nullptr);
  return writePackets(venc_.get(), vst_);
}

int Output::frameSize() const { return aenc_->frame_size > 0 ? aenc_->frame_size : 1024; }

int Output::sampleRate() const { return aenc_->sample_rate; }

AVFrame* Output::audioFrame() {
  // The encoder may still hold the buffer of the frame sent before; in that case the frame gets a
  // new one here.
  if (av_frame_make_writable(aframe_.get()) < 0) return nullptr;
  aframe_->nb_samples = frameSize();
  return aframe_.get();
}

int32_t Output::encodeAudio(int samples) {
  aframe_->nb_samples = samples;
  // Timestamps count samples, as the time base is one over the sample rate: after two frames of
  // 1024 the third starts at 2048.
  aframe_->pts = audioPts_;
  audioPts_ += samples;
  int r = avcodec_send_frame(aenc_.get(), aframe_.get());
  if (r < 0) {
    log(4, "export: audio encoder refused a frame: %s", averr(r).c_str());
    return MV_E_ENCODE;
  }
  return writePackets(aenc_.get(), ast_);
}

int32_t Output::finishAudio() {
  avcodec_send_frame(aenc_.get(), nullptr);
  return writePackets(aenc_.get(), ast_);
}

int32_t Output::close() {
  if (closed_) return MV_OK;
  closed_ = true;
  int32_t status = MV_OK;
  if (headerWritten_) {
    // The trailer also writes out packets still queued for interleaving, so both encoders must
    // have been drained by now.
    std::lock_guard<std::mutex> lk(muxMu_);
    int r = av_write_trailer(fmt_);
    if (r < 0) {
      log(4, "export: cannot finish '%s': %s", path_.c_str(), averr(r).c_str());
      status = MV_E_IO;
    }
  }
  if (fmt_) fmt_->pb = nullptr;
  avformat_free_context(fmt_);
  fmt_ = nullptr;
  if (status == MV_OK && headerWritten_) {
    status = file_.commit();
  } else {
    file_.discard();
    // No call failed, but without a header there is no file to commit, so the caller gets an
    // error.
    if (status == MV_OK) status = MV_E_IO;
  }
  return status;
}

// Takes no lock while it frees the muxer, so both encoding threads must have ended.
void Output::discard() {
  closed_ = true;
  if (fmt_) fmt_->pb = nullptr;
  avformat_free_context(fmt_);
  fmt_ = nullptr;
  file_.discard();
}

}  // namespace morva
