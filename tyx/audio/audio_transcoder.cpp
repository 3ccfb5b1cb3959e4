/*
 * Decodes one audio stream, brings it to a common sample format and encodes it as Opus. Samples
 * pass from the decoder through an optional resampler into a FIFO, which evens out the different
 * frame sizes of decoder and encoder, and from there to the muxer. AudioTranscoder does this for
 * media files, with run() opening the input on first use, reading packets and then emptying each
 * stage in order. encodePcmToOpus feeds the same FIFO and encoder helpers from a raw file. Paths,
 * range and callbacks must be set before run(), because opening reads them.
 */
#include "audio/audio_transcoder.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Serves as resampler output rate, encoder rate and encoder time base, so that a count of samples
// is also a timestamp.
constexpr int kOutRate = 48000;
constexpr AVSampleFormat kOutFormat = AV_SAMPLE_FMT_S16;
constexpr int kIoBufferSize = 32768;

// Shared by all encodes in the process, the raw PCM path included; atomic so that transcoders on
// different threads can add to it.
std::atomic<int32_t> gPacketCounter{0};

// The default layout for two channels is a plain channel mask without heap memory, so it can be
// returned by value and needs no uninit.
AVChannelLayout stereoLayout() {
  AVChannelLayout layout;
  av_channel_layout_default(&layout, 2);
  return layout;
}

// The format must take the int code first and its text second, as in "%d(%s)".
void printError(const char* format, int code) {
  char text[1024];
  av_strerror(code, text, sizeof(text));
  printOut(format, code, text);
}

// Appends n samples (the FIFO grows as needed).
void fifoAppend(AVAudioFifo* fifo, uint8_t** data, int n) {
  int ret = av_audio_fifo_write(fifo, reinterpret_cast<void**>(data), n);
  if (ret < n) printError("audiofifo write data failed. %d(%s)\n", ret < 0 ? ret : AVERROR(ENOMEM));
}

// Sends `frame` (null: end of stream) and writes every packet it yields,
// timestamps rescaled from the encoder's time base to the stream's.
bool encodeAndWrite(AVCodecContext* encoder, AVFormatContext* out, AVStream* stream,
                    AVPacket* packet, AVFrame* frame, bool interleaved, bool printPts) {
  int ret = avcodec_send_frame(encoder, frame);
  if (ret < 0) {
    printError("encode send_frame failed. %d(%s)\n", ret);
    return false;
  }
  // One frame may yield no packet or several, so the encoder is read until it asks for more input
  // (EAGAIN) or, after the null frame, reports its end (EOF). Both are normal ends of the loop.
  for (;;) {
    ret = avcodec_receive_packet(encoder, packet);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) {
      printError("encode receive_packet failed. %d(%s)\n", ret);
      return false;
    }
    packet->stream_index = stream->index;
    // The muxer may have changed the stream's time base while writing the header, so the value is
    // read from the stream for each packet and not assumed to equal the encoder's.
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    gPacketCounter.fetch_add(1);
    if (printPts) printOut("encode packet pts=%lld \n", static_cast<long long>(packet->pts));
    ret = interleaved ? av_interleaved_write_frame(out, packet) : av_write_frame(out, packet);
    // av_write_frame leaves the packet's data with the caller, so it is released here. After
    // av_interleaved_write_frame, which takes the data over, the packet is already blank and this
    // does nothing.
    av_packet_unref(packet);
    if (ret < 0) {
      printError("encode av_write_frame failed. %d(%s)\n", ret);
      return false;
    }
  }
}

