/*
 * Hides or uncovers a picture by pairing a fragment text with a progress value counted in frames.
 * Each constructor hands its text and uniform name to the base; prepareSteps then divides the
 * travel by the step count n, and writeFrame turns a frame number into progress and uploads it.
 * writeFrame changes no member, so a frame's result does not depend on which frame was written
 * before it. It does depend on the step sizes, so prepareSteps has to run first, with n above zero
 * because n is the divisor.
 */
#include "module/render/filters/motion/tyx_wipe_controllers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace ZrMotionFiliter {

namespace {

// Leaves tc bent by the camber and texColor sampled there; the lines pasted after it, and
// TYX_TAIL, rely on both names.
#define TYX_OPENING         \
  "  tc = calCamber(tc);\n" \
  "  vec4 texColor = getBaseCol(tc);\n"

// resultColor is set before calEdges runs and read after it, so these three lines keep their
// order.
#define TYX_TAIL                                 \
  "  resultColor = texColor;\n"                  \
  "  calEdges(tc, texColor, camber.x != 0.0);\n" \
  "  return calResCol(resultColor, outColor);\n"

// A hard wipe along `axis`; the entrance keeps the side `keepIn` of the edge.
std::string eraseFragment(const char* axis, bool countsUp) {
  // Each sign names the side that is discarded. With countsUp false the edge falls from 1 to 0: at
  // 0.25 the entrance drops coordinates below 0.25 and shows the rest, while the exit drops those
  // above it. The two modes are exact complements, which lets both share one course.
  const char* inCut = countsUp ? ">" : "<";
  const char* outCut = countsUp ? "<" : ">";
  // The literals are wrapped in std::string because axis is a plain pointer, and two pointers
  // cannot be added.
  return std::string(
             "// erase: a hard wipe\n"
             "uniform vec2 uvx;\n"
             "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n" TYX_OPENING "  float xdis = tc.") +
         axis + " - uvx.x;\n  if (uvx.y == 1.0) {\n    if (xdis " + inCut +
         " 0.0) discard;\n  } else if (xdis " + outCut +
         " 0.0) {\n    discard;\n  }\n" TYX_TAIL "}\n";
}

// Alpha climbs from 0 at the edge to full 0.25 away, so 0.1 inside gives 0.1 * 4 = 0.4. The edge
// therefore has to travel 0.25 past the picture, or the last rows would stay half faded.
const char kSoftEraseUpFragment[] =
    "// soft erase: a wipe along v with a band 0.25 wide\n"
    "uniform vec2 uvx;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n" TYX_OPENING
    "  float xdis = tc.y - uvx.x;\n"
    "  if (uvx.y == 1.0) {\n"
    "    if (xdis < 0.0) discard;\n"
    "    if (xdis < 0.25) texColor.a = xdis * 4.0 * texColor.a;\n"
    "  } else {\n"
    "    if (xdis > 0.0) discard;\n"
    "    if (xdis > -0.25) texColor.a = -xdis * 4.0 * texColor.a;\n"
    "  }\n" TYX_TAIL "}\n";

// uvx is half the width of the opening, so one comparison serves both directions and no entrance
// flag is needed. With uvx 0.25, the column at 0.7 lies 0.2 from the centre, xdis is -0.05 and
// alpha is scaled by 0.4.
const char kCurtainFragment[] =
    "// curtain: open from the centre line with a soft edge\n"
    "uniform float uvx;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n" TYX_OPENING
    "  float xdis = abs(tc.x - 0.5) - uvx;\n"
    "  if (xdis > 0.0) discard;\n"
    "  if (xdis > -0.125) texColor.a = abs(xdis) * 8.0 * texColor.a;\n" TYX_TAIL "}\n";

// The line is v = slope * u + offset, and ydis is how far it lies above the pixel in v. modeAOnIn
// decides whether the entrance or the exit discards the pixels with negative ydis; the other
// direction discards the positive ones.
std::string cornerFragment(bool modeAOnIn) {
  return std::string(
             "// corner: a diagonal wipe with a band a third wide\n"
             "uniform vec3 uvline;\n"
             "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n" TYX_OPENING
             "  float ydis = uvline.x * tc.x + uvline.y - tc.y;\n"
             "  if (uvline.z == ") +
         (modeAOnIn ? "1.0" : "0.0") +
         ") {\n"
         "    if (ydis < 0.0) discard;\n"
         "    if (ydis < 0.3333) texColor.a = ydis * 3.0 * texColor.a;\n"
         "  } else {\n"
         "    if (ydis > 0.0) discard;\n"
         "    if (ydis > -0.3333) texColor.a = -ydis * 3.0 * texColor.a;\n"
         "  }\n" TYX_TAIL "}\n";
}

// The column is clamped before the camber is applied, so the repeated edge bends with the picture.
// uvx must stay below 0.5, otherwise the two bands would cross; at 0 no column is moved.
const char kWrongPrintFragment[] =
    "// wrong print: the columns outside the middle band repeat its edges\n"
    "uniform float uvx;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  vec2 uv = tc;\n"
    "  if (tc.x < uvx) {\n"
    "    uv.x = uvx;\n"
    "  } else if (tc.x > 1.0 - uvx) {\n"
    "    uv.x = 1.0 - uvx;\n"
    "  }\n"
    "  uv = calCamber(uv);\n"
    "  vec4 texColor = getBaseCol(uv);\n"
    "  resultColor = texColor;\n"
    "  calEdges(uv, texColor, camber.x != 0.0);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// noise_sum is not defined in this body: Dissolve_Controller puts the noiseGlsl() text in front.
// Pixels left out get alpha 0 instead of a discard, so they still pass through calEdges.
const char kDissolveBody[] =
    "// dissolve: pixels whose noise lies above the progress are left out\n"
    "uniform vec2 par;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n" TYX_OPENING
    "  if (noise_sum(tc) > par.x) texColor.a = 0.0;\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, true);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// Bars of the MIT-licensed DoomScreenTransition (noise 0.3, frequency 0.2,
// no drip), the bar count from par.y.
const char kDissolveUpFragment[] =
    "// dissolve up: bars that slide into place with their own delays, fading\n"
    "// in over the quad's upper part\n"
    "uniform vec2 par;\n"
    "float barRand(int num) {\n"
    "  return fract(mod(float(num) * 67123.313, 12.0) * sin(float(num) * 10.3) * "
    "cos(float(num)));\n"
    "}\n"
    "float barWave(int num) {\n"
    "  float fn = float(num) * 0.2 * 0.1 * par.y;\n"
    "  return cos(fn * 0.5) * cos(fn * 0.13) * sin((fn + 10.0) * 0.3) / 2.0 + 0.5;\n"
    "}\n"
    "float barPos(int num) { return mix(barWave(num), barRand(num), 0.3); }\n"
    "vec4 barColor(vec2 uv) {\n"
    "  int bar = int(uv.x * par.y);\n"
    "  float r = barPos(bar);\n"
    "  float scale = 21.5 + r;\n"
    "  float phase = min(par.x * scale * 0.1 - r * 0.9 * 2.5, 0.0);\n"
    "  vec2 p = vec2(uv.x, uv.y + phase);\n"
    "  vec4 c = getBaseCol(p);\n"
    "  if (uv.y >= 2.0) {\n"
    "    c.a = 0.0;\n"
    "  } else if (uv.y > 1.0) {\n"
    "    c.a *= 2.0 - uv.y;\n"
    "  }\n"
    "  return c;\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = par.x < 1.0 ? barColor(tc) : getBaseCol(tc);\n"
    "  resultColor = texColor;\n"
    "  if (par.x >= 1.0) {\n"
    "    calEdges(tc, texColor, camber.x != 0.0);\n"
    "  } else if (onepixel.z == 1.0) {\n"
    "    calEdge(tc.x, onepixel.x, texColor);\n"
    "    calEdge(1.0 - tc.x, onepixel.x, texColor);\n"
    "  }\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// The MIT-licensed perlin transition (scale 5, smoothness 0.01, seed
// 12.9898) on the alpha, its noise stretched by the aspect in par.y.
const char kDisperseFragment[] =
    "// disperse: a shaken picture dissolving in noise\n"
    "uniform vec3 par;\n"
    "float perlinRandom(vec2 co) {\n"
    "  float sn = mod(dot(co, vec2(12.9898, 78.233)), 3.14);\n"
    "  return fract(sin(sn) * 43758.5453);\n"
    "}\n"
    "float perlinNoise(vec2 st) {\n"
    "  vec2 i = floor(st);\n"
    "  vec2 f = fract(st);\n"
    "  float a = perlinRandom(i);\n"
    "  float b = perlinRandom(i + vec2(1.0, 0.0));\n"
    "  float c = perlinRandom(i + vec2(0.0, 1.0));\n"
    "  float d = perlinRandom(i + vec2(1.0, 1.0));\n"
    "  vec2 u = smoothstep(0.0, 1.0, f);\n"
    "  return mix(a, b, u.x) + (c - a) * u.y * (1.0 - u.x) + (d - b) * u.x * u.y;\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n" TYX_OPENING
    "  if (par.x < 1.0) {\n"
    "    float ran = perlinNoise(tc) * 5.0;\n"
    "    float submul = sqrt(1.0 - par.x) * 0.03;\n"
    "    tc.x += submul * sin(par.x * 2.0 + tc.y * ran);\n"
    "    tc.y += submul * sin(par.x * 2.0 + tc.x / par.y * ran);\n"
    "    float n = perlinNoise(tc * vec2(5.0 / par.y, 5.0));\n"
    "    float pp = mix(-0.01, 1.01, par.x);\n"
    "    float q = smoothstep(pp - 0.01, pp + 0.01, n);\n"
    "    texColor = getBaseCol(tc);\n"
    "    texColor.a *= 1.0 - q;\n"
    "  }\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, true);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

#undef TYX_OPENING
#undef TYX_TAIL

// Diagonal wipe courses: entrance start and stop, exit start and stop.
constexpr double kCornerRange = 2.3333;

}  // namespace

