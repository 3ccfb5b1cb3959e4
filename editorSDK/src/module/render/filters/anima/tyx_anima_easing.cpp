// The description model and its easing curves.
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "module/render/filters/anima/tyx_file_anima_filter.h"

namespace ZrFileAnimaStream {

// Reads easing descriptions from JSON and evaluates them at a given progress. parseEasing fills an
// EasingSpec with a start point, an end point, a curve kind and four control values, leaving
// defaults where the JSON is missing or mistyped. evaluateEasing then picks the curve: kinds 2 to
// 9 go through easyFunctionTable, once per axis, and the others through the cubic Bezier
// functions. The curves keep no state between calls.
const char* const kAnimaPropertyNames[7] = {"offset",        "rotate", "scale", "blurIntensity",
                                            "blurDirection", "center", "alpha"};

const EasingSpec& AnimaItem::get(const std::string& name) const {
  // One shared default for absent or null properties, so the method can return a reference in
  // every case.
  static const EasingSpec zero;
  const auto it = properties.find(name);
  return it != properties.end() && it->second != nullptr ? *it->second : zero;
}

namespace {

// Wrong JSON types read as absent, so that no conversion can throw.
void readFloat(const Json::Value& object, const char* key, float* value) {
  // JsonCpp accepts a key lookup only on an object or null. A missing key gives a null value,
  // which fails the numeric test and leaves *value as it was.
  if (!object.isObject()) return;
  const Json::Value& v = object[key];
  if (v.isNumeric()) *value = v.asFloat();
}

void readPoint(const Json::Value& entry, const char* key, EasingPoint* point) {
  const Json::Value& v = entry[key];
  if (v.isNull()) return;
  readFloat(v, "x", &point->x);
  readFloat(v, "y", &point->y);
}

// Progress as a fraction held to 0..1. t and d must not both be zero: 0 / 0 is NaN, which passes
// both tests.
float clampProgress(float t, float d) {
  const float x = t / d;
  if (x > 1.0f) return 1.0f;
  if (x < 0.0f) return 0.0f;
  return x;
}

// Slightly below 2 pi, so the curves using it meet their end values closely but not exactly.
constexpr double kTwoPiStored = 6.283185005187988;

float easeElasticHalf(float t, float b, float c, float d) {
  // Halving the progress ends the sine on a full turn: at u = 0.5 its angle is 0.4 / 0.4 turns, so
  // e is about 1, while at u = 0 the sine is -1 and e is about 0.
  const double u = clampProgress(t, d) * 0.5;
  const float e =
      static_cast<float>(std::pow(2.0, -10.0 * u) * std::sin((u - 0.1) * kTwoPiStored / 0.4) + 1.0);
  return e * c + b;
}

float easeSpring(float t, float b, float c, float d) {
  // Does not quite touch its ends: e is about 0.018 at x = 0 and 0.989 at x = 1.
  const double x = clampProgress(t, d);
  const float e =
      static_cast<float>(std::exp(-4.5 * x) * std::sin((x - 0.07) * kTwoPiStored * 4.0) + 1.0);
  return e * c + b;
}

float easeElastic(float t, float b, float c, float d) {
  const double x = clampProgress(t, d);
  const float e =
      static_cast<float>(std::exp(-7.0 * x) * std::sin((x - 0.075) * kTwoPiStored / 0.3) + 1.0);
  return e * c + b;
}

// Ignores the start and the change: a fade that ends at 60 % of the way.
float easeFadeOut(float t, float, float, float d) {
  const float oneMinus = 1.0f - clampProgress(t, d);
  // Falls from 0.24 at the start to 0 at x = 0.6; at x = 0.25 it gives (0.75 - 0.4) * 0.4 = 0.14.
  return static_cast<float>((std::max(static_cast<double>(oneMinus), 0.4) - 0.4) * 0.4);
}

// The derivative of easeElastic scaled by 0.1, without the start value.
float easeElasticSlope(float t, float, float c, float d) {
  const double x = clampProgress(t, d);
  const double phi = (x - 0.075) * kTwoPiStored / 0.3;
  const double decay = std::exp(-7.0 * x);
  // Product rule on exp(-7x) * sin(phi); at x = 0 the sine is -1 and the cosine about 0, so e is
  // about 0.7.
  const float e = static_cast<float>(
      0.1 * (-7.0 * decay * std::sin(phi) + decay * std::cos(phi) * 2.0 * 3.141592502593994 / 0.3));
  return e * c;
}

float easeBounceSlope(float t, float, float c, float d) {
  const double x = clampProgress(t, d);
  const double psi = x * 7.853981256484985 - 1.570796251296997;
  // The absolute value keeps e from going negative, so the result's sign follows c. It runs from
  // about 0.693 at x = 0 to 0.031 at x = 1.
  const float e = static_cast<float>(
      std::fabs(std::pow(2.0, -5.0 * x) * (std::sin(psi) * 0.6931471805599453 + std::cos(psi))));
  return e * c;
}

float easeQuarticOut(float t, float b, float c, float d) {
  const float f = 1.0f - clampProgress(t, d);
  return (1.0f - f * f * f * f) * c + b;
}

// One axis of a Bezier curve from 0 to 1. Callers must pass the control values already multiplied
// by 3.
struct Cubic {
  float a;
  float b;
  // s^3 + a (1 - s)^2 s + b (1 - s) s^2 with a = 3 c1, b = 3 c2.
  float at(float s) const {
    return s * s * s + a * (1.0f - s) * (1.0f - s) * s + b * (1.0f - s) * s * s;
  }
  float slope(float s) const {
    return 3.0f * s * s + a * (1.0f - s) * (1.0f - 3.0f * s) + b * s * (2.0f - 3.0f * s);
  }
};

// The curve parameter whose x is t, by 14 halvings of 0..1.
float solveCurve(const Cubic& xCurve, float t) {
  float lo = 0.0f;
  float hi = 1.0f;
  // Needs an x curve that rises over 0..1 to have a single answer. A t above 1 ends near 0.99997,
  // so callers need not clamp it first.
  do {
    const float m = (lo + hi) * 0.5f;
    if (xCurve.at(m) > t) {
      hi = m;
    } else {
      lo = m;
    }
  } while (static_cast<double>(hi - lo) > 0.0001);
  return (lo + hi) * 0.5f;
}

}  // namespace

// Indexed by easyfun. evaluateEasing never reaches entries 0 and 1, which keep the later kinds at
// their own index.
const EasyFunction easyFunctionTable[10] = {
    easeFadeOut, easeFadeOut,      easeElasticHalf, easeSpring,     easeElastic,
    easeFadeOut, easeElasticSlope, easeBounceSlope, easeQuarticOut, easeFadeOut};

EasingSpec parseEasing(const Json::Value& item, const char* key) {
  EasingSpec spec;
  if (item.isNull()) {
    std::cout << "value is null" << std::endl;
    return spec;
  }
  if (!item.isObject()) return spec;
  const Json::Value& v = item[key];
  if (!v.isObject()) return spec;
  readPoint(v, "easyin", &spec.easyin);
  readPoint(v, "easyout", &spec.easyout);
  const Json::Value& fun = v["easyfun"];
  // Both tests are needed: JsonCpp counts null as convertible to int, and asInt throws on a number
  // outside the int range.
  if (fun.isNumeric() && fun.isConvertibleTo(Json::intValue)) spec.easyfun = fun.asInt();
  const Json::Value& controls = v["controls"];
  // Controls count only as a full set of four; within it, a non-numeric entry keeps its default.
  if (controls.isArray() && controls.size() == 4) {
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
      if (controls[i].isNumeric()) spec.controls[i] = controls[i].asFloat();
    }
  }
  return spec;
}