// Moves whole encoder frames from the FIFO to the encoder; with `flush`, the
// remainder too (a short last frame, or padded with silence when the encoder
// takes only whole frames), then drains the encoder.
bool encodeFifo(AVAudioFifo* fifo, AVCodecContext* encoder, AVFrame* frame, int64_t* samples,
                AVFormatContext* out, AVStream* stream, AVPacket* packet, bool flush,
                bool interleaved) {
  const int frameSize = encoder->frame_size;
  // With a frame size of 960 and 2500 samples queued, two frames go out and 580 samples wait for
  // the next call. With flush a third pass takes those 580 as well.
  while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
    // The encoder may still hold a reference to the buffer sent last time. This gives the frame a
    // buffer of its own before new samples overwrite it.
    int ret = av_frame_make_writable(frame);
    if (ret < 0) {
      printError("audiofifo read data failed. %d(%s)\n", ret);
      return false;
    }
    const int available = av_audio_fifo_size(fifo);
    const int take = available < frameSize ? available : frameSize;
    ret = av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), take);
    if (ret < take) {
      printError("audiofifo read data failed. %d(%s)\n", ret < 0 ? ret : AVERROR(EIO));
      return false;
    }
    frame->nb_samples = take;
    if (take < frameSize && !(encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
      av_samples_set_silence(frame->data, take, frameSize - take, encoder->ch_layout.nb_channels,
                             encoder->sample_fmt);
      frame->nb_samples = frameSize;
    }
    // The running count is the clock of the output: with frames of 960 samples the timestamps are
    // 0, 960, 1920. They start at 0 whatever the position in the input.
    frame->pts = *samples;  // the first sample's time, in 1/sample-rate
    *samples += frame->nb_samples;
    if (!encodeAndWrite(encoder, out, stream, packet, frame, interleaved, !flush)) return false;
    // A short last frame lowered the count. It goes back to full size because
    // av_frame_make_writable sizes a new buffer by nb_samples.
    frame->nb_samples = frameSize;
  }
  // The null frame ends the encoder's input for good, so a flush must be the last call for an
  // encoder.
  if (flush) return encodeAndWrite(encoder, out, stream, packet, nullptr, interleaved, false);
  return true;
}

// An Opus encoder for 48 kHz stereo of `format` at `bitRate` (0: the default).
AVCodecContext* makeOpusEncoder(AVSampleFormat format, int64_t bitRate) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
  if (!codec) return nullptr;
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  if (!encoder) return nullptr;
  encoder->codec_type = AVMEDIA_TYPE_AUDIO;
  AVChannelLayout stereo = stereoLayout();
  av_channel_layout_copy(&encoder->ch_layout, &stereo);
  encoder->sample_rate = kOutRate;
  encoder->sample_fmt = format;
  encoder->time_base = AVRational{1, kOutRate};
  if (bitRate > 0) encoder->bit_rate = bitRate;
  // Puts the codec header into extradata, from where avcodec_parameters_from_context carries it to
  // the stream for the muxer to write.
  encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return encoder;
}

}  // namespace

std::string ffmpegErrorText(int code) {
  char text[256];
  av_strerror(code, text, sizeof(text));
  return text;
}

// Flushes after each message, so that a program reading the output through a pipe sees it at once.
void printOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

// The return value of a write callback is the number of bytes taken, so returning length reports
// the whole block as written although nothing is stored.
int acceptAllWrite(void* user, uint8_t* bytes, int length) { return user ? length : 0; }

int64_t passOffsetSeek(void* user, int64_t offset) { return user ? offset : 0; }

int32_t transcodedPacketCount() { return gPacketCounter.load(); }

AudioTranscoder::AudioTranscoder() = default;

AudioTranscoder::~AudioTranscoder() { close(); }

void AudioTranscoder::setPaths(const std::string& inPath, const std::string& outPath) {
  inPath_ = inPath;
  outPath_ = outPath;
}

void AudioTranscoder::setRange(int64_t startMs, int64_t endMs) {
  startMs_ = startMs;
  endMs_ = endMs;
}

void AudioTranscoder::setOutputCallbacks(AudioWriteCallback write, AudioSeekCallback seek,
                                         AudioProgressCallback progress, void* spare, void* user) {
  writeCallback_ = write;
  seekCallback_ = seek;
  progressCallback_ = progress;
  spare_ = spare;
  user_ = user;
}

