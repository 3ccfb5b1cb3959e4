/*
 * Computes entrance and exit motions for a layer and feeds them to shader snippets. For the shaded
 * motions, prepareSteps() must run first to turn the length n in frames into per-frame steps;
 * writeFrame() then works out one frame's state and uploads it. The blur, dissolve, spring and
 * pendulum states are replayed from the beginning for the requested frame, so frames may come in
 * any order at the price of a loop. The colour split instead keeps a random plan and looks frames
 * up in it. The soft erases only supply settings.
 */
#include "module/render/filters/motion/tyx_corner_controllers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "module/render/filters/tyx_gl_objects.h"

namespace ZrMotionFiliter {

namespace {

// Expands to plain string literals, so it must stand next to other literals to join them.
// resultColor is filled before calEdges() runs and read after it; keep that order.
#define TYX_TAIL                                 \
  "  resultColor = texColor;\n"                  \
  "  calEdges(tc, texColor, camber.x != 0.0);\n" \
  "  return calResCol(resultColor, outColor);\n"

// A soft erase along `axis`; the entrance keeps the side below the edge
// when `keepsBelow`, the exit the other side.
std::string softEraseFragment(const char* axis, bool keepsBelow) {
  // xdis is the distance past the edge. This text drops what lies beyond it and fades the last
  // 0.25 before it: at -0.1 alpha is multiplied by 0.4, and below -0.25 it is left alone.
  const char* below =
      "    if (xdis > 0.0) discard;\n"
      "    if (xdis > -0.25) texColor.a = -xdis * 4.0 * texColor.a;\n";
  const char* above =
      "    if (xdis < 0.0) discard;\n"
      "    if (xdis < 0.25) texColor.a = xdis * 4.0 * texColor.a;\n";
  // Both branches are in the text and uvx.y picks one at run time; keepsBelow only decides which
  // goes first.
  return std::string(
             "// soft erase: a wipe with a band 0.25 wide\n"
             "uniform vec2 uvx;\n"
             "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
             "  vec4 texColor = getBaseCol(calCamber(tc));\n"
             "  float xdis = tc.") +
         axis + " - uvx.x;\n  if (uvx.y == 1.0) {\n" + (keepsBelow ? below : above) +
         "  } else {\n" + (keepsBelow ? above : below) + "  }\n" TYX_TAIL "}\n";
}

// The soft outer pixels along u only.
const char kEdgesX[] =
    "void calEdgesX(vec2 tc, vec4 texColor, bool force) {\n"
    "  if (onepixel.z == 1.0 || force) {\n"
    "    calEdge(tc.x, onepixel.x, texColor);\n"
    "    calEdge(1.0 - tc.x, onepixel.x, texColor);\n"
    "  }\n"
    "}\n";

// The soft outer pixels along v only.
const char kEdgesY[] =
    "void calEdgeY(vec2 tc, vec4 texColor, bool force) {\n"
    "  if (onepixel.z == 1.0 || force) {\n"
    "    calEdge(tc.y, onepixel.y, texColor);\n"
    "    calEdge(1.0 - tc.y, onepixel.y, texColor);\n"
    "  }\n"
    "}\n";

// 41 taps along v, weighted 20 - |r|; transparent taps count too.
const char kVerticalBlur[] =
    "uniform vec2 shadowPar;\n"
    "vec4 getBlur(vec2 uv) {\n"
    "  vec4 sum = vec4(0.0);\n"
    "  float total = 0.0;\n"
    "  for (int i = -20; i <= 20; ++i) {\n"
    "    float r = float(i);\n"
    "    float w = 20.0 - abs(r);\n"
    "    sum += w * getBaseCol2(vec2(uv.x, uv.y + shadowPar.y * shadowPar.x * r));\n"
    "    total += w;\n"
    "  }\n"
    "  return sum / total;\n"
    "}\n";

// The colour is divided by the averaged alpha, which treats the samples as premultiplied; alpha 0
// is left out. While a blur is on, only the left and right edges are softened, since the blur
// already spreads the picture along v. The text is built once, on the first call.
const std::string& blurVerticalFragment() {
  static const std::string text = std::string("// vertical blur: blurred along v, fading\n") +
                                  kEdgesX + kVerticalBlur +
                                  "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
                                  "  tc = calCamber(tc);\n"
                                  "  vec4 texColor = getBlur(tc);\n"
                                  "  if (texColor.a != 0.0) texColor.rgb /= texColor.a;\n"
                                  "  resultColor = texColor;\n"
                                  "  if (shadowPar.x == 0.0) {\n"
                                  "    calEdges(tc, texColor, camber.x != 0.0);\n"
                                  "  } else {\n"
                                  "    calEdgesX(tc, texColor, false);\n"
                                  "  }\n"
                                  "  return calResCol(resultColor, outColor);\n"
                                  "}\n";
  return text;
}

// Differs from the plain vertical blur in two ways: without blur a single sample is taken instead
// of 41, and the edges are softened by force, because a swung picture has slanting edges.
const std::string& springFragment() {
  static const std::string text = std::string("// corner spring: swung, blurred along v\n") +
                                  kEdgesX + kVerticalBlur +
                                  "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
                                  "  tc = calCamber(tc);\n"
                                  "  vec4 texColor = getBaseCol2(tc);\n"
                                  "  if (shadowPar.x != 0.0) texColor = getBlur(tc);\n"
                                  "  if (texColor.a != 0.0) texColor.rgb /= texColor.a;\n"
                                  "  resultColor = texColor;\n"
                                  "  if (shadowPar.x == 0.0) {\n"
                                  "    calEdges(tc, texColor, true);\n"
                                  "  } else {\n"
                                  "    calEdgesX(tc, texColor, true);\n"
                                  "  }\n"
                                  "  return calResCol(resultColor, outColor);\n"
                                  "}\n";
  return text;
}

// The order matters: scale, turn by the layer's own angle (inmatrix.w), shift so that the pivot
// lies at the origin, then swing by inmatrix.z. Shifting after the swing would turn the picture
// about its own centre instead.
const char kSpringVertex[] =
    "// corner spring: scaled, placed, swung about the pivot\n"
    "uniform mat4 mp_Matrix;\n"
    "uniform vec4 inmatrix;\n"
    "uniform vec2 tranmatrix;\n"
    "vec2 turnBy(vec2 p, float a) {\n"
    "  return vec2(cos(a) * p.x - sin(a) * p.y, sin(a) * p.x + cos(a) * p.y);\n"
    "}\n"
    "void FUNCNAME(vec3 v3Position, vec2 inUV) {\n"
    "  vec3 position = vec3(inmatrix.x * v3Position.x, inmatrix.y * v3Position.y,"
    " v3Position.z);\n"
    "  if (inmatrix.w != 0.0) position.xy = turnBy(position.xy, inmatrix.w);\n"
    "  position.xy += tranmatrix;\n"
    "  if (inmatrix.z != 0.0) position.xy = turnBy(position.xy, inmatrix.z);\n"
    "  gl_Position = mp_Matrix * vec4(position, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "}\n";

// Staggered bars: each bar's offset mixes a smooth wave and a random value
// (noise 0.3, frequency 0.2).
const char kDissolveDownFragment[] =
    "// downward dissolve: bars drop at staggered speeds\n"
    "uniform vec2 par;\n"
    "float rand(int num) {\n"
    "  float n = float(num);\n"
    "  return fract(mod(n * 67123.313, 12.0) * sin(n * 10.3) * cos(n));\n"
    "}\n"
    "float wave(int num) {\n"
    "  float fn = float(num) * 0.2 * 0.1 * par.y;\n"
    "  return cos(fn * 0.5) * cos(fn * 0.13) * sin((fn + 10.0) * 0.3) / 2.0 + 0.5;\n"
    "}\n"
    "float pos(int num) { return mix(wave(num), rand(num), 0.3); }\n"
    "vec4 transition(vec2 uv) {\n"
    "  int bar = int(uv.x * par.y);\n"
    "  float r = pos(bar);\n"
    "  float phase = max(0.0, par.x * (21.5 + r) * 0.1 - r * 0.9 * 2.5);\n"
    "  if (uv.y + phase < 1.0) {\n"
    "    vec4 c = getBaseCol(vec2(uv.x, uv.y + phase));\n"
    "    if (uv.y <= -1.0) {\n"
    "      c.a = 0.0;\n"
    "    } else if (uv.y < 0.0) {\n"
    "      c.a *= uv.y + 1.0;\n"
    "    }\n"
    "    return c;\n"
    "  }\n"
    "  return vec4(0.0);\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  if (par.x > 0.0) texColor = transition(tc);\n"
    "  resultColor = texColor;\n"
    "  if (par.x <= 0.0) {\n"
    "    calEdges(tc, texColor, camber.x != 0.0);\n"
    "  } else {\n"
    "    calEdgesX(tc, texColor, false);\n"
    "  }\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// Each copy carries a third of the alpha, so three copies at rest add up to about 1. Past an
// offset of 1 a copy fades, with 0.1667 left at 1.5 and nothing at 2, which is why the second and
// third are skipped from there. Colours are averaged with alpha as the weight.
const char kOverlapFragment[] =
    "// rightward echo: three faded copies offset in u\n"
    "uniform vec3 uvpar;\n"
    "vec4 copyAt(vec2 uv, float x) {\n"
    "  vec4 c = getBaseCol(vec2(uv.x + x, uv.y));\n"
    "  c.a *= 0.3333;\n"
    "  if (abs(x) > 1.0) c.a *= 2.0 - abs(x);\n"
    "  return c;\n"
    "}\n"
    "vec4 getColor(vec2 uv) {\n"
    "  vec4 c1 = copyAt(uv, uvpar.x);\n"
    "  vec4 c2 = abs(uvpar.y) < 2.0 ? copyAt(uv, uvpar.y) : vec4(0.0);\n"
    "  vec4 c3 = abs(uvpar.z) < 2.0 ? copyAt(uv, uvpar.z) : vec4(0.0);\n"
    "  float a = c1.a + c2.a + c3.a;\n"
    "  vec3 rgb = c1.rgb * c1.a + c2.rgb * c2.a + c3.rgb * c3.a;\n"
    "  if (a != 0.0) rgb /= a;\n"
    "  return vec4(rgb, a);\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getColor(tc);\n"
    "  resultColor = texColor;\n"
    "  if (uvpar.z == 0.0) {\n"
    "    calEdges(tc, texColor, camber.x != 0.0);\n"
    "  } else {\n"
    "    calEdgeY(tc, texColor, camber.x != 0.0);\n"
    "  }\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

const char kPendulumVertex[] =
    "// pendulum and wipers: turned about (0, -inscale.z)\n"
    "uniform mat4 mp_Matrix;\n"
    "uniform float inangle;\n"
    "uniform vec3 inscale;\n"
    "void FUNCNAME(vec3 v3Position, vec2 inUV) {\n"
    "  vec3 position = vec3(inscale.x * v3Position.x, inscale.y * v3Position.y, v3Position.z);\n"
    "  position.y += inscale.z;\n"
    "  float c = cos(inangle);\n"
    "  float s = sin(inangle);\n"
    "  position.xy = vec2(c * position.x - s * position.y, s * position.x + c * position.y);\n"
    "  position.y -= inscale.z;\n"
    "  gl_Position = mp_Matrix * vec4(position, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "}\n";

