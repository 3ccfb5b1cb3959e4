/*
 * Gathers points into a floating-point box and turns it into whole pixels on a target. Points go
 * in through add first; rect and centresRect then round the edges in different ways and share
 * store for the clamping. One non-finite point makes both fail from then on.
 */
#include "module/render/filters/tyx_pixel_bound.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 2.0;

// Clamping comes before the cast because converting a double outside the int32_t range is
// undefined.
int32_t clampTo(double v, int32_t limit) {
  return static_cast<int32_t>(std::max(0.0, std::min(v, static_cast<double>(limit))));
}

}  // namespace

bool TYXPixelBound::add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    m_broken = true;
    return false;
  }
  // The first point sets all four edges, so the initial zeros never stretch the box to the origin.
  if (!m_any) {
    m_left = m_right = x;
    m_bottom = m_top = y;
    m_any = true;
    return true;
  }
  m_left = std::min(m_left, x);
  m_right = std::max(m_right, x);
  m_bottom = std::min(m_bottom, y);
  m_top = std::max(m_top, y);
  return true;
}

bool TYXPixelBound::rect(int32_t width, int32_t height, int32_t* out) const {
  if (!m_any || m_broken || width <= 0 || height <= 0) return false;
  // Points from x = 10.3 to 20.7 give edges 8 and 23, a width of 15.
  return store(std::floor(m_left) - kMargin, std::ceil(m_right) + kMargin,
               std::floor(m_bottom) - kMargin, std::ceil(m_top) + kMargin, width, height, out);
}

// With slack 0, points from x = 10 to 20 give pixels 10 to 19, and a neighbour starting at 20
// begins at pixel 20.
bool TYXPixelBound::centresRect(int32_t width, int32_t height, double slack, int32_t* out) const {
  if (!m_any || m_broken || width <= 0 || height <= 0) return false;
  // Pixel i's centre is i + 0.5: the first and one past the last inside.
  return store(std::ceil(m_left - slack - 0.5), std::floor(m_right + slack - 0.5) + 1.0,
               std::ceil(m_bottom - slack - 0.5), std::floor(m_top + slack - 0.5) + 1.0, width,
               height, out);
}

bool TYXPixelBound::store(double left, double right, double bottom, double top, int32_t width,
                          int32_t height, int32_t* out) {
  const int32_t x0 = clampTo(left, width);
  const int32_t x1 = clampTo(right, width);
  const int32_t y0 = clampTo(bottom, height);
  const int32_t y1 = clampTo(top, height);
  out[0] = x0;
  out[1] = y0;
  out[2] = std::max(0, x1 - x0);
  out[3] = std::max(0, y1 - y0);
  return true;
}

bool TYXPixelBound::overlapsAny(const int32_t* rect,
                                const std::vector<std::array<int32_t, 4>>* others) {
  if (others == nullptr || empty(rect)) return false;
  for (const auto& o : *others) {
    if (empty(o.data())) continue;
    // The strict comparisons let boxes touch: one ending at x = 10 does not overlap one starting
    // there.
    if (rect[0] < o[0] + o[2] && o[0] < rect[0] + rect[2] && rect[1] < o[1] + o[3] &&
        o[1] < rect[1] + rect[3]) {
      return true;
    }
  }
  return false;
}