// Builds the chain from input to FIFO in dependency order. On failure it returns false and leaves
// what it has made so far in the members, where close() releases it.
bool AudioTranscoder::open(const std::string& inPath) {
  // Set before anything can fail, so that run() never opens a second time over half-built members.
  opened_ = true;
  int ret = avformat_open_input(&inFormat_, inPath.c_str(), nullptr, nullptr);
  if (ret < 0) {
    char text[1024];
    av_strerror(ret, text, sizeof(text));
    printOut("failed to open input url:%s. %d(%s)\n", inPath.c_str(), ret, text);
    return false;
  }
  avformat_find_stream_info(inFormat_, nullptr);
  // Prefers FFmpeg's choice of stream; if that gives an error, the first stream marked as audio is
  // taken.
  audioStreamIndex_ = av_find_best_stream(inFormat_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audioStreamIndex_ < 0) {
    audioStreamIndex_ = -1;
    for (unsigned i = 0; i < inFormat_->nb_streams; ++i) {
      if (inFormat_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        audioStreamIndex_ = static_cast<int32_t>(i);
        printOut("audio_index:%d\n", audioStreamIndex_);
        break;
      }
    }
    if (audioStreamIndex_ < 0) return false;
  }
  AVStream* in = inFormat_->streams[audioStreamIndex_];
  auto openFailed = [&](int code) {
    char text[1024];
    av_strerror(code, text, sizeof(text));
    printOut("failed to open avcodec url:%s. %d(%s)\n", inPath.c_str(), code, text);
    return false;
  };
  const AVCodec* decoderCodec = avcodec_find_decoder(in->codecpar->codec_id);
  if (!decoderCodec) return openFailed(AVERROR_DECODER_NOT_FOUND);
  decoder_ = avcodec_alloc_context3(decoderCodec);
  if (!decoder_) return openFailed(AVERROR(ENOMEM));
  if ((ret = avcodec_parameters_to_context(decoder_, in->codecpar)) < 0) return openFailed(ret);
  // Tells the decoder the unit of the packet timestamps, which it needs when it adjusts times or
  // trims samples.
  decoder_->pkt_timebase = in->time_base;
  if ((ret = avcodec_open2(decoder_, decoderCodec, nullptr)) < 0) return openFailed(ret);

  // FFmpeg gives the duration in microseconds, so 2,500,000 becomes 2500 ms. An unknown duration
  // is negative there and becomes 0 here, which run() and the range check below treat as not
  // known.
  durationMs_ =
      inFormat_->duration > 0
          ? static_cast<int64_t>(static_cast<float>(inFormat_->duration) / 1000000.0f * 1000)
          : 0;

  ret = avformat_alloc_output_context2(&outFormat_, nullptr, nullptr, outPath_.c_str());
  if (ret < 0 || !outFormat_) return openFailed(ret < 0 ? ret : AVERROR(EINVAL));
  encoder_ = makeOpusEncoder(kOutFormat, 0);
  if (!encoder_) return openFailed(AVERROR_ENCODER_NOT_FOUND);
  if ((ret = avcodec_open2(encoder_, encoder_->codec, nullptr)) < 0) return openFailed(ret);

  outStream_ = avformat_new_stream(outFormat_, nullptr);
  if (!outStream_) return openFailed(AVERROR(ENOMEM));
  outStreamIndex_ = outStream_->index;
  outStream_->time_base = encoder_->time_base;
  if ((ret = avcodec_parameters_from_context(outStream_->codecpar, encoder_)) < 0)
    return openFailed(ret);

  // All three must be set; if one is missing the output goes to the path instead. The AVIO context
  // is write-only, hence the null read callback.
  if (writeCallback_ && seekCallback_ && user_) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return false;
    outFormat_->pb =
        avio_alloc_context(buffer, kIoBufferSize, 1, user_, nullptr, writeCallback_, seekCallback_);
    // Until the context exists the buffer belongs to this method. Afterwards it belongs to the
    // context, and close() frees it through there.
    if (!outFormat_->pb) {
      av_free(buffer);
      return false;
    }
    outFormat_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Tells close() how to release the output: free the buffer and context itself, or close a file
    // that avio_open opened.
    customIo_ = true;
  } else if (!(outFormat_->oformat->flags & AVFMT_NOFILE)) {
    ret = avio_open(&outFormat_->pb, outPath_.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
      printError("failed to open output stream %d(%s)\n", ret);
      return false;
    }
  }
  ret = avformat_write_header(outFormat_, nullptr);
  if (ret < 0) {
    printError("failed to write_header %d(%s)\n", ret);
    return false;
  }

  decodedFrame_ = av_frame_alloc();
  encoderPacket_ = av_packet_alloc();
  encoderFrame_ = av_frame_alloc();
  if (!decodedFrame_ || !encoderPacket_ || !encoderFrame_) return false;
  encoderFrame_->sample_rate = encoder_->sample_rate;
  av_channel_layout_copy(&encoderFrame_->ch_layout, &encoder_->ch_layout);
  encoderFrame_->format = encoder_->sample_fmt;
  // frame_size is known only after avcodec_open2, so the frame and the FIFO are made after the
  // encoder has been opened.
  encoderFrame_->nb_samples = encoder_->frame_size;
  if (av_frame_get_buffer(encoderFrame_, 0) < 0) return false;
  // Made last of all objects, so a non-null fifo_ tells run() that every step before it succeeded.
  fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                              encoder_->frame_size);
  if (!fifo_) return false;

  // An end past the input is pulled back, for example 90000 to 60000 for a one-minute file, so
  // that the progress is measured against audio that exists.
  if (endMs_ > 0 && durationMs_ > 0 && endMs_ > durationMs_) endMs_ = durationMs_;
  // Seeking backward lands at or before the start, and run() drops the packets that are still too
  // early. The result is not needed: without a seek, reading simply begins further ahead of the
  // range.
  if (startMs_ > 0) {
    int64_t ts = av_rescale_q(startMs_, AVRational{1, 1000}, in->time_base);
    av_seek_frame(inFormat_, audioStreamIndex_, ts, AVSEEK_FLAG_BACKWARD);
  }
  return true;
}