const char kPendulumFragment[] =
    "// pendulum and wipers: the picture as it is\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, true);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// par holds kind, shift, variant and layout, and kind 0 leaves the picture whole. Variants below 5
// split the picture into bands along v: layout 1 shifts one of two bands, picked by the sign of
// ran.x, while layouts 2 and 3 scale the shift for each of three or four bands. A random value of
// -0.5 halves a band's shift and 0.4 makes it 1.4 times as large.
const char kColourAberrationFragment[] =
    "// colour split: channels taken from a copy shifted in u\n"
    "uniform vec4 par;\n"
    "uniform vec4 ran;\n"
    "vec4 getBlur(vec2 tc, vec4 left, float x, float kind) {\n"
    "  vec4 right = getBaseCol(vec2(tc.x - x, tc.y));\n"
    "  float a = clamp(max(left.a, right.a), 0.0, 1.0);\n"
    "  vec4 c = vec4(0.0);\n"
    "  if (kind == 1.0) {\n"
    "    c = vec4(left.r, right.g, right.b, a);\n"
    "  } else if (kind == 2.0) {\n"
    "    c = vec4(left.r, right.g, left.b, a);\n"
    "  } else if (kind == 3.0) {\n"
    "    c = vec4(right.r, right.g, left.b, a);\n"
    "  }\n"
    "  return max(c, vec4(0.0));\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  if (par.x != 0.0) {\n"
    "    if (par.z < 5.0) {\n"
    "      float shift = par.y;\n"
    "      if (par.w == 1.0) {\n"
    "        bool keep = tc.y < 0.48 ? ran.x >= 0.0 : ran.x < 0.0;\n"
    "        if (!keep) shift = 0.0;\n"
    "      } else if (par.w == 2.0) {\n"
    "        float f = tc.y < 0.29 ? ran.x : (tc.y > 0.68 ? ran.y : ran.z);\n"
    "        shift += f * shift;\n"
    "      } else if (par.w == 3.0) {\n"
    "        float f = tc.y < 0.22 ? ran.x : (tc.y < 0.5 ? ran.y : (tc.y < 0.78 ? ran.z : "
    "ran.w));\n"
    "        shift += f * shift;\n"
    "      }\n"
    "      texColor = getBlur(tc, texColor, shift, par.x);\n"
    "    } else {\n"
    "      texColor = getBlur(tc, texColor, par.y, par.x);\n"
    "    }\n"
    "  }\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, true);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

