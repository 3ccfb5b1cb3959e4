// The pixels a drawn shape can touch: points in window pixels gathered into
// a box that is rounded out by a margin and clamped to the target, for the
// passes that draw or blend only there.
#pragma once

#include <cstdint>

class TYXPixelBound {
 public:
  // Adds a point (window pixels, y from the target's first row); false and
  // the bound unusable once a point is not finite.
  bool add(double x, double y);
  // The box {x, y, width, height} on a width x height target, widened by
  // two pixels each side (rasterisation covers pixel centres inside a
  // shape; the margin absorbs the shader's rounding). False without a point
  // or after a non-finite one; an empty box when the shape misses the
  // target.
  bool rect(int32_t width, int32_t height, int32_t* out) const;

  // True when `rect` {x, y, width, height} holds no pixel.
  static bool empty(const int32_t* rect) { return rect[2] <= 0 || rect[3] <= 0; }
  // True when `rect` holds every pixel of a width x height target.
  static bool covers(const int32_t* rect, int32_t width, int32_t height) {
    return rect[0] <= 0 && rect[1] <= 0 && rect[0] + rect[2] >= width &&
           rect[1] + rect[3] >= height;
  }

 private:
  bool m_any = false;
  bool m_broken = false;
  double m_left = 0.0;
  double m_right = 0.0;
  double m_bottom = 0.0;
  double m_top = 0.0;
};