// Reads packets until the input or the range ends, passing each one through decoder, resampler,
// FIFO and encoder, then empties the stages in that same order. An object serves one transcode:
// after close() the encoder is gone and a further call returns false.
bool AudioTranscoder::run() {
  if (!opened_) {
    if (!open(inPath_)) return false;
  } else if (!encoder_ || !fifo_) {
    return false;
  } else if (finished_) {
    return true;  // already transcoded and closed off with its trailer
  }
  // Length used only for the progress. Without an end the difference is zero or negative and the
  // whole duration stands in; if that is unknown too, the progress stays at 0.
  int64_t span = endMs_ - startMs_;
  if (span <= 0) span = durationMs_;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return false;
  const AVRational timeBase = inFormat_->streams[audioStreamIndex_]->time_base;
  while (!finished_) {
    int ret = av_read_frame(inFormat_, packet);
    if (ret < 0) {
      if (ret == AVERROR_EOF)
        printOut("read_frame read eof\n");
      else
        printError("failed to read_frame %d(%s)\n", ret);
      // A read error ends the input just as the end of file does, so the audio decoded up to then
      // is still flushed and closed with a trailer.
      finished_ = true;
      break;
    }
    if (packet->stream_index != audioStreamIndex_) {
      av_packet_unref(packet);
      continue;
    }
    // A packet without any timestamp counts as lying at the start of the range, so it is decoded
    // and not skipped.
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const int64_t ptsMs =
        pts == AV_NOPTS_VALUE
            ? startMs_
            : static_cast<int64_t>(av_rescale_q(pts, timeBase, AVRational{1, 1000000}) / 1000.0);
    if (ptsMs < startMs_) {
      const int64_t durMs = static_cast<int64_t>(
          av_rescale_q(packet->duration, timeBase, AVRational{1, 1000000}) / 1000.0);
      // Drops only packets that end before the start. With a start of 1000 ms and packets of 23
      // ms, one at 970 ends at 993 and is skipped, while one at 980 ends at 1003 and is decoded
      // whole, so the output can begin slightly early.
      if (ptsMs + durMs < startMs_) {
        av_packet_unref(packet);
        continue;
      }
    }
    // A packet that begins exactly at the end is still decoded; the first one after it stops the
    // loop.
    if (endMs_ > 0 && ptsMs > endMs_) {
      finished_ = true;
      if (progressCallback_) progressCallback_(user_, 1.0f);
    } else {
      decodePacket(packet);
      if (progressCallback_) {
        // For a range from 2000 to 12000 ms the span is 10000, so a packet at 7000 reports 0.5. A
        // packet kept from just before the start would give a negative value, which is raised to
        // 0.
        float progress =
            span > 0 ? static_cast<float>(ptsMs - startMs_) / static_cast<float>(span) : 0.0f;
        progressCallback_(user_, progress < 0 ? 0.0f : progress);
      }
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // The tail: what the decoder and the resampler still hold, then the FIFO.
  decodePacket(nullptr);
  flushResampler();
  encodeFromFifo(true);
  int ret = av_write_trailer(outFormat_);
  if (ret < 0) printError("failed to write_trailer %d(%s)\n", ret);
  return finished_;
}

// Sends one packet, or null to drain the decoder, and takes every frame it yields. Each frame is
// queued and encoded straight away, so the FIFO normally keeps less than one encoder frame between
// calls.
void AudioTranscoder::decodePacket(AVPacket* packet) {
  int ret = avcodec_send_packet(decoder_, packet);
  if (ret < 0 && ret != AVERROR_EOF) printError("decode send_packet failed. %d(%s)\n", ret);
  for (;;) {
    ret = avcodec_receive_frame(decoder_, decodedFrame_);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) {
      printError("decode receive_frame failed. %d(%s)\n", ret);
      return;
    }
    const int n = resample(decodedFrame_);
    // resample() returns 0 both when a frame can go as it is and when no samples came out, so the
    // presence of the resampler decides which buffer is queued.
    if (!resampler_) {
      fifoAppend(fifo_, decodedFrame_->data, decodedFrame_->nb_samples);
    } else if (n > 0) {
      fifoAppend(fifo_, resampledFrame_->data, n);
    }
    av_frame_unref(decodedFrame_);
    encodeFromFifo(false);
  }
}

// Converts a frame into resampledFrame_ and returns the number of samples there. No resampler is
// made while frames already are 48 kHz stereo S16; once one exists, every later frame passes
// through it, so that the samples it holds keep their order.
int AudioTranscoder::resample(AVFrame* frame) {
  AVChannelLayout stereo = stereoLayout();
  if (!resampler_ && av_channel_layout_compare(&frame->ch_layout, &stereo) == 0 &&
      frame->format == kOutFormat && frame->sample_rate == kOutRate)
    return 0;
  if (!resampler_) {
    AVChannelLayout inLayout;
    // Uses the standard layout for the channel count, since an input may state only how many
    // channels it has and the resampler needs to know which they are.
    av_channel_layout_default(&inLayout, decoder_->ch_layout.nb_channels);
    int ret = swr_alloc_set_opts2(&resampler_, &stereo, kOutFormat, kOutRate, &inLayout,
                                  decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
    if (ret >= 0) ret = swr_init(resampler_);
    if (ret < 0) {
      printError("swr_init failed. %d(%s)\n", ret);
      return 0;
    }
  }
  // Room for the samples still held plus the new ones, at the output rate and rounded up. With 16
  // held and 1024 new samples at 44,100 Hz, 1040 * 48000 / 44100 gives 1131.97, so 1132.
  const int64_t needed =
      av_rescale_rnd(swr_get_delay(resampler_, frame->sample_rate) + frame->nb_samples, kOutRate,
                     frame->sample_rate, AV_ROUND_UP);
  // The frame is reused and replaced only when too small; its nb_samples is the capacity, not the
  // number of samples last converted.
  if (!resampledFrame_ || resampledFrame_->nb_samples < needed) {
    av_frame_free(&resampledFrame_);
    resampledFrame_ = av_frame_alloc();
    if (!resampledFrame_) return 0;
    resampledFrame_->sample_rate = kOutRate;
    resampledFrame_->format = kOutFormat;
    av_channel_layout_copy(&resampledFrame_->ch_layout, &stereo);
    resampledFrame_->nb_samples = static_cast<int>(needed);
    if (av_frame_get_buffer(resampledFrame_, 0) < 0) {
      av_frame_free(&resampledFrame_);
      return 0;
    }
  }
  int n = swr_convert(resampler_, resampledFrame_->data, static_cast<int>(needed),
                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (n < 0) {
    printError("swr_convert failed. %d(%s)\n", n);
    return 0;
  }
  return n;
}

// Null input makes the resampler hand out what it holds, one buffer at a time, until nothing is
// left. Must follow the draining of the decoder, whose last frames still go into the resampler.
void AudioTranscoder::flushResampler() {
  if (!resampler_ || !resampledFrame_) return;
  for (;;) {
    int n = swr_convert(resampler_, resampledFrame_->data, resampledFrame_->nb_samples, nullptr, 0);
    if (n <= 0) return;
    fifoAppend(fifo_, resampledFrame_->data, n);
  }
}

// Writes without interleaving, as the output has a single stream whose packets already come in
// order.
void AudioTranscoder::encodeFromFifo(bool flush) {
  encodeFifo(fifo_, encoder_, encoderFrame_, &samplesQueued_, outFormat_, outStream_,
             encoderPacket_, flush, false);
}

// Can be called again, and after a failed open(), because each released pointer becomes null.
// opened_, finished_ and the duration keep their values.
void AudioTranscoder::close() {
  if (fifo_) av_audio_fifo_free(fifo_);
  fifo_ = nullptr;
  avcodec_free_context(&encoder_);
  if (outFormat_) {
    if (customIo_) {
      // avio_context_free does not free the buffer. It is taken from the context because FFmpeg
      // may have replaced the one allocated in open().
      if (outFormat_->pb) av_freep(&outFormat_->pb->buffer);
      avio_context_free(&outFormat_->pb);
    } else if (!(outFormat_->oformat->flags & AVFMT_NOFILE)) {
      avio_closep(&outFormat_->pb);
    }
    // Frees the streams too, so outStream_ is only cleared. The I/O context is not freed by this
    // call and has to be dealt with before it.
    avformat_free_context(outFormat_);
    outFormat_ = nullptr;
    outStream_ = nullptr;
  }
  customIo_ = false;
  avcodec_free_context(&decoder_);
  avformat_close_input(&inFormat_);
  av_packet_free(&encoderPacket_);
  av_frame_free(&decodedFrame_);
  av_frame_free(&resampledFrame_);
  av_frame_free(&encoderFrame_);
  swr_free(&resampler_);
  writeCallback_ = nullptr;
  seekCallback_ = nullptr;
  progressCallback_ = nullptr;
  spare_ = nullptr;
  user_ = nullptr;
}

int transcodeAudioFile(const std::string& inPath, const std::string& outPath) {
  AudioTranscoder transcoder;
  transcoder.setPaths(inPath, outPath);
  transcoder.run();
  transcoder.close();
  return 0;
}

// Works in three stages: set up encoder, output and resampler, convert the input chunk by chunk,
// then flush. The steps do not run in the order of their error codes: the input (-10) is opened
// before the header (-7) is written, so a missing input leaves an output file without a header.
int encodePcmToOpus(const std::string& inPath, const std::string& outPath) {
  printOut("Hello\n");
  const int inRate = 44100;
  struct Resources {
    AVCodecContext* encoder = nullptr;
    AVFormatContext* out = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* converted = nullptr;
    AVPacket* packet = nullptr;
    AVAudioFifo* fifo = nullptr;
    FILE* input = nullptr;
    // Runs on every return, so the early exits need no cleanup of their own. Members not yet made
    // are null and are skipped or ignored.
    ~Resources() {
      if (input) std::fclose(input);
      if (fifo) av_audio_fifo_free(fifo);
      av_packet_free(&packet);
      av_frame_free(&converted);
      av_frame_free(&frame);
      swr_free(&swr);
      if (out) {
        if (!(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
        avformat_free_context(out);
      }
      avcodec_free_context(&encoder);
    }
  } r;

  if (!avcodec_find_encoder_by_name("libopus")) return -1;
  r.encoder = makeOpusEncoder(AV_SAMPLE_FMT_FLT, 48000);
  if (!r.encoder) {
    printOut("avcodec_alloc_context3 - faild!\n");
    return -2;
  }
  int ret = avcodec_open2(r.encoder, r.encoder->codec, nullptr);
  if (ret < 0) {
    printOut("avcodec_open2 - faild:%d\n", ret);
    return -3;
  }
  ret = avformat_alloc_output_context2(&r.out, nullptr, nullptr, outPath.c_str());
  if (ret < 0 || !r.out) {
    printOut("avformat_alloc_output_context2 - faild:%d\n", ret);
    return -4;
  }
  AVStream* stream = avformat_new_stream(r.out, nullptr);
  if (!stream) {
    printOut("avformat_new_stream - faild!\n");
    return -5;
  }
  stream->time_base = r.encoder->time_base;
  ret = avcodec_parameters_from_context(stream->codecpar, r.encoder);
  if (ret < 0) {
    printOut("avcodec_parameters_from_context - faild:%s\n", ffmpegErrorText(ret).c_str());
    return -5;
  }
  // Clears the tag so that the muxer picks the one that fits its container.
  stream->codecpar->codec_tag = 0;
  av_dump_format(r.out, 0, outPath.c_str(), 1);
  ret = avio_open(&r.out->pb, outPath.c_str(), AVIO_FLAG_WRITE);
  if (ret < 0) {
    printOut("avio_open - faild:%s\n", ffmpegErrorText(ret).c_str());
    return -6;
  }
  AVChannelLayout stereo = stereoLayout();
  ret = swr_alloc_set_opts2(&r.swr, &r.encoder->ch_layout, r.encoder->sample_fmt,
                            r.encoder->sample_rate, &stereo, AV_SAMPLE_FMT_FLT, inRate, 0, nullptr);
  if (ret < 0 || !r.swr) {
    printOut("swr_alloc_set_opts - faild:\n");
    return -8;
  }
  if ((ret = swr_init(r.swr)) < 0) {
    printOut("swr_init - faild:%s\n", ffmpegErrorText(ret).c_str());
    return -9;
  }
  const int frameSize = r.encoder->frame_size;
  const int bytesPerSample = av_get_bytes_per_sample(AV_SAMPLE_FMT_FLT);
  // One encoder frame's worth of input: with 960 samples, two channels and 4 bytes each, 7680
  // bytes. At 48 kHz that becomes about 1045 samples, well within the 1920 that the converted
  // frame holds.
  const size_t chunkBytes = static_cast<size_t>(frameSize) * 2 * bytesPerSample;
  std::vector<uint8_t> chunk(chunkBytes + 1);
  r.frame = av_frame_alloc();
  r.converted = av_frame_alloc();
  r.packet = av_packet_alloc();
  r.fifo = av_audio_fifo_alloc(r.encoder->sample_fmt, 2, frameSize);
  if (!r.frame || !r.converted || !r.packet || !r.fifo) return -9;
  for (AVFrame* f : {r.frame, r.converted}) {
    av_channel_layout_copy(&f->ch_layout, &r.encoder->ch_layout);
    f->format = r.encoder->sample_fmt;
    f->sample_rate = r.encoder->sample_rate;
    f->nb_samples = frameSize * 2;  // room for the rate change
  }
  // This frame carries exactly one encoder frame, so it needs only half of the room.
  r.frame->nb_samples = frameSize;
  if (av_frame_get_buffer(r.frame, 0) < 0 || av_frame_get_buffer(r.converted, 0) < 0) {
    printOut("av_frame_get_buffer - faild:%s\n", ffmpegErrorText(AVERROR(ENOMEM)).c_str());
    return -9;
  }
  r.input = std::fopen(inPath.c_str(), "rb");
  if (!r.input) {
    printOut("fopen inPath - faild!\n");
    return -10;
  }
  ret = avformat_write_header(r.out, nullptr);
  if (ret < 0) {
    printOut("2 avformat_write_header - faild:%s\n", ffmpegErrorText(ret).c_str());
    return -7;
  }
  int64_t samples = 0;
  const int frameBytes = 2 * bytesPerSample;
  for (;;) {
    size_t got = std::fread(chunk.data(), 1, chunkBytes, r.input);
    // Only whole stereo samples count. An input of 20004 bytes is read as 7680, 7680 and 4644
    // bytes, giving 960, 960 and 580 samples, and the last 4 bytes are dropped.
    const int inSamples = static_cast<int>(got / static_cast<size_t>(frameBytes));
    const uint8_t* in[1] = {chunk.data()};
    // At the end the resampler gives back what it still holds.
    int n = swr_convert(r.swr, r.converted->data, frameSize * 2, inSamples > 0 ? in : nullptr,
                        inSamples);
    if (n > 0) {
      fifoAppend(r.fifo, r.converted->data, n);
      encodeFifo(r.fifo, r.encoder, r.frame, &samples, r.out, stream, r.packet, false, true);
    }
    // Ends only when the file gives no more samples and the resampler is empty as well.
    if (inSamples <= 0 && n <= 0) break;
  }
  // The trailer must come after this flush, which writes the last packets.
  encodeFifo(r.fifo, r.encoder, r.frame, &samples, r.out, stream, r.packet, true, true);
  av_write_trailer(r.out);
  return 0;
}