#undef TYX_TAIL

constexpr double kPi = 3.1415926;
// 72 degrees in radians, the starting swing of the corner springs.
constexpr float kSpringAngle = 1.2566371f;

// 1 / x, or 0 where x is 0 (an output or layer of no size).
double inverse(double x) { return x != 0.0 ? 1.0 / x : 0.0; }

// The cast keeps the low 32 bits, which wrap about every 71.6 minutes; that is enough for a random
// seed but not for measuring time.
uint32_t microsecondsNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

// Soft erases -----------------------------------------------------------

SoftEraseDown_Controller::SoftEraseDown_Controller(int32_t motionType, bool isIn)
    : Wipe_Controller(motionType, isIn, softEraseFragment("y", true), "uvx",
                      Course{0.0f, 1.25, -0.25f, 1.0, 1.25}) {}

// An edge at 1.25 shows the whole picture when the lower side is kept, since even position 1 lies
// the full 0.25 band below it. An edge at -0.25 does the same for the upper side. The run is
// therefore 1.25 long, the picture plus the band.
SoftEraseRight_Controller::SoftEraseRight_Controller(int32_t motionType, bool isIn)
    : Wipe_Controller(motionType, isIn, softEraseFragment("x", true), "uvx",
                      Course{0.0f, 1.25, -0.25f, 1.0, 1.25}) {}

