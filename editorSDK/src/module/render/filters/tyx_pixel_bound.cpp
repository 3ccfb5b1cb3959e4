#include "module/render/filters/tyx_pixel_bound.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 2.0;

int32_t clampTo(double v, int32_t limit) {
  return static_cast<int32_t>(std::max(0.0, std::min(v, static_cast<double>(limit))));
}

}  // namespace

bool TYXPixelBound::add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    m_broken = true;
    return false;
  }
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
  const int32_t x0 = clampTo(std::floor(m_left) - kMargin, width);
  const int32_t x1 = clampTo(std::ceil(m_right) + kMargin, width);
  const int32_t y0 = clampTo(std::floor(m_bottom) - kMargin, height);
  const int32_t y1 = clampTo(std::ceil(m_top) + kMargin, height);
  out[0] = x0;
  out[1] = y0;
  out[2] = std::max(0, x1 - x0);
  out[3] = std::max(0, y1 - y0);
  return true;
}