// Wipe ------------------------------------------------------------------

Wipe_Controller::Wipe_Controller(int32_t motionType, bool isIn, std::string fragment,
                                 const char* uniform, const Course& course)
    : Shaded_Controller(motionType, isIn, std::move(fragment), uniform), m_course(course) {}

// The entrance's alpha is set once here because writeFrame does not touch the colours.
void Wipe_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)scale;
  // The step is stored without a sign; writeFrame picks the direction. A range of 1.25 over 50
  // steps gives 0.025.
  m_step = static_cast<float>(m_course.range / n);
  if (m_isIn) writeAlpha(colors, 1.0f);
}

// The direction comes from comparing the two ends, so a course may rise one way and fall the
// other. The curtain does: its entrance adds the step from 0 towards 0.625, its exit subtracts it
// from 0.625 towards 0.
void Wipe_Controller::writeFrame(const MotionFrame& f) {
  const float start = m_isIn ? m_course.start : m_course.exitStart;
  const double stop = m_isIn ? m_course.stop : m_course.exitStop;
  upload(advance(start, stop >= start ? m_step : -m_step, counted(f), stop));
}

// The shaders test the flag with == 1.0, so it has to be exactly 1 or 0.
void Wipe_Controller::upload(float x) { glUniform2f(m_uniformLocation, x, m_isIn ? 1.0f : 0.0f); }