// The rightward course mirrored by 1 - x, with the kept sides swapped: 0 becomes 1, 1.25 becomes
// -0.25, and the length stays 1.25.
SoftEraseLeft_Controller::SoftEraseLeft_Controller(int32_t motionType, bool isIn)
    : Wipe_Controller(motionType, isIn, softEraseFragment("x", false), "uvx",
                      Course{1.0f, -0.25, 1.25f, 0.0, 1.25}) {}

// BlurVertical ----------------------------------------------------------

BlurVertical_Controller::BlurVertical_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, blurVerticalFragment(), "shadowPar", 0.1f) {}

void BlurVertical_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                           float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  // Expects n of at least 1, as it divides. The blur change is spread over all n frames, while the
  // fade needs only half of them.
  m_blurStep = m_totalBlur / static_cast<float>(n);
  m_fadeStep = static_cast<float>(2.0 / n);
  const float w = static_cast<float>(m_outputWidth);
  const float h = static_cast<float>(m_outputHeight);
  const float shape = w != 0.0f ? h / w : 0.0f;
  // At 1920 by 1080 with scale 1 this is 1 / 607.5. A missing size gives 0, and then every blur
  // tap reads the same row.
  m_pixelStep = static_cast<float>(inverse(shape * m_scale[1] * h));
}

void BlurVertical_Controller::state(int32_t k, int32_t delayFrames, float* blur,
                                    float* alpha) const {
  float b = 0.0f;
  float a = 0.0f;
  if (m_isIn) {
    // Starts at full blur and invisible. With n 10, five frames bring alpha to 1 while half the
    // blur remains.
    b = m_totalBlur;
    for (int32_t i = 0; i < k; ++i) {
      b -= m_blurStep;
      if (b <= 0.0f) {
        b = 0.0f;
        break;
      }
      a = std::min(1.0f, a + m_fadeStep);
    }
  } else if (k <= 0) {
    a = 1.0f;
  } else {
    // Counted from 2 and capped at 1 afterwards, so the exit stays opaque for its first half: with
    // n 10 the fade is 1 after five frames and 0.6 after seven.
    float fade = 2.0f;
    for (int32_t j = std::max(0, delayFrames); j < k; ++j) {
      b += m_blurStep;
      if (b >= m_totalBlur) {
        b = m_totalBlur;
        break;
      }
      fade = std::max(0.0f, fade - m_fadeStep);
    }
    a = std::min(fade, 1.0f);
  }
  *blur = b;
  *alpha = a;
}

