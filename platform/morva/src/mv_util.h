// Small helpers over the FFmpeg libraries shared by the library's modules.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace morva {

// Picture memory mapped straight from the system, so that the large buffers
// of an export go back to it when freed instead of fragmenting the heap.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  explicit PixelBuffer(size_t n) { resize(n); }
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  // Sets the size; contents are kept only when the capacity suffices.
  void resize(size_t n);
  uint8_t* data() { return p_; }
  const uint8_t* data() const { return p_; }
  size_t size() const { return n_; }
  uint8_t& operator[](size_t i) { return p_[i]; }

 private:
  uint8_t* p_ = nullptr;
  size_t n_ = 0;
  size_t cap_ = 0;
};

// FFmpeg error code as text.
std::string averr(int code);

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// What a failed av_read_frame means for a source: the end, a damaged
// packet that can be skipped, or an I/O error that ends the export.
enum class ReadFailure { kEnd, kDamaged, kIo };
ReadFailure classifyReadFailure(const AVFormatContext* fmt, int code);

// True for an http or https address.
bool isNetworkAddress(const std::string& path);

// Whether `path` may be read as media: a local regular file (never a fifo,
// device or folder, nor another FFmpeg protocol) or an http/https address.
// Otherwise false with the reason in `why` and an FFmpeg code in `code`.
bool inputAllowed(const std::string& path, std::string* why, int* code);

// Opens a media file for reading with what its header says, without reading
// on for stream facts. Same refusals and errors as openInput.
FormatPtr openInputHeader(const std::string& path, int* err);

// Opens a media file for reading and reads its stream facts. Returns null
// (with `err` set to an FFmpeg code) on failure; a path that inputAllowed
// refuses is logged and never opened. Network reads time out.
FormatPtr openInput(const std::string& path, int* err);

// Opens a decoder for stream `index` of `fmt` with `threads` threads (0: as
// many as the machine has).
CodecPtr openDecoder(AVFormatContext* fmt, int index, int threads, int* err);

// True when the opened input is a still picture (one coded picture).
bool isStillImage(const AVFormatContext* fmt, int videoIndex);

// Stream time of a frame in milliseconds (best effort timestamp).
int64_t frameTimeMs(const AVFrame* frame, AVRational timeBase);

}  // namespace morva
