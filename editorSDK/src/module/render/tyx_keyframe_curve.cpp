/*
 * Interpolates between two keyframe values along one of 32 curves chosen by number.
 * interpolateKeyframeValue sends type 1 to catmullRom, which works on the values themselves, and
 * the other types to ease, which maps t to a fraction of the way. Sines, powers, roots and the
 * bounce are computed in double and rounded to float at once, so changing a type there can alter
 * the last bits of a result.
 */
#include "module/render/tyx_keyframe_curve.h"

#include <cmath>

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kThirteenHalfPi = 20.420352248333657;
constexpr double kThirteenPi = 40.840704496667314;

float fsin(double x) { return static_cast<float>(std::sin(x)); }
float fcos(double x) { return static_cast<float>(std::cos(x)); }
float fpow2(double x) { return static_cast<float>(std::pow(2.0, x)); }
float fsqrt(double x) { return static_cast<float>(std::sqrt(x)); }

// Four parabolas that meet at height 1 where x is 4/11, 8/11 and 0.9, and end at 1 for x = 1; the
// second dips to 0.7 between its ends. Editing one piece's coefficients alone opens a jump.
double bounce(double x) {
  if (x < 0.36363636363636365) return 7.5625 * x * x;
  if (x < 0.7272727272727273) return 9.075 * x * x - 9.9 * x + 3.4;
  if (x < 0.9) return 12.066481994459833 * x * x - 19.63545706371191 * x + 8.898060941828255;
  return 10.8 * x * x - 20.52 * x + 10.72;
}

float bounceF(float x) { return static_cast<float>(bounce(x)); }

float catmullRom(float from, float to, float t) {
  if (from == to) return from;
  // The outer control points lie a quarter of the distance beyond the ends. From 0 to 1 they are
  // -0.25 and 1.25, which gives 0.625 t + 1.125 t^2 - 0.75 t^3: 0.5 at t = 0.5 and 1 at t = 1.
  const float p0 = static_cast<float>(from - (to - from) / 4.0);
  const float p1 = from;
  const float p2 = to;
  const float p3 = static_cast<float>(to + (to - from) / 4.0);
  const double dt = t;
  const float c1 = static_cast<float>(0.5 * (static_cast<double>(p2) - p0) * dt);
  const float c2 = static_cast<float>((p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3) * dt * dt);
  const float c3 = static_cast<float>((-0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3) * dt * dt * dt);
  return p1 + c1 + c2 + c3;
}

// e(t) of every type but Catmull-Rom, single precision.
float ease(uint32_t type, float t) {
  // From 2 on, the types come in threes: slow start, slow end, then slow at both ends.
  switch (type) {
    case 0:
      return t;
    case 2:
      return t * t;
    case 3:
      return -(t - 2.0f) * t;
    case 4:
      return t < 0.5f ? 2.0f * t * t : -2.0f * t * t + 4.0f * t - 1.0f;
    case 5:
      return t * t * t;
    case 6: {
      const float f = t - 1.0f;
      return f * f * f + 1.0f;
    }
    case 7: {
      if (t < 0.5f) {
        const float f = 2.0f * t;
        return 0.5f * f * f * f;
      }
      const float f = 2.0f * t - 2.0f;
      return 0.5f * f * f * f + 1.0f;
    }
    case 8:
      return t * t * t * t;
    case 9: {
      const float f = t - 1.0f;
      return 1.0f - f * f * f * f;
    }
    case 10: {
      if (t < 0.5f) {
        const float f = 2.0f * t;
        return 0.5f * f * f * f * f;
      }
      const float f = 2.0f * t - 2.0f;
      return -0.5f * (f * f * f * f - 2.0f);
    }
    case 11:
      return t * t * t * t * t;
    case 12: {
      const float f = t - 1.0f;
      return f * f * f * f * f + 1.0f;
    }
    case 13: {
      if (t < 0.5f) {
        const float f = 2.0f * t;
        return 0.5f * f * f * f * f * f;
      }
      const float f = 2.0f * t - 2.0f;
      return 0.5f * f * f * f * f * f + 1.0f;
    }
    case 14:
      return fsin((t - 1.0f) * kHalfPi) + 1.0f;
    case 15:
      return fsin(t * kHalfPi);
    case 16:
      return 0.5f * (1.0f - fcos(t * kPi));
    case 17:
      // 2 to the power -10 is about 0.00098, so an exact start needs its own 0; types 18 and 19
      // pin their ends likewise.
      return t == 0.0f ? 0.0f : fpow2(10.0f * (t - 1.0f));
    case 18:
      return t == 1.0f ? 1.0f : 1.0f - fpow2(-10.0f * t);
    case 19:
      if (t == 0.0f) return 0.0f;
      if (t == 1.0f) return 1.0f;
      if (t < 0.5f) return 0.5f * fpow2(20.0f * t - 10.0f);
      return -0.5f * fpow2(-20.0f * t + 10.0f) + 1.0f;
    case 20:
      // Needs t no greater than 1, or the root of a negative number gives NaN.
      return 1.0f - fsqrt(1.0f - t * t);
    case 21:
      return fsqrt((2.0f - t) * t);
    case 22:
      if (t < 0.5f) return 0.5f * (1.0f - fsqrt(1.0f - 4.0f * (t * t)));
      return 0.5f * (fsqrt((3.0f - 2.0f * t) * (2.0f * t - 1.0f)) + 1.0f);
    case 23:
      return fsin(kThirteenHalfPi * t) * fpow2(10.0f * (t - 1.0f));
    case 24:
      return fsin(-kThirteenHalfPi * (t + 1.0f)) * fpow2(-10.0f * t) + 1.0f;
    case 25:
      if (t < 0.5f) return 0.5f * fsin(kThirteenPi * t) * fpow2(10.0f * (2.0f * t - 1.0f));
      return 0.5f * fsin(-kThirteenPi * t) * fpow2(-10.0f * (2.0f * t - 1.0f)) + 1.0f;
    case 26:
      // Types 26 to 28 leave the range 0 to 1: here t = 0.5 gives 0.125 - 0.5 = -0.375.
      return t * t * t - t * fsin(kPi * t);
    case 27: {
      const float f = 1.0f - t;
      return 1.0f - (f * f * f - f * fsin(kPi * f));
    }
    case 28:
      if (t < 0.5f) {
        const float f = 2.0f * t;
        return 0.5f * (f * f * f - f * fsin(kTwoPi * t));
      } else {
        const float f = 2.0f - 2.0f * t;
        return 0.5f * (2.0f - (f * f * f - f * fsin(kPi * f)));
      }
    case 29:
      return 1.0f - bounceF(1.0f - t);
    case 30:
      return bounceF(t);
    case 31:
      if (t < 0.5f) return 0.5f * (1.0f - bounceF(1.0f - 2.0f * t));
      return 0.5f * bounceF(2.0f * t - 1.0f) + 0.5f;
    // Reached by type 1 and types above 31, both of which interpolateKeyframeValue handles before
    // calling ease.
    default:
      return 0.0f;
  }
}

}  // namespace

// A type above 31 holds the start value. Type 2 from 10 to 20 at t = 0.5 gives 10 + 10 x 0.25 =
// 12.5. The caller keeps t within 0 to 1, as nothing here clamps it.
float interpolateKeyframeValue(uint32_t curveType, float from, float to, float t) {
  if (curveType > 31) return from;
  if (curveType == 1) return catmullRom(from, to, t);
  return from + (to - from) * ease(curveType, t);
}