void BlurVertical_Controller::writeFrame(const MotionFrame& f) {
  float blur = 0.0f;
  float alpha = 0.0f;
  state(f.k, f.delayFrames, &blur, &alpha);
  writeAlpha(f.colors, alpha);
  glUniform2f(m_uniformLocation, blur, m_pixelStep);
}

// DissolveDown ----------------------------------------------------------

DissolveDown_Controller::DissolveDown_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, std::string(kEdgesX) + kDissolveDownFragment, "par",
                        1.0f) {}

void DissolveDown_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                           float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  const double steps = n;
  // Constant deceleration chosen so that the speed reaches 0 just as the distance is covered:
  // travel 1 in 10 frames gives 0.02 and a starting speed of 0.2, and 0.2 * 10 - 0.02 * 100 / 2 =
  // 1.
  m_deceleration = static_cast<float>(2.0 * m_travel / (steps * steps));
  m_startVelocity = static_cast<float>(n) * m_deceleration;
  m_fadeStep = static_cast<float>(4.0 / n);
  // 0.4 bars per pixel of layer width: 1000 pixels give 400 bars, each 2.5 pixels wide.
  m_barCount = static_cast<float>(m_scale[0] * static_cast<float>(m_outputWidth) * 0.4);
}

void DissolveDown_Controller::state(int32_t k, int32_t delayFrames, float* p, float* alpha) const {
  const double a = m_deceleration;
  if (m_isIn) {
    float x = m_travel;
    float fade = 0.0f;
    float v = m_startVelocity;
    for (int32_t i = 0; i < k; ++i) {
      fade += m_fadeStep;
      // Half the deceleration is left out of the speed because it falls evenly during the frame.
      // With travel 1 and n 10, x goes 1, 0.81, 0.64.
      x = static_cast<float>(x - (v - 0.5 * a));
      if (x <= 0.0f) {
        x = 0.0f;
        break;
      }
      v -= m_deceleration;
      // Once the speed is spent, x is set to 0, which removes what rounding has left.
      if (v <= 0.0f) {
        x = 0.0f;
        break;
      }
    }
    *p = x;
    *alpha = std::min(fade, 1.0f);
    return;
  }
  if (k < 1) {
    *p = 0.0f;
    *alpha = 1.0f;
    return;
  }
  float x = 0.0f;
  float t = 0.0f;
  // Falls by 4 / n each frame and is capped at 1 in the result, so only the last quarter fades:
  // with n 8 it is 1 after six frames and 0.5 after seven.
  float fade = 4.0f;
  for (int32_t j = std::max(0, delayFrames); j < k; ++j) {
    fade -= m_fadeStep;
    // The exit gains speed from rest, so half of the frames cover only a quarter of the travel.
    x = static_cast<float>(x + (t + 0.5 * a));
    if (x >= m_travel) {
      x = m_travel;
      break;
    }
    t += m_deceleration;
  }
  *p = x;
  *alpha = fade <= 0.0f ? 0.0f : std::min(fade, 1.0f);
}

void DissolveDown_Controller::writeFrame(const MotionFrame& f) {
  float p = 0.0f;
  float alpha = 0.0f;
  state(f.k, f.delayFrames, &p, &alpha);
  writeAlpha(f.colors, alpha);
  glUniform2f(m_uniformLocation, p, m_barCount);
}

// Corner springs --------------------------------------------------------

CornerSpring_Controller::CornerSpring_Controller(int32_t motionType, bool isIn, float pivotFactor,
                                                 float theta0)
    : Shaded_Controller(motionType, isIn, springFragment(), "shadowPar", 0.0f, 0.0f, false,
                        kSpringVertex),
      m_pivotFactor(pivotFactor),
      m_theta0(theta0) {
  m_matrixMode = 2;
}

void CornerSpring_Controller::InitUniforms(GLuint program) {
  Shaded_Controller::InitUniforms(program);
  m_inmatrixLocation = TYXGLObjects::uniformLocation(program, "inmatrix");
  m_tranmatrixLocation = TYXGLObjects::uniformLocation(program, "tranmatrix");
}

