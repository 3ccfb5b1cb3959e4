/*
 * Reads an already opened FFmpeg input into one flat record of media facts, with a C entry point
 * that checks its arguments before any probing. describeMedia resets the record, picks the best
 * video and audio stream, takes the container's facts first and then lets stream facts fill gaps.
 * The still check comes before the video block because it decides whether a frame rate and a
 * duration apply. No state is kept between calls.
 */
#include "mv_probe.h"

#include <sys/stat.h>

#include <cmath>

#include "mv_log.h"
#include "mv_media_cache.h"
#include "mv_util.h"

extern "C" {
#include <libavutil/display.h>
}

namespace morva {
namespace {

// Gives the clockwise quarter turns, 0 to 3, that show the picture upright, or 0 without a usable
// matrix. A counter-clockwise 90 becomes cw = -90, then q = -1, and is returned as 3.
int rotationCode(const AVStream* st) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  // The matrix gives the counter-clockwise angle; showing upright needs the
  // opposite turn.
  double cw = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  // A singular matrix yields NaN, which lround cannot turn into a defined number.
  if (std::isnan(cw)) return 0;
  int q = static_cast<int>(std::lround(cw / 90.0)) % 4;
  return q < 0 ? q + 4 : q;
}

}  // namespace

int32_t describeMedia(const AVFormatContext* fmt, const std::string& path, mv_media_info* info,
                      bool report) {
  *info = mv_media_info();
  const int vi = av_find_best_stream(const_cast<AVFormatContext*>(fmt), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(const_cast<AVFormatContext*>(fmt), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vi < 0 && ai < 0) {
    if (report) log(4, "probe: '%s' has no audio or video stream", path.c_str());
    return MV_E_DECODE;
  }
  info->stream_count = static_cast<int32_t>(fmt->nb_streams);
  info->format_name = fmt->iformat ? fmt->iformat->name : "";
  if (fmt->bit_rate > 0) info->bit_rate = static_cast<int32_t>(fmt->bit_rate);
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
    info->duration_us = fmt->duration;
    info->duration = static_cast<int32_t>(fmt->duration / 1000);
  }
  struct stat sb {};
  if (::stat(path.c_str(), &sb) == 0) info->file_size = sb.st_size;

  const bool still = isStillImage(fmt, vi);
  if (vi >= 0) {
    const AVStream* st = fmt->streams[vi];
    // By now the container facts are already in the record, so on an error a caller must go by the
    // status and not by the fields.
    if (st->codecpar->width <= 0 || st->codecpar->height <= 0) {
      if (report) log(4, "probe: '%s' video stream has no picture size", path.c_str());
      return MV_E_DECODE;
    }
    info->has_video = 1;
    info->width = st->codecpar->width;
    info->height = st->codecpar->height;
    info->video_bit_rate = static_cast<int32_t>(st->codecpar->bit_rate);
    info->rotation = rotationCode(st);
    AVRational r = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (!still && r.num > 0 && r.den > 0) {
      info->frame_rate_num = r.num;
      info->frame_rate_den = r.den;
      // For 30000/1001 the whole rate is 30 and the milli rate 29970.
      info->frame_rate = static_cast<int32_t>(std::lround(av_q2d(r)));
      info->frame_rate_milli = static_cast<int32_t>(std::lround(av_q2d(r) * 1000.0));
    }
    if (!still && info->duration <= 0 && st->duration != AV_NOPTS_VALUE) {
      info->duration = static_cast<int32_t>(av_rescale_q(st->duration, st->time_base, {1, 1000}));
    }
  }
  if (ai >= 0) {
    const AVStream* st = fmt->streams[ai];
    info->has_audio = 1;
    info->audio_bit_rate = static_cast<int32_t>(st->codecpar->bit_rate);
    info->sample_rate = st->codecpar->sample_rate;
    info->channels = st->codecpar->ch_layout.nb_channels;
  }
  // Overrides any length the container gave, so a still reports 0 whatever was set above.
  if (still) {
    info->kind = 2;
    info->duration = 0;
    info->duration_us = 0;
  } else {
    info->kind = vi >= 0 ? 0 : 1;
  }
  // When the stream states no rate, what the container total leaves after the audio stands in:
  // 5000000 in all with 128000 of audio gives 4872000.
  if (info->video_bit_rate <= 0 && vi >= 0 && !still && info->bit_rate > 0) {
    info->video_bit_rate = info->bit_rate - (info->audio_bit_rate > 0 ? info->audio_bit_rate : 0);
  }
  return MV_OK;
}

}  // namespace morva

MV_API int32_t mv_get_file_info(const char* path, mv_media_info* info) {
  if (!path || !*path || !info) {
    morva::log(4, "mv_get_file_info: %s", !info ? "null record" : "empty path");
    return MV_E_ARG;
  }
  return morva::probeMedia(path, info);
}
