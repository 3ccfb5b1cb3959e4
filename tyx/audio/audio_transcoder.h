// Audio of a media file (or a time range of it) to 48 kHz stereo Opus, into a
// file or through the caller's output callbacks; and raw PCM to Opus.
// Messages go to standard output.
#pragma once

#include <cstdint>
#include <string>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

// FFmpeg's custom-output signatures, and the progress report (0 at the start
// of the range, 1.0 at its end).
using AudioWriteCallback = int (*)(void* user, uint8_t* bytes, int length);
using AudioSeekCallback = int64_t (*)(void* user, int64_t offset, int whence);
using AudioProgressCallback = void (*)(void* user, float progress);

class AudioTranscoder {
 public:
  AudioTranscoder();
  // Runs close().
  ~AudioTranscoder();
  AudioTranscoder(const AudioTranscoder&) = delete;
  AudioTranscoder& operator=(const AudioTranscoder&) = delete;

  void setPaths(const std::string& inPath, const std::string& outPath);
  // The range in milliseconds; 0 means from the beginning / to the end.
  void setRange(int64_t startMs, int64_t endMs);
  // With write, seek and user all set, the output goes through the callbacks
  // (the output path still names the container). `spare` is kept unread.
  void setOutputCallbacks(AudioWriteCallback write, AudioSeekCallback seek,
                          AudioProgressCallback progress, void* spare, void* user);
  // Opens on first use, transcodes and writes the trailer. True when reading
  // stopped (end, read error or end of the range); false when opening failed.
  bool run();
  // Releases every FFmpeg object and clears the callbacks.
  void close();

  // The input's duration in milliseconds, known after opening.
  int64_t durationMs() const { return durationMs_; }

 private:
  bool open(const std::string& inPath);
  void decodePacket(AVPacket* packet);
  int resample(AVFrame* frame);
  void flushResampler();
  void encodeFromFifo(bool flush);
  bool sendAndWrite(AVFrame* frame, bool printPts);

  bool opened_ = false;
  bool finished_ = false;
  int32_t audioStreamIndex_ = -1;
  std::string inPath_;
  std::string outPath_;
  int64_t durationMs_ = 0;
  int64_t startMs_ = 0;
  int64_t endMs_ = 0;
  AVFormatContext* inFormat_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* decodedFrame_ = nullptr;
  AVFrame* resampledFrame_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVFormatContext* outFormat_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* outStream_ = nullptr;
  AVFrame* encoderFrame_ = nullptr;
  AVPacket* encoderPacket_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AudioWriteCallback writeCallback_ = nullptr;
  AudioSeekCallback seekCallback_ = nullptr;
  AudioProgressCallback progressCallback_ = nullptr;
  void* spare_ = nullptr;
  void* user_ = nullptr;
  bool customIo_ = false;
  int32_t outStreamIndex_ = 0;
  int64_t samplesQueued_ = 0;
};

// Transcodes inPath to outPath with no range or callbacks; returns 0.
int transcodeAudioFile(const std::string& inPath, const std::string& outPath);

// Encodes raw interleaved 32-bit float stereo PCM at 44,100 Hz to Opus.
// Returns 0, or -1 to -10 (no encoder, context, open, output context,
// stream, output file, header, resampler, resampler init or buffer, input).
int encodePcmToOpus(const std::string& inPath, const std::string& outPath);

// FFmpeg's text for an error code.
std::string ffmpegErrorText(int code);

// printf-style text to standard output.
void printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Output callbacks without users: accept everything / report the offset
// when a user value is given, else 0.
int acceptAllWrite(void* user, uint8_t* bytes, int length);
int64_t passOffsetSeek(void* user, int64_t offset);

// Packets written by every transcoder of the process so far.
int32_t transcodedPacketCount();