void CornerSpring_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                           float* scale) {
  (void)speedLevel, (void)colors, (void)scale;
  // Spreads about 100 simulation steps over the motion whatever its length: n 25 gives 4 for each
  // frame.
  m_subSteps = static_cast<float>(100.0 / n);
  m_ratio = outputAspect();
  m_radians = static_cast<float>(m_rotation * kPi / 180.0);
  m_blurStep = m_startBlur / static_cast<float>(n);
  m_fadeStep = static_cast<float>(5.0 / n);
  m_yScale = m_scale[1] * m_ratio;
  m_pixelStep = static_cast<float>(inverse(static_cast<float>(m_outputHeight) * m_yScale));
  const float reach = m_pivotFactor * m_scale[0];
  // The pivot lies on the layer's own horizontal axis and turns with it: factor -3 and scale 0.5
  // without rotation put it at (-1.5, 0).
  m_translate[0] = std::cos(m_radians) * reach;
  // A ratio of 0 (no output height) would divide by zero.
  m_translate[1] = m_ratio != 0.0f ? std::sin(m_radians) * reach / m_ratio : 0.0f;
}

// Runs a damped spring for the given number of frames. Blur and alpha move once per frame and not
// per sub-step, so their pace does not depend on how finely the swing is cut.
CornerSpring_Controller::Swing CornerSpring_Controller::simulate(int32_t frames) const {
  // A negative start crosses 0 upward first.
  const bool fromBelow = m_theta0 < 0.0f;
  // Rounded up and at least 1, so motions longer than 100 frames still move: n 30 gives 3.33 and
  // so 4 sub-steps.
  const int32_t subSteps = std::max(1, static_cast<int32_t>(std::ceil(m_subSteps)));
  float theta = m_theta0;
  float v = 0.0f;
  float k = m_stiffness;
  float damping = 1.0f;
  int phase = 0;
  float blur = m_startBlur;
  float alpha = 0.0f;
  for (int32_t frame = 0; frame < frames; ++frame) {
    for (int32_t s = 0; s < subSteps; ++s) {
      const float a = -k * theta;
      theta = static_cast<float>(theta + (a * 0.5 + v));
      // The first pass through 0 makes the spring ten times stiffer and begins the damping; the
      // pass back strengthens the damping again. The picture thus falls in freely and then settles
      // in short, quick swings.
      if (phase == 0 && (fromBelow ? theta >= 0.0f : theta <= 0.0f)) {
        k *= 10.0f;
        damping = 0.95f;
        phase = 1;
      } else if (phase == 1 && (fromBelow ? theta <= 0.0f : theta >= 0.0f)) {
        damping = 0.87f;
        phase = 2;
      }
      // Runs after the phase change, so new damping counts at once, while the new stiffness waits
      // for the next sub-step.
      v = (v + a) * damping;
    }
    blur -= m_blurStep;
    alpha += m_fadeStep;
  }
  return Swing{theta, std::max(blur, 0.0f), std::min(alpha, 1.0f)};
}

// The exit is the entrance played backwards, which is why it needs the number of frames left.
CornerSpring_Controller::Swing CornerSpring_Controller::state(int32_t k, int32_t durationFrames,
                                                              int32_t delayFrames) const {
  const Swing rest{0.0f, 0.0f, 1.0f};
  const Swing start{m_theta0, m_startBlur, 0.0f};
  if (m_isIn) {
    // Holds from about frame n on, as n 25 gives 25 * 4 = 100. Returning the rest pose drops the
    // small swing the simulation may still have.
    if (static_cast<float>(k) * m_subSteps >= 100.0f) return rest;
    if (k <= 0) return start;
    return simulate(k);
  }
  // Widened first so that the subtraction cannot overflow.
  const int64_t r = static_cast<int64_t>(k) - delayFrames;
  if (r < 0) return rest;
  // With 25 frames, a delay of 5 and k 15, 15 frames remain, so the exit shows the pose of
  // entrance frame 15.
  const int64_t remaining = static_cast<int64_t>(durationFrames) - r;
  if (remaining <= 0) return start;
  return simulate(static_cast<int32_t>(remaining));
}

void CornerSpring_Controller::writeFrame(const MotionFrame& f) {
  writeValue(&f.translate[0], m_translate[0], f.changed);
  writeValue(&f.translate[1], m_translate[1], f.changed);
  const Swing s = state(f.k, f.durationFrames, f.delayFrames);
  writeAlpha(f.colors, s.alpha);
  const float height = static_cast<float>((1.0 + 2.0 * m_coordExtend) * m_yScale);
  glUniform4f(m_inmatrixLocation, m_scale[0], height, s.theta, m_radians);
  // The opposite of the translation written above, so that the pivot sits at the origin for the
  // swing. Multiplying by the ratio undoes the division in prepareSteps().
  glUniform2f(m_tranmatrixLocation, -m_translate[0], -m_translate[1] * m_ratio);
  glUniform2f(m_uniformLocation, s.blur, m_pixelStep);
}