EasingPoint cubicBezierSlope(float t, const std::array<float, 4>& values, double d,
                             const std::array<float, 4>& controls) {
  const Cubic xCurve{3.0f * controls[0], 3.0f * controls[2]};
  const Cubic yCurve{3.0f * controls[1], 3.0f * controls[3]};
  // Finds the curve parameter for this moment, then divides the y slope by the x slope to get the
  // speed dy/dx there.
  const float s = solveCurve(xCurve, static_cast<float>(t / d));
  const float dx = xCurve.slope(s);
  // A flat x would divide by zero: the curve is taken as not moving there.
  const float ratio = dx != 0.0f ? std::fabs(yCurve.slope(s) / dx) : 0.0f;
  // A speed, so the start value is not added. Controls 1/3, 1/3, 2/3, 2/3 give a ratio of about 1,
  // and values 0, 0, 10, 20 then yield about 10 and 20.
  return {ratio * (values[2] - values[0]), ratio * (values[3] - values[1])};
}

EasingPoint cubicBezierEase(int32_t kind, float t, const std::array<float, 4>& values,
                            const std::array<float, 4>& controls) {
  if (kind == 1) return cubicBezierSlope(t, values, 1.0, controls);
  if (kind == 0) {
    const Cubic xCurve{3.0f * controls[0], 3.0f * controls[2]};
    const Cubic yCurve{3.0f * controls[1], 3.0f * controls[3]};
    const float y = yCurve.at(solveCurve(xCurve, t));
    return {values[0] + y * (values[2] - values[0]), values[1] + y * (values[3] - values[1])};
  }
  const float x = clampProgress(t, 1.0f);
  return {values[0] + x * (values[2] - values[0]), values[1] + x * (values[3] - values[1])};
}

EasingPoint evaluateEasing(const EasingSpec& spec, float t) {
  const float sx = spec.easyin.x;
  const float sy = spec.easyin.y;
  const float ex = spec.easyout.x;
  const float ey = spec.easyout.y;
  // Each axis runs from its start by the change end - start over a duration of 1. Kind 8 from 10
  // to 20 at t = 0.5 gives 10 + 0.9375 * 10 = 19.375.
  if (spec.easyfun > 1 && spec.easyfun <= 9) {
    const EasyFunction f = easyFunctionTable[spec.easyfun];
    return {f(t, sx, ex - sx, 1.0f), f(t, sy, ey - sy, 1.0f)};
  }
  // Kinds outside the table fall to the linear branch of the Bezier.
  return cubicBezierEase(spec.easyfun > 9 ? -1 : spec.easyfun, t, {sx, sy, ex, ey}, spec.controls);
}

}  // namespace ZrFileAnimaStream
