// The pixels a drawn shape can touch: points in window pixels gathered into
// a box that is rounded out by a margin and clamped to the target, for the
// passes that draw or blend only there.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class TYXPixelBound {
 public:
  // Adds a point (window pixels, y from the target's first row); false and
  // the bound unusable once a point is not finite.
  bool add(double x, double y);
  // The box {x, y, width, height} on a width x height target, rounded out
  // to whole pixels and widened by two pixels each side (rasterisation
  // covers pixel centres inside a shape; the margin absorbs the rounding of
  // a quad placed by a matrix). False without a point or after a non-finite
  // one; an empty box when the shape misses the target.
  bool rect(int32_t width, int32_t height, int32_t* out) const;
  // The box of the pixels whose centres lie in the box of the points or
  // within `slack` pixels of it, for a shape whose edges a shader works out
  // from the same numbers in floats. As rect otherwise; neighbours that
  // only touch get boxes apart.
  bool centresRect(int32_t width, int32_t height, double slack, int32_t* out) const;

  // True when `rect` {x, y, width, height} holds no pixel.
  static bool empty(const int32_t* rect) { return rect[2] <= 0 || rect[3] <= 0; }
  // True when `rect` shares a pixel with one of `others` (none: false).
  static bool overlapsAny(const int32_t* rect, const std::vector<std::array<int32_t, 4>>* others);
  // True when `rect` holds every pixel of a width x height target.
  static bool covers(const int32_t* rect, int32_t width, int32_t height) {
    return rect[0] <= 0 && rect[1] <= 0 && rect[0] + rect[2] >= width &&
           rect[1] + rect[3] >= height;
  }

 private:
  // Clamps the pixel edges to the target and writes the box.
  static bool store(double left, double right, double bottom, double top, int32_t width,
                    int32_t height, int32_t* out);

  bool m_any = false;
  bool m_broken = false;
  double m_left = 0.0;
  double m_right = 0.0;
  double m_bottom = 0.0;
  double m_top = 0.0;
};
