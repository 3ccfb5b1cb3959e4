/*
 * Opens media through FFmpeg and turns its errors, timestamps and buffers into forms the library
 * can use. An open runs in layers: openInput calls openInputHeader, which asks inputAllowed before
 * FFmpeg sees the path, and then reads on for the stream facts; openDecoder works on the context
 * that results. Contexts are held by owning pointers, so an early return frees them. Failures
 * travel as FFmpeg codes through an optional err pointer, which success leaves untouched.
 */
#include "mv_util.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mv_log.h"

namespace morva {

namespace {

// Connection and read time-out of network media in microseconds: 15 s, or
// MORVA_NETWORK_TIMEOUT_MS when set.
std::string networkTimeoutUs() {
  long long ms = 15000;
  if (const char* text = std::getenv("MORVA_NETWORK_TIMEOUT_MS")) {
    // Text that is no number reads as 0 and so keeps the default, as do negative values and an
    // hour or more; 2000 gives "2000000".
    const long long value = std::atoll(text);
    if (value > 0 && value < 3600000) ms = value;
  }
  return std::to_string(ms * 1000);
}

}  // namespace

PixelBuffer::~PixelBuffer() {
  if (p_) ::munmap(p_, cap_);
}

void PixelBuffer::resize(size_t n) {
  if (n > cap_) {
    // Nothing is copied, so the old mapping can go before the new one is made. Pointer and
    // capacity are cleared before mmap so that a throw does not leave the destructor unmapping the
    // old block again.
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
  // Codes not named above, AVERROR_EOF among them, count as the end.
  return ReadFailure::kEnd;
}

bool isNetworkAddress(const std::string& path) {
  return path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
}

bool inputAllowed(const std::string& path, std::string* why, int* code) {
  // Preset for refusals by scheme or file type; a failed stat replaces it. It is written on
  // success too, so it means something only with a false result.
  if (code) *code = AVERROR(EACCES);
  if (isNetworkAddress(path)) return true;
  // Anything else that reads as "scheme:" would select another protocol
  // (pipe:, tcp:, udp:, concat:, ...).
  const size_t colon = path.find(':');
  const size_t slash = path.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash) &&
      path.rfind("file:", 0) != 0) {
    if (why) *why = "only local files and http/https addresses are read";
    return false;
  }
  const std::string local = path.rfind("file:", 0) == 0 ? path.substr(5) : path;
  struct stat st {};
  if (::stat(local.c_str(), &st) != 0) {
    if (code) *code = AVERROR(errno);
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = S_ISFIFO(st.st_mode) ? "it is a fifo" : S_ISDIR(st.st_mode) ? "it is a folder"
                                                                                 : "it is a device";
    return false;
  }
  return true;
}

FormatPtr openInputHeader(const std::string& path, int* err) {
  std::string why;
  int refused = 0;
  if (!inputAllowed(path, &why, &refused)) {
    // A missing file is the caller's to report, as before.
    if (refused != AVERROR(ENOENT)) log(4, "media: refusing '%s': %s", path.c_str(), why.c_str());
    if (err) *err = refused;
    return nullptr;
  }
  AVDictionary* options = nullptr;
  // A local file reads only through the file protocol; an address through
  // http or https over tcp/tls, with time-outs so that a server that never
  // answers cannot hold an export.
  const bool network = isNetworkAddress(path);
  av_dict_set(&options, "protocol_whitelist", network ? "http,https,tcp,tls" : "file", 0);
  if (network) {
    const std::string timeout = networkTimeoutUs();
    av_dict_set(&options, "timeout", timeout.c_str(), 0);
    av_dict_set(&options, "rw_timeout", timeout.c_str(), 0);
    av_dict_set(&options, "reconnect", "0", 0);
  }
  // With the prefix spelled out, FFmpeg does not take a colon in a local name for a protocol.
  const std::string url = network || path.rfind("file:", 0) == 0 ? path : "file:" + path;
  AVFormatContext* raw = nullptr;
  int r = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  // FFmpeg leaves unused options in the dictionary, so it is freed on both outcomes. A failed open
  // has already freed the context, so raw needs no closing.
  av_dict_free(&options);
  if (r < 0) {
    if (err) *err = r;
    return nullptr;
  }
  return FormatPtr(raw);
}

FormatPtr openInput(const std::string& path, int* err) {
  FormatPtr fmt = openInputHeader(path, err);
  if (!fmt) return nullptr;
  const int r = avformat_find_stream_info(fmt.get(), nullptr);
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
    // Time base and thread count take effect when the codec opens, so they are set before
    // avcodec_open2.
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
  // Cover art in an audio file is a video stream with this flag.
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) return true;
  return false;
}

int64_t frameTimeMs(const AVFrame* frame, AVRational timeBase) {
  // Falls back from FFmpeg's estimate to the frame's own pts, then to 0. A value of 45000 in a
  // 1/90000 time base gives 500 ms.
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts == AV_NOPTS_VALUE) return 0;
  return av_rescale_q(pts, timeBase, AVRational{1, 1000});
}

}  // namespace morva