// Entrance and exit use the same course; the swapped comparison in the fragment makes one reveal
// and the other hide.
Erase_Wipe_Controller::Erase_Wipe_Controller(int32_t motionType, bool isIn, const char* axis,
                                             bool countsUp)
    : Wipe_Controller(
          motionType, isIn, eraseFragment(axis, countsUp), "uvx",
          countsUp ? Course{0.0f, 1.0, 0.0f, 1.0, 1.0} : Course{1.0f, 0.0, 1.0f, 0.0, 1.0}) {}

// The entrance stops at -0.25, where even v = 0 is 0.25 past the edge and fully opaque. The exit
// starts at 1.25 for the same reason at v = 1. Both distances are 1.25, the range.
SoftEraseUp_Controller::SoftEraseUp_Controller(int32_t motionType, bool isIn)
    : Wipe_Controller(motionType, isIn, kSoftEraseUpFragment, "uvx",
                      Course{1.0f, -0.25, 1.25f, 0.0, 1.25}) {}

// 0.625 is the half width 0.5 plus the soft band of 0.125, so the outermost columns are opaque
// when fully open.
Curtain_Controller::Curtain_Controller(int32_t motionType, bool isIn)
    : Wipe_Controller(motionType, isIn, kCurtainFragment, "uvx",
                      Course{0.0f, 0.625, 0.625f, 0.0, 0.625}) {}

// The curtain's uniform is a single float; the base's two-component upload would be a GL error and
// leave it unchanged.
void Curtain_Controller::upload(float x) { glUniform1f(m_uniformLocation, x); }

