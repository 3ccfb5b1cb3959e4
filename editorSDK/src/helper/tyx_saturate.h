// 32-bit arithmetic on times and lengths that come from projects: a result
// beyond the range stays at its nearer end instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t clampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

inline int32_t saturatedAdd(int32_t a, int32_t b) {
  return clampToInt32(static_cast<int64_t>(a) + b);
}

inline int32_t saturatedSub(int32_t a, int32_t b) {
  return clampToInt32(static_cast<int64_t>(a) - b);
}

inline int32_t saturatedMul(int32_t a, int32_t b) {
  return clampToInt32(static_cast<int64_t>(a) * b);
}

// `value` truncated toward zero; NaN gives 0.
inline int32_t saturatedFromDouble(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Whether a + b leaves the 32-bit range.
inline bool sumOverflows(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min();
}