// The sign of the factor picks the side of the pivot, and the sign of the angle the direction of
// the swing. A pivot on the other side needs the other angle sign to start from the same height.
LeftUpSpring_Controller::LeftUpSpring_Controller(int32_t motionType, bool isIn)
    : CornerSpring_Controller(motionType, isIn, -3.0f, -kSpringAngle) {}

RightUpSpring_Controller::RightUpSpring_Controller(int32_t motionType, bool isIn)
    : CornerSpring_Controller(motionType, isIn, 3.0f, kSpringAngle) {}

LeftDownSpring_Controller::LeftDownSpring_Controller(int32_t motionType, bool isIn)
    : CornerSpring_Controller(motionType, isIn, -3.0f, kSpringAngle) {}

RightDownSpring_Controller::RightDownSpring_Controller(int32_t motionType, bool isIn)
    : CornerSpring_Controller(motionType, isIn, 3.0f, -kSpringAngle) {}

// RightOverlap ----------------------------------------------------------

RightOverlap_Controller::RightOverlap_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, std::string(kEdgesY) + kOverlapFragment, "uvpar", 2.0f,
                        0.0f, true) {}

void RightOverlap_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                           float* scale) {
  (void)speedLevel;
  // Each glide lasts half the motion and covers 2 picture widths: n 20 gives h 10, deceleration
  // 0.04 and speed 0.4, and 0.4 * 10 - 0.04 * 100 / 2 = 2. With starts a quarter apart, the third
  // copy ends at frame 20.
  const double h = n * 0.5;
  m_acceleration = static_cast<float>(4.0 / (h * h));
  m_startVelocity = static_cast<float>(m_acceleration * h);
  m_copyDelay = static_cast<float>(n * 0.25);
  // Room for offsets of up to 2 on either side of the picture: 2 + 1 + 2.
  scale[0] = 5.0f;
  writeAlpha(colors, 1.0f);
}

void RightOverlap_Controller::offsets(int32_t k, int32_t delayFrames, float x[3]) const {
  glideCopies(m_startVelocity, m_acceleration, m_copyDelay, k, delayFrames, x);
  // Mirrored from 0, so that a copy at rest stays +0.
  for (int copy = 0; copy < 3; ++copy) x[copy] = 0.0f - x[copy];
}

void RightOverlap_Controller::writeFrame(const MotionFrame& f) {
  float x[3] = {0.0f, 0.0f, 0.0f};
  offsets(f.k, f.delayFrames, x);
  glUniform3f(m_uniformLocation, x[0], x[1], x[2]);
}

// Pendulum_Wipers -------------------------------------------------------

Pendulum_Wipers_Controller::Pendulum_Wipers_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kPendulumFragment, "inangle", 0.0f, 0.0f, false,
                        kPendulumVertex),
      m_inscale(new float[3]{0.0f, 0.0f, 0.0f}) {
  m_matrixMode = 1;
}

void Pendulum_Wipers_Controller::InitUniforms(GLuint program) {
  Shaded_Controller::InitUniforms(program);
  m_inscaleLocation = TYXGLObjects::uniformLocation(program, "inscale");
}

void Pendulum_Wipers_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                              float* scale) {
  (void)n, (void)scale;
  // Angle per frame: each speed level adds 1.5 degrees, so level 10 turns 15 degrees.
  m_speed = static_cast<float>(speedLevel * kPi / 120.0);
  if (m_positions != nullptr) {
    const float* p = m_positions;
    // Half the distance between corners, whose order fabs makes irrelevant. Without positions the
    // earlier values stay.
    m_inscale[0] = m_scale[0] * std::fabs(p[6] - p[0]) / 2.0f;
    m_inscale[1] = outputAspect() * m_scale[1] * std::fabs(p[4] - p[1]) / 2.0f;
  }
  // The snippet turns about y = -inscale.z, so the entrance pivots on the edge at minus the height
  // and the exit on the one opposite.
  m_inscale[2] = m_isIn ? m_inscale[1] : -m_inscale[1];
  if (m_isIn) writeAlpha(colors, 1.0f);
}