Corner_Controller::Corner_Controller(int32_t motionType, bool isIn, float slope,
                                     const Course& course, bool modeAOnIn)
    : Wipe_Controller(motionType, isIn, cornerFragment(modeAOnIn), "uvline", course),
      m_slope(slope) {}

// The order must match how cornerFragment reads uvline: slope in x, offset in y, flag in z.
void Corner_Controller::upload(float x) {
  glUniform3f(m_uniformLocation, m_slope, x, m_isIn ? 1.0f : 0.0f);
}

// Here ydis is u - v + x, and u - v spans -1 to 1. At x = -1 no pixel is above zero, so nothing
// shows; at 1.3333 the smallest ydis is 0.3333, the end of the band, so the whole picture is
// opaque.
LowerLeft_Controller::LowerLeft_Controller(int32_t motionType, bool isIn)
    : Corner_Controller(motionType, isIn, 1.0f, Course{-1.0f, 1.3333, -1.3333f, 1.0, kCornerRange},
                        true) {}

// With slope -1, ydis is x - (u + v), and u + v spans 0 to 2. The entrance thus runs from 0 to 2
// plus the band, and the exit from minus the band to 2.
LowerRight_Controller::LowerRight_Controller(int32_t motionType, bool isIn)
    : Corner_Controller(motionType, isIn, -1.0f, Course{0.0f, 2.3333, -0.3333f, 2.0, kCornerRange},
                        true) {}

// The mirror of LowerRight: the offset falls and the entrance discards positive ydis. At x = 2 no
// ydis is negative, so nothing shows; at -0.3333 each pixel is at least a band width past the
// line.
UpperLeft_Controller::UpperLeft_Controller(int32_t motionType, bool isIn)
    : Corner_Controller(motionType, isIn, -1.0f, Course{2.0f, -0.3333, 2.3333f, 0.0, kCornerRange},
                        false) {}

// The mirror of LowerLeft, with the offset falling from 1 to -1.3333 on the entrance.
UpperRight_Controller::UpperRight_Controller(int32_t motionType, bool isIn)
    : Corner_Controller(motionType, isIn, 1.0f, Course{1.0f, -1.3333, 1.3333f, -1.0, kCornerRange},
                        false) {}

// No band is added to the course, since the noise is compared with the progress directly.
Dissolve_Controller::Dissolve_Controller(int32_t motionType, bool isIn)
    : Wipe_Controller(motionType, isIn, std::string(noiseGlsl()) + kDissolveBody, "par",
                      Course{0.0f, 1.0, 1.0f, 0.0, 1.0}) {}

// Both ends of the course are non-negative, as the root requires; progress 0.25 uploads (0.25,
// 0.5).
void Dissolve_Controller::upload(float x) { glUniform2f(m_uniformLocation, x, std::sqrt(x)); }

// WrongPrint ------------------------------------------------------------

WrongPrint_Controller::WrongPrint_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kWrongPrintFragment, "uvx") {}

// Alpha moves five times as fast as a full fade over n steps. With n = 50 the band shrinks by
// 0.0098 and alpha grows by 0.1 a step, reaching 1 after 10 steps.
void WrongPrint_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                         float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  m_step = m_range / static_cast<float>(n);
  m_alphaStep = static_cast<float>(5.0 / n);
}

// Frame 0 of an entrance is the narrowest strip at alpha 0; frame 0 of an exit is the untouched
// picture.
void WrongPrint_Controller::writeFrame(const MotionFrame& f) {
  float x = 0.0f;
  float alpha = 1.0f;
  if (m_isIn) {
    x = m_range;
    float a = 0.0f;
    for (int32_t i = 0; i < f.k; ++i) x -= m_step, a += m_alphaStep;
    // Repeated float subtraction, or more frames than n, can carry x below zero, so it is held at
    // 0.
    x = std::max(0.0f, x);
    alpha = std::min(1.0f, a);
  } else if (f.k > 0) {
    // Starting at 5 and capping at 1 holds the picture opaque until the last fifth. With n = 50,
    // 40 steps leave a at 1 and 45 steps leave 0.5.
    float a = 5.0f;
    const int32_t count = countFromDelay(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) a -= m_alphaStep, x += m_step;
    x = std::min(m_range, x);
    alpha = std::min(1.0f, std::max(0.0f, a));
  }
  writeAlpha(f.colors, alpha);
  glUniform1f(m_uniformLocation, x);
}

