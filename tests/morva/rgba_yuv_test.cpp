// The export's RGBA to YUV conversion gives swscale's bytes for the context
// the export used to make, over noise, ramps and saturated colours, at sizes
// of the common outputs and small odd multiples of two, from pictures stored
// top row first and bottom row first, whole and in bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "mv_rgba_yuv.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

enum class Fill { kNoise, kRamps, kSaturated };

std::vector<uint8_t> picture(int w, int h, Fill fill, uint32_t seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  std::mt19937 random(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      switch (fill) {
        case Fill::kNoise:
          p[0] = static_cast<uint8_t>(random());
          p[1] = static_cast<uint8_t>(random());
          p[2] = static_cast<uint8_t>(random());
          break;
        case Fill::kRamps:
          p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
          p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
          p[2] = static_cast<uint8_t>((x + 3 * y) & 255);
          break;
        case Fill::kSaturated:
          p[0] = (random() & 1) ? 255 : 0;
          p[1] = (random() & 1) ? 255 : 0;
          p[2] = (random() & 1) ? 255 : 0;
          break;
      }
      p[3] = static_cast<uint8_t>(random());
    }
  }
  return rgba;
}

struct Planes {
  AVFrame* frame = av_frame_alloc();
  Planes(int w, int h) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
  }
  ~Planes() { av_frame_free(&frame); }
};

// swscale's conversion as the export set it up.
void bySwscale(const uint8_t* top, int stride, int w, int h, int threads, AVFrame* out) {
  SwsContext* sws = sws_alloc_context();
  av_opt_set_int(sws, "srcw", w, 0);
  av_opt_set_int(sws, "srch", h, 0);
  av_opt_set_int(sws, "src_format", AV_PIX_FMT_RGBA, 0);
  av_opt_set_int(sws, "dstw", w, 0);
  av_opt_set_int(sws, "dsth", h, 0);
  av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(sws, "threads", threads, 0);
  ASSERT_GE(sws_init_context(sws, nullptr, nullptr), 0);
  AVFrame* in = av_frame_alloc();
  in->format = AV_PIX_FMT_RGBA;
  in->width = w;
  in->height = h;
  in->data[0] = const_cast<uint8_t*>(top);
  in->linesize[0] = stride;
  EXPECT_GE(sws_scale_frame(sws, out, in), 0);
  in->data[0] = nullptr;
  av_frame_free(&in);
  sws_freeContext(sws);
}

// Bytes of the planes apart, counted.
int64_t bytesApart(const AVFrame* a, const AVFrame* b) {
  int64_t apart = 0;
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? a->width : a->width / 2;
    const int h = plane == 0 ? a->height : a->height / 2;
    for (int y = 0; y < h; ++y) {
      const uint8_t* ra = a->data[plane] + static_cast<ptrdiff_t>(y) * a->linesize[plane];
      const uint8_t* rb = b->data[plane] + static_cast<ptrdiff_t>(y) * b->linesize[plane];
      for (int x = 0; x < w; ++x) apart += ra[x] != rb[x];
    }
  }
  return apart;
}

TEST(RgbaToYuv, GivesSwscalesBytesForTheExportsContext) {
  struct Case {
    int w, h;
    Fill fill;
  };
  const Case cases[] = {
      {1920, 1080, Fill::kNoise}, {1280, 720, Fill::kRamps}, {1280, 720, Fill::kSaturated},
      {2, 8, Fill::kNoise},       {6, 10, Fill::kNoise},     {642, 362, Fill::kNoise},
      {100, 8, Fill::kRamps},     {34, 8, Fill::kSaturated},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    const std::vector<uint8_t> rgba = picture(c.w, c.h, c.fill, seed++);
    const int stride = c.w * 4;
    for (bool bottomFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " fill " << static_cast<int>(c.fill)
                                      << (bottomFirst ? " bottom first" : " top first"));
      // Bottom first: the same bytes read as a picture turned over.
      const uint8_t* top =
          bottomFirst ? rgba.data() + static_cast<size_t>(c.h - 1) * stride : rgba.data();
      const int step = bottomFirst ? -stride : stride;
      Planes want(c.w, c.h);
      bySwscale(top, step, c.w, c.h, c.w >= 640 ? 4 : 1, want.frame);
      Planes got(c.w, c.h);
      ASSERT_TRUE(morva::rgbaToYuv420Fits(c.w, c.h));
      morva::rgbaToYuv420(top, step, c.w, c.h, got.frame->data, got.frame->linesize);
      EXPECT_EQ(bytesApart(want.frame, got.frame), 0);
      // In bands side by side, of one chroma row, of the middle and of the
      // rest, as the export converts a picture.
      Planes banded(c.w, c.h);
      const int rows = c.h / 2;
      for (const auto& band :
           {std::pair{0, 1}, std::pair{1, rows / 2}, std::pair{rows / 2, rows}}) {
        morva::rgbaToYuv420(top, step, c.w, c.h, banded.frame->data, banded.frame->linesize,
                            band.first, band.second);
      }
      EXPECT_EQ(bytesApart(want.frame, banded.frame), 0);
    }
  }
}

TEST(RgbaToYuv, OddOrTinySizesAreLeftToTheScaler) {
  for (const auto& size : {std::pair{1921, 1080}, std::pair{1920, 1081}, std::pair{4, 6},
                           std::pair{4, 4}, std::pair{0, 0}}) {
    EXPECT_FALSE(morva::rgbaToYuv420Fits(size.first, size.second))
        << size.first << "x" << size.second;
  }
}

}  // namespace
