/*
 * Computes on the CPU, in double precision, the colour a transition shows at one output point. A
 * Reference gets a Scene and a coordinate, reads the two pictures through before() and after(),
 * and returns a colour that is not clamped. The simple types are written straight from mix, step
 * and smoothstep. Types 58 to 69 are assembled instead: zoom, spin or slide returns a Motion, and
 * motionBlur turns it into a Reference that averages 52 reads. referenceCases() ties the type
 * numbers to these functions; no function keeps state between calls, so points can be computed in
 * any order.
 */
#include "transition_reference.h"

#include <algorithm>
#include <cmath>

#include "module/render/filters/transition/tyx_transition_table.h"

namespace transition_test {

namespace {

// Weights all four channels alike, alpha included. t is not clamped, so a value outside 0 to 1
// extrapolates.
Color mix(const Color& a, const Color& b, double t) {
  Color c{};
  for (int i = 0; i < 4; ++i) c[i] = a[i] * (1.0 - t) + b[i] * t;
  return c;
}

// The edges may be given in falling order, which turns the ramp round: smoothstep(0.6, 0.0, p) is
// 1 at p = 0 and 0 from p = 0.6 on. Equal edges would divide by zero.
double smoothstep(double e0, double e1, double x) {
  const double t = std::min(1.0, std::max(0.0, (x - e0) / (e1 - e0)));
  return t * t * (3.0 - 2.0 * t);
}

// At x == edge the result is 1, so a wipe already shows the after picture on its edge.
double step(double edge, double x) { return x < edge ? 0.0 : 1.0; }
double fract(double x) { return x - std::floor(x); }
// Mirrors 1..2 back onto 1..0, so 1.15 becomes 0.85. Negative values pass unchanged, which is why
// callers take std::abs where they can go below 0; above 2 the result is negative and
// Picture::input answers with transparent black.
double fold(double x) { return x > 1.0 ? 2.0 - x : x; }
Vec2 fold(Vec2 t) { return {fold(t.x), fold(t.y)}; }

Color before(const Scene& s, Vec2 at) { return s.before->input(at); }
Color after(const Scene& s, Vec2 at) { return s.after->input(at); }

// The after picture shows where edge(uv) <= progress. With edge = u and progress 0.25, that is the
// left quarter. Pixel centres lie strictly between 0 and 1, so progress 0 leaves the before
// picture whole.
Reference wipe(std::function<double(Vec2)> edge) {
  return [edge](const Scene& s, Vec2 uv) {
    return mix(before(s, uv), after(s, uv), step(edge(uv), s.progress));
  };
}

// fadecolor with colour phase 0.4.
Reference fadeThrough(double grey) {
  // Each picture is first mixed with the flat colour, then the two results are crossfaded by p. At
  // p = 0.5 both inner weights are about 0.07, so the flat colour makes up some 93 % of the
  // result.
  return [grey](const Scene& s, Vec2 uv) {
    const Color c{grey, grey, grey, 1.0};
    const double p = s.progress;
    return mix(mix(c, before(s, uv), smoothstep(0.6, 0.0, p)),
               mix(c, after(s, uv), smoothstep(0.4, 1.0, p)), p);
  };
}

Color fadeGrayscale(const Scene& s, Vec2 uv) {
  // The three weights add up to 1, so white stays white; alpha is set to 1 whatever the input has.
  const auto grey = [](const Color& c) {
    const double g = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    return Color{g, g, g, 1.0};
  };
  const Color fc = before(s, uv), tc = after(s, uv);
  const double p = s.progress;
  return mix(mix(grey(fc), fc, smoothstep(0.7, 0.0, p)), mix(grey(tc), tc, smoothstep(0.3, 1.0, p)),
             p);
}

Color windowSlice(const Scene& s, Vec2 uv) {
  // pr is the share of each of the 20 bands that still shows the before picture. It is 1
  // everywhere at progress 0 and 0 everywhere at progress 1, and it falls first at small u. Inside
  // a band the right-hand part, where fract(20u) >= pr, changes first.
  const double pr = smoothstep(-0.5, 0.0, uv.x - s.progress * 1.5);
  return mix(before(s, uv), after(s, uv), step(pr, fract(20.0 * uv.x)));
}

// Radial: the angle as published (v up), the pictures at (u, v).
Color radial(const Scene& s, Vec2 uv) {
  const double rx = uv.x * 2.0 - 1.0, ry = uv.y * 2.0 - 1.0;
  // An edge of 0 or less gives the after picture, 1 or more the before picture. At progress 0 the
  // edge is the angle plus 3.925, which drops to about 0.78 near angle -pi, so some of the after
  // picture is mixed in there from the start.
  const double edge = std::atan2(-ry, rx) - (s.progress - 0.5) * 3.14 * 2.5;
  return mix(after(s, uv), before(s, uv), smoothstep(0.0, 1.0, edge));
}

// directionalwipe towards (1, -1) as published, on (u, 1 - v).
Color directionalWipe(const Scene& s, Vec2 uv) {
  const double p = s.progress;
  const double along = 0.5 * uv.x - 0.5 * (1.0 - uv.y);
  // The first factor is 0 when p is 0 or less and holds the before picture there. In the second,
  // along runs from -0.5 at (0, 0) to 0.5 at (1, 1), so the change starts at (0, 0); at p = 1 the
  // argument is at most -0.5 and m is 1 everywhere.
  const double m = (1.0 - step(p, 0.0)) * (1.0 - smoothstep(-0.5, 0.0, along - (-0.5 + 1.5 * p)));
  return mix(before(s, uv), after(s, uv), m);
}

Color multiplyBlend(const Scene& s, Vec2 uv) {
  const Color a = before(s, uv), b = after(s, uv);
  Color blended{};
  for (int i = 0; i < 4; ++i) blended[i] = a[i] * b[i];
  const double p = s.progress;
  // Both branches meet in the product of the pictures at p = 0.5, so there is no jump where the
  // case changes.
  return p < 0.5 ? mix(a, blended, 2.0 * p) : mix(blended, b, 2.0 * p - 1.0);
}

// k = 1 leaves uv as it is; k = 0 sends every point to the centre, so smaller factors magnify the
// picture.
Vec2 zoomAbout(Vec2 uv, double k) { return {(uv.x - 0.5) * k + 0.5, (uv.y - 0.5) * k + 0.5}; }

// directionalwarp towards (-1, 1): the mask as published, the pictures at (u, v).
Color directionalWarp(const Scene& s, Vec2 uv) {
  const double along = -0.5 * uv.x + 0.5 * (1.0 - uv.y);
  const double m = 1.0 - smoothstep(-0.5, 0.0, along - (-0.5 + 1.5 * s.progress));
  // The factors run against each other: at m = 0 the before picture is read unscaled, at m = 1 the
  // after picture is. The one stretched to a single point always has weight 0.
  return mix(before(s, zoomAbout(uv, 1.0 - m)), after(s, zoomAbout(uv, m)), m);
}

Color crossWarp(const Scene& s, Vec2 uv) {
  // Larger u changes first. At progress 0 the argument is u - 1, never above 0, and at progress 1
  // it is u + 1, never below 1, so both ends show one picture unscaled.
  const double x = smoothstep(0.0, 1.0, 2.0 * s.progress + uv.x - 1.0);
  return mix(before(s, zoomAbout(uv, 1.0 - x)), after(s, zoomAbout(uv, x)), x);
}

Color rotatingZoomFlash(const Scene& s, Vec2 uv) {
  const double k = 0.03926990816987241548078304229099;
  const double p = s.progress;
  const double a = s.width / s.height;
  const bool first = p < 0.5;
  const double phase = first ? 2.0 * p : 2.0 * (p - 0.5);
  // The turn grows from 0 to about 0.236 rad before the cut, then restarts at -0.236 and returns
  // to 0, so the after picture ends upright. The scale likewise goes from 1 to 1.2 and back.
  const double offset = first ? 6.0 * k * phase : -6.0 * k * (1.0 - phase);
  const double scale = first ? 1.0 + 0.2 * phase : 1.2 - 0.2 * phase;
  // Multiplying by the aspect ratio gives x and y the same unit, so the rotation does not shear
  // the picture; the division by a below undoes it.
  const double qx = (uv.x - 0.5) / scale * a, qy = (uv.y - 0.5) / scale;
  const double angle = std::atan2(qy, qx) + offset, r = std::hypot(qx, qy);
  const Vec2 at{std::cos(angle) * r / a + 0.5, std::sin(angle) * r + 0.5};
  Color c = first ? before(s, at) : after(s, at);
  // The added light reaches 1 on both sides of p = 0.5, which hides the switch of pictures and the
  // jump in angle. Sums above 1 are left for toByte to clamp.
  for (double& v : c) v += first ? phase : 1.0 - phase;
  return c;
}

Color verticalPush(const Scene& s, Vec2 uv) {
  const double p = s.progress;
  if (uv.y > p) return before(s, {uv.x, uv.y - p});
  // With p = 0.25, v = 0.1 reads the after picture at 0.85, while v = 0.5 above reads the before
  // picture at 0.25. fract matters only at v == p, where the sum is 1 and becomes 0.
  return after(s, {uv.x, fract(1.0 - p + uv.y)});
}

// The shared frame of types 58 to 69: the moved pictures and a blur.
struct Motion {
  std::function<Vec2(const Scene&, Vec2)> beforeAt;
  std::function<Vec2(const Scene&, Vec2)> afterAt;
  std::function<Color(const Scene&, Vec2, const std::function<Color(Vec2)>&)> blur;
};

// m is captured by value because the Reference outlives this call. read captures by reference, so
// blur must not keep it after returning.
Reference motionBlur(Motion m) {
  return [m](const Scene& s, Vec2 uv) {
    const auto read = [&](Vec2 t) {
      return s.progress < 0.5 ? before(s, m.beforeAt(s, t)) : after(s, m.afterAt(s, t));
    };
    return m.blur(s, uv, read);
  };
}

// Runs from 0 towards 1 in each half of the progress: 0.75 gives 0.5. It is back at 0 at exactly
// 0.5 and 1, so at progress 1 a motion stands at its start position.
double phaseOf(const Scene& s) { return fract(2.0 * s.progress); }
// A triangle: 0 at both ends, 1 at progress 0.5, so the blur is strongest at the cut between the
// pictures.
double blurStrength(const Scene& s) { return 1.0 - std::abs(1.0 - 2.0 * s.progress); }

Color add(const Color& a, const Color& b, double w) {
  Color c{};
  for (int i = 0; i < 4; ++i) c[i] = a[i] + b[i] * w;
  return c;
}

Color scaleColor(const Color& a, double w) { return add({0, 0, 0, 0}, a, w); }

// The scale is base + slope * phase for each picture and must stay off 0, since at() divides by
// it. At scale 0.5, t = 1 gives 1.5 and folds to 0.5: the area around the shrunken picture is
// filled with its mirror image.
Motion zoom(double s1Base, double s1Slope, double s2Base, double s2Slope) {
  const auto at = [](Vec2 t, double s) {
    return fold(Vec2{std::abs((t.x - 0.5) / s + 0.5), std::abs((t.y - 0.5) / s + 0.5)});
  };
  Motion m;
  m.beforeAt = [=](const Scene& s, Vec2 t) { return at(t, s1Base + s1Slope * phaseOf(s)); };
  m.afterAt = [=](const Scene& s, Vec2 t) { return at(t, s2Base + s2Slope * phaseOf(s)); };
  m.blur = [](const Scene& s, Vec2 uv, const std::function<Color(Vec2)>& read) {
    Color sum{};
    for (int k = 0; k < 26; ++k) {
      // d grows to 0.25 at full strength, reading outwards and inwards along the ray from the
      // centre. At strength 0 all 52 reads hit the same point and the average is the plain
      // picture.
      const double d = 0.01 * k * blurStrength(s);
      sum = add(sum, read({0.5 + (uv.x - 0.5) * (1 + d), 0.5 + (uv.y - 0.5) * (1 + d)}), 1.0);
      sum = add(sum, read({0.5 + (uv.x - 0.5) * (1 - d), 0.5 + (uv.y - 0.5) * (1 - d)}), 1.0);
    }
    return scaleColor(sum, 1.0 / 52.0);
  };
  return m;
}

Motion spin(double sign) {
  const auto at = [sign](const Scene& s, Vec2 t) {
    // Uses the whole progress, not phaseOf: one full turn spans both halves, so the angle does not
    // jump at the cut and the after picture ends upright.
    const double theta = sign * 6.2831853071796 * s.progress;
    const double qx = (t.x - 0.5) * s.width, qy = (t.y - 0.5) * s.height;
    const double rx = std::cos(theta) * qx + std::sin(theta) * qy;
    const double ry = -std::sin(theta) * qx + std::cos(theta) * qy;
    return fold(Vec2{std::abs(rx / s.width + 0.5), std::abs(ry / s.height + 0.5)});
  };
  Motion m;
  m.beforeAt = at;
  m.afterAt = at;
  m.blur = [](const Scene& s, Vec2 uv, const std::function<Color(Vec2)>& read) {
    // Works in pixels so that the blur follows a circle on pictures that are not square, just as
    // the rotation in at() does.
    const double qx = (uv.x - 0.5) * s.width, qy = (uv.y - 0.5) * s.height;
    const double r = std::hypot(qx, qy), alpha = std::atan2(qy, qx);
    Color sum{};
    for (int k = 0; k < 26; ++k) {
      const double d = k * 0.04 * blurStrength(s) * 0.25;
      for (const double a : {alpha + d, alpha - d}) {
        sum = add(sum, read({0.5 + r * std::cos(a) / s.width, 0.5 + r * std::sin(a) / s.height}),
                  1.0);
      }
    }
    return scaleColor(sum, 1.0 / 52.0);
  };
  return m;
}

// A slide: before and after coordinates from (t, f); blur along (ax, ay)
// with the step limit of the axis.
Motion slide(std::function<Vec2(Vec2, double)> beforeAt, std::function<Vec2(Vec2, double)> afterAt,
             double ax, double ay) {
  Motion m;
  m.beforeAt = [beforeAt](const Scene& s, Vec2 t) { return beforeAt(t, phaseOf(s)); };
  m.afterAt = [afterAt](const Scene& s, Vec2 t) { return afterAt(t, phaseOf(s)); };
  m.blur = [ax, ay](const Scene& s, Vec2 uv, const std::function<Color(Vec2)>& read) {
    // The reach is 0.2 of the picture but at most 100 pixels: a width of 1000 gives 0.1, a width
    // of 16 keeps 0.2. A diagonal slide takes the smaller limit for both axes.
    double limit = 0.2;
    if (ax != 0.0) limit = std::min(limit, 100.0 / s.width);
    if (ay != 0.0) limit = std::min(limit, 100.0 / s.height);
    Color sum{};
    double total = 0.0;
    for (int k = 0; k < 26; ++k) {
      // Weights fall linearly from 1 at k = 0 to about 0 at k = 25, so the total comes to about
      // 26, and dividing by it keeps the brightness.
      const double d = limit * (0.04 * k) * blurStrength(s), w = 1.0 - 0.04 * k;
      sum = add(sum, read({uv.x - ax * d, uv.y - ay * d}), w);
      sum = add(sum, read({uv.x + ax * d, uv.y + ay * d}), w);
      total += 2.0 * w;
    }
    return scaleColor(sum, 1.0 / total);
  };
  return m;
}

}  // namespace

const std::vector<ReferenceCase>& referenceCases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<ReferenceCase> cases = {
      {0, windowSlice},
      {3, wipe([](Vec2 uv) { return uv.x; })},
      {4, wipe([](Vec2 uv) { return 1.0 - uv.x; })},
      {5, wipe([](Vec2 uv) { return uv.y; })},
      {6, wipe([](Vec2 uv) { return 1.0 - uv.y; })},
      {7, radial},
      {9, directionalWipe},
      {12, [](const Scene& s, Vec2 uv) { return mix(before(s, uv), after(s, uv), s.progress); }},
      {13, fadeThrough(0.0)},
      {14, rotatingZoomFlash},
      {15, fadeGrayscale},
      {16, multiplyBlend},
      {45, verticalPush},
      {47, directionalWarp},
      {55, crossWarp},
      {57, fadeThrough(1.0)},
      {58, motionBlur(zoom(1.0, -0.5, 1.2, -0.2))},
      {59, motionBlur(zoom(1.0, 1.0, 0.8, 0.2))},
      {60, motionBlur(spin(-1.0))},
      {61, motionBlur(spin(1.0))},
      {62, motionBlur(slide(
               [](Vec2 t, double f) {
                 // With f = 0.25, t = 0.9 reads 1.15, folded to 0.85. As f nears 1 this tends to
                 // the mirror image 1 - t.
                 return Vec2{fold(t.x + f), t.y};
               },
               [](Vec2 t, double f) {
                 // Starts at the mirror image 1 - t for f = 0, where the before picture stopped,
                 // and settles on t as f nears 1. The slides below pair their two functions in the
                 // same way on each axis they move.
                 return Vec2{std::abs(t.x + f - 1), t.y};
               },
               1, 0))},
      {63, motionBlur(slide(
               [](Vec2 t, double f) {
                 return Vec2{std::abs(t.x - f), t.y};
               },
               [](Vec2 t, double f) {
                 return Vec2{fold(t.x - f + 1), t.y};
               },
               1, 0))},
      {64, motionBlur(slide(
               [](Vec2 t, double f) {
                 return Vec2{t.x, std::abs(t.y - f)};
               },
               [](Vec2 t, double f) {
                 return Vec2{t.x, fold(t.y - f + 1)};
               },
               0, 1))},
      {65, motionBlur(slide(
               [](Vec2 t, double f) {
                 return Vec2{t.x, fold(t.y + f)};
               },
               [](Vec2 t, double f) {
                 return Vec2{t.x, std::abs(t.y + f - 1)};
               },
               0, 1))},
      {66, motionBlur(slide(
               [](Vec2 t, double f) {
                 return Vec2{fold(t.x + f), fold(t.y + f)};
               },
               [](Vec2 t, double f) {
                 return Vec2{std::abs(t.x + f - 1), std::abs(t.y + f - 1)};
               },
               1, 1))},
      {67, motionBlur(slide(
               [](Vec2 t, double f) {
                 return Vec2{fold(t.x + f), std::abs(t.y - f)};
               },
               [](Vec2 t, double f) {
                 return Vec2{std::abs(t.x + f - 1), fold(t.y - f + 1)};
               },
               1, 1))},
      {68, motionBlur(slide(
               [](Vec2 t, double f) {
                 return Vec2{std::abs(t.x - f), fold(t.y + f)};
               },
               [](Vec2 t, double f) {
                 return Vec2{fold(t.x - f + 1), std::abs(t.y + f - 1)};
               },
               1, 1))},
      {69, motionBlur(slide(
               [](Vec2 t, double f) {
                 return Vec2{std::abs(t.x - f), std::abs(t.y - f)};
               },
               [](Vec2 t, double f) {
                 return Vec2{fold(t.x - f + 1), fold(t.y - f + 1)};
               },
               1, 1))},
  };
  return cases;
}

// c.type indexes the snippet table directly, so it must be a valid type number. GoogleTest finds
// this overload through the namespace of ReferenceCase.
void PrintTo(const ReferenceCase& c, std::ostream* os) {
  *os << "type " << c.type << " (" << kTransitionSnippets[c.type].name << ")";
}

}  // namespace transition_test
