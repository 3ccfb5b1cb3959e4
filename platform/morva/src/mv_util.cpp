#include "mv_util.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace morva {

PixelBuffer::~PixelBuffer() {
  if (p_) ::munmap(p_, cap_);
}

void PixelBuffer::resize(size_t n) {
  if (n > cap_) {
    if (p_) ::munmap(p_, cap_);
    p_ = nullptr;
    cap_ = 0;
    void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    p_ = static_cast<uint8_t*>(m);
    cap_ = n;
  }
  n_ = n;
}

std::string averr(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

ReadFailure classifyReadFailure(const AVFormatContext* fmt, int code) {
  switch (code) {
    case AVERROR(EIO):
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(ENXIO):
    case AVERROR(ENODEV):
    case AVERROR(ESTALE):
    case AVERROR(ETIMEDOUT):
    case AVERROR(ENOMEM):
      return ReadFailure::kIo;
    case AVERROR_INVALIDDATA:
      return ReadFailure::kDamaged;
    default:
      break;
  }
  // The reader's own error counts even when the demuxer reports the end.
  if (fmt != nullptr && fmt->pb != nullptr && fmt->pb->error < 0 &&
      fmt->pb->error != AVERROR_EOF) {
    return ReadFailure::kIo;
  }
  return ReadFailure::kEnd;
}

FormatPtr openInput(const std::string& path, int* err) {
  AVFormatContext* raw = nullptr;
  int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    if (err) *err = r;
    return nullptr;
  }
  FormatPtr fmt(raw);
  r = avformat_find_stream_info(fmt.get(), nullptr);
  if (r < 0) {
    if (err) *err = r;
    return nullptr;
  }
  return fmt;
}

CodecPtr openDecoder(AVFormatContext* fmt, int index, int threads, int* err) {
  AVStream* st = fmt->streams[index];
  const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!dec) {
    if (err) *err = AVERROR_DECODER_NOT_FOUND;
    return nullptr;
  }
  CodecPtr ctx(avcodec_alloc_context3(dec));
  if (!ctx) {
    if (err) *err = AVERROR(ENOMEM);
    return nullptr;
  }
  int r = avcodec_parameters_to_context(ctx.get(), st->codecpar);
  if (r >= 0) {
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = threads;
    r = avcodec_open2(ctx.get(), dec, nullptr);
  }
  if (r < 0) {
    if (err) *err = r;
    return nullptr;
  }
  return ctx;
}

bool isStillImage(const AVFormatContext* fmt, int videoIndex) {
  if (videoIndex < 0) return false;
  const char* name = fmt->iformat ? fmt->iformat->name : "";
  if (std::strcmp(name, "image2") == 0 || std::strstr(name, "_pipe") != nullptr) {
    return true;
  }
  const AVStream* st = fmt->streams[videoIndex];
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) return true;
  return false;
}

int64_t frameTimeMs(const AVFrame* frame, AVRational timeBase) {
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts == AV_NOPTS_VALUE) return 0;
  return av_rescale_q(pts, timeBase, AVRational{1, 1000});
}

}  // namespace morva