// DissolveUp ------------------------------------------------------------

DissolveUp_Controller::DissolveUp_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kDissolveUpFragment, "par", 1.0f) {}

// The speed starts at n * a and falls to zero after n steps. Each step covers the mean speed of
// its frame, so the sum is 2.4 - 1.2 = 1.2, exactly the way from -0.2 to 1.
void DissolveUp_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                         float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  // n is widened before squaring, so a large step count cannot overflow an int.
  m_deceleration = static_cast<float>(2.4 / (static_cast<double>(n) * n));
  m_startSpeed = static_cast<float>(n) * m_deceleration;
  m_alphaStep = static_cast<float>(4.0 / n);
  // The bar count is fixed here from the current scale and output width, so both must be set
  // beforehand. A scale of 0.5 at 1000 pixels gives 200 bars.
  m_bars = static_cast<float>(m_scale[0] * static_cast<float>(m_outputWidth) * 0.4);
}

void DissolveUp_Controller::writeFrame(const MotionFrame& f) {
  float p = m_isIn ? -0.2f : m_target;
  float alpha = m_isIn ? 0.0f : 1.0f;
  if (m_isIn && f.k > 0) {
    float v = m_startSpeed;
    for (int32_t i = 0; i < f.k; ++i) {
      alpha = std::min(1.0f, alpha + m_alphaStep);
      // With n = 20 the deceleration is 0.006 and the start speed 0.12, so the first step adds
      // 0.117.
      p = static_cast<float>(p + (v - 0.5 * m_deceleration));
      // Landing on exactly 1 matters: at par.x >= 1 the shader leaves the bars for the plain
      // picture and its normal edges.
      if (p >= m_target) {
        p = m_target;
        break;
      }
      v -= m_deceleration;
    }
  } else if (!m_isIn && f.k > 0) {
    float v = 0.0f;
    // Starting at 4 delays the visible fade to the last quarter of the steps.
    float a4 = 4.0f;
    const int32_t count = countFromDelay(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      a4 = std::max(0.0f, a4 - m_alphaStep);
      // The exit gains speed from zero, so half the acceleration is added where the entrance
      // subtracts it; n steps again cover 1.2.
      p = static_cast<float>(p - (v + 0.5 * m_deceleration));
      if (p <= -0.2) {
        p = -0.2f;
        break;
      }
      v += m_deceleration;
    }
    alpha = std::min(1.0f, a4);
  }
  writeAlpha(f.colors, alpha);
  glUniform2f(m_uniformLocation, p, m_bars);
}

// Disperse --------------------------------------------------------------

Disperse_Controller::Disperse_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kDisperseFragment, "par", 0.1f, 0.0f, true) {}

// writeFrame does not write scale, so the 1.2 set here has to serve the whole motion.
void Disperse_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel;
  m_step = m_target / static_cast<float>(n);
  scale[0] = 1.2f;
  m_alphaStep = static_cast<float>(2.0 / n);
  if (m_isIn) writeAlpha(colors, 1.0f);
}

// Alpha takes half as many steps as the progress. With n = 40, frame 10 of an entrance has
// progress 0.25 and alpha 0.5; an exit after 30 counted steps stands at the same pair.
void Disperse_Controller::writeFrame(const MotionFrame& f) {
  float p = m_target;
  float alpha = 1.0f;
  if (m_isIn) {
    p = 0.0f, alpha = 0.0f;
    for (int32_t i = 0; i < f.k; ++i) {
      p += m_step;
      alpha = std::min(1.0f, alpha + m_alphaStep);
      if (p >= m_target) {
        // The shader skips shaking and noise only at par.x >= 1, so the finished entrance is
        // pinned to exactly 1.
        p = m_target;
        break;
      }
    }
  } else if (f.k > 0) {
    float a2 = 2.0f;
    const int32_t count = countFromDelay(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      a2 = std::max(0.0f, a2 - m_alphaStep);
      p -= m_step;
      if (p <= 0.0f) {
        p = 0.0f;
        break;
      }
    }
    alpha = std::min(1.0f, a2);
  }
  writeAlpha(f.colors, alpha);
  // The shader divides by the second component to scale the noise, so the aspect must not be zero.
  glUniform3f(m_uniformLocation, p, m_camberAspect, m_isIn ? 1.0f : 0.0f);
}

}  // namespace ZrMotionFiliter
