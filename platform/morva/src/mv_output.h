// The output file of an export: container, video and audio encoders.
// Video and audio are encoded on their own threads; packets meet in the
// muxer under one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "libmorva.h"
#include "mv_output_file.h"
#include "mv_util.h"
#include "utils/band_workers.h"

struct SwsContext;

namespace morva {

class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Creates the output file (beside the output path, see OutputFile) and
  // sets up what convertVideo needs. Returns 0 or a negative status (logged).
  int32_t create(const mv_timeline_config& cfg);
  // After create: opens the encoders and writes the header, which may run
  // on another thread while pictures are converted. Returns 0 or a
  // negative status (logged).
  int32_t open(const mv_timeline_config& cfg);

  // A YUV frame of the output size holding one RGBA picture (rows bottom
  // first, as handed back), turned upright, converted in bands on a few
  // threads. Null on failure.
  // `reuse` is a frame returned by an earlier call, or null.
  FramePtr convertVideo(const uint8_t* rgba, FramePtr reuse);
  // Video thread: encodes a converted frame as frame `index`.
  int32_t encodeVideo(AVFrame* frame, int64_t index);
  // Video thread: drains the video encoder.
  int32_t finishVideo();

  // Audio thread: the encoder's samples per frame, rate and an empty frame
  // of that size to fill (planar float, stereo).
  int frameSize() const;
  int sampleRate() const;
  AVFrame* audioFrame();
  // Audio thread: encodes the frame from audioFrame() holding `samples`.
  int32_t encodeAudio(int samples);
  // Audio thread: drains the audio encoder.
  int32_t finishAudio();

  // Writes the trailer, closes the file and puts it in place of the output
  // (see OutputFile::commit). Returns 0 or a negative status.
  int32_t close();
  // Closes without a trailer and removes the temporary file; the output
  // path is left as it was.
  void discard();

 private:
  int32_t writePackets(AVCodecContext* enc, AVStream* st);

  std::string path_;
  OutputFile file_;
  AVFormatContext* fmt_ = nullptr;
  CodecPtr venc_, aenc_;
  AVStream* vst_ = nullptr;
  AVStream* ast_ = nullptr;
  FramePtr aframe_;
  PacketPtr vpkt_, apkt_;
  SwsContext* sws_ = nullptr;
  std::unique_ptr<bands::BandWorkers> bands_;
  FramePtr rgba_;  // wraps a handed-back picture for the conversion
  int width_ = 0, height_ = 0;
  int64_t audioPts_ = 0;
  bool headerWritten_ = false;
  bool closed_ = false;
  std::mutex muxMu_;
};

}  // namespace morva