// Swings back and forth at constant speed between the two limits. Clamping at a limit keeps the
// overshoot from piling up: step 0.2 and limit 0.5 give 0.2, 0.4, 0.5, 0.3, 0.1, -0.1.
float Pendulum_Wipers_Controller::angle(int32_t k) const {
  float theta = 0.0f;
  float step = m_speed;
  for (int32_t i = 0; i < k; ++i) {
    theta += step;
    if (theta >= m_maxAngle) {
      theta = m_maxAngle;
      step = -m_speed;
    } else if (theta <= -m_maxAngle) {
      theta = -m_maxAngle;
      step = m_speed;
    }
  }
  return theta;
}

void Pendulum_Wipers_Controller::writeFrame(const MotionFrame& f) {
  m_angle = angle(f.k);
  glUniform1f(m_uniformLocation, m_angle);
  const float height = static_cast<float>((1.0 + 2.0 * m_coordExtend) * m_inscale[1]);
  glUniform3f(m_inscaleLocation, m_inscale[0], height, m_inscale[2]);
}

// ColourAberration ------------------------------------------------------

ColourAberration_Controller::ColourAberration_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kColourAberrationFragment, "par") {}

void ColourAberration_Controller::InitUniforms(GLuint program) {
  Shaded_Controller::InitUniforms(program);
  m_ranLocation = TYXGLObjects::uniformLocation(program, "ran");
}

void ColourAberration_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors,
                                               float* scale) {
  (void)n, (void)scale;
  // Speed levels outside 1..100 are held there, so that P is at least 1.
  const int32_t level = std::clamp(speedLevel, 1, 100);
  const int32_t period = 100 / level;
  const int32_t span = m_endFrame - m_beginFrame;
  // The plan is rebuilt only when its length or period changes, so preparing again does not alter
  // the pattern mid-motion.
  if (span != m_span || period != m_period) {
    m_segments.clear();
    m_span = span;
    m_period = period;
    // The plan starts with a quiet segment, and quiet and split ones alternate.
    m_active = false;
    std::srand(microsecondsNow());
    int64_t planned = 0;
    while (planned < span) {
      const int r = std::rand();
      Segment s{};
      // The square root of the period plus up to a tenth of it: period 25 gives 5.0 to 7.4, cut to
      // 5 to 7 frames.
      s.frames = static_cast<int32_t>(
          (std::sqrt(static_cast<double>(period)) * 10.0 + static_cast<double>(r % period)) * 0.1);
      // At least one frame, so that the plan always ends.
      s.frames = std::max(1, s.frames);
      if (m_active) {
        // A shift of 0.012 to 0.02 of the picture's width. Variants run from 1 to 10, so 1 to 4,
        // which use bands, come up in about four of ten.
        s.shift = static_cast<float>(((std::rand() % 5) + 1) * 0.002 + 0.01);
        s.kind = static_cast<float>((std::rand() % 3) + 1);
        s.variant = static_cast<float>((std::rand() % 10) + 1);
        s.layout = static_cast<float>((std::rand() % 3) + 1);
        for (float& value : s.ran) value = static_cast<float>((std::rand() % 10) * 0.1 - 0.5);
      }
      m_segments.push_back(s);
      m_active = !m_active;
      planned += s.frames;
    }
  }
  std::srand(microsecondsNow());
  writeAlpha(colors, 1.0f);
}

// Steps frame by frame, adding the next segment's length when the count falls behind. With two
// segments of 5 frames, the first serves k 0 to 6 and the second 7 to 11; later frames get null.
const ColourAberration_Controller::Segment* ColourAberration_Controller::segmentAt(
    int32_t k) const {
  if (m_segments.empty()) return nullptr;
  size_t index = 0;
  int64_t sum = m_segments[0].frames;
  for (int32_t j = 0; j < k; ++j) {
    if (sum < j) {
      ++index;
      if (index >= m_segments.size()) return nullptr;
      sum += m_segments[index].frames;
    }
  }
  return &m_segments[index];
}

void ColourAberration_Controller::writeFrame(const MotionFrame& f) {
  // Past the plan (or without one) the picture is not split.
  static const Segment kQuiet{};
  const Segment* s = segmentAt(f.k);
  if (s == nullptr) s = &kQuiet;
  glUniform4f(m_uniformLocation, s->kind, s->shift, s->variant, s->layout);
  glUniform4f(m_ranLocation, s->ran[0], s->ran[1], s->ran[2], s->ran[3]);
}

}  // namespace ZrMotionFiliter
