/*
 * Turns a frame number into the uniforms, scales and alphas of nine motions, and holds the GLSL
 * bodies that read them. A constructor hands its shader text and main uniform name to
 * Shaded_Controller; prepareSteps then reduces the step count n or the speed level to per-frame
 * steps in members, which writeFrame reads, so prepareSteps has to run first. Motions with
 * momentum or several phases are replayed from their first frame up to the wanted one, so frames
 * may be drawn out of order. The fault's noise number is the exception: it is carried from one
 * call to the next.
 */
#include "module/render/filters/motion/tyx_fragment_controllers.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"

namespace ZrMotionFiliter {

namespace {

// The base ending after texColor: soft outer pixels where the layer is bent.
#define TYX_BASE_ENDING                          \
  "  resultColor = texColor;\n"                  \
  "  calEdges(tc, texColor, camber.x != 0.0);\n" \
  "  return calResCol(resultColor, outColor);\n"

// The shift comes before calCamber, so the picture slides along the straight v axis and is bent
// where it lands; with hide at 0 it lies at rest.
const char kSunFragment[] =
    "// sun: the picture moved in v inside its taller quad\n"
    "uniform float hide;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc.y -= hide;\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n" TYX_BASE_ENDING "}\n";

// Weights fall linearly from 400 at the centre to 0 at 20 samples out, and their sum divides the
// result, so brightness is kept. This costs 41 x 41 = 1681 lookups a pixel, hence the branch that
// skips it at blur 0. Soft edges need shadowPar.x to be exactly 0.0, which is why writeFrame
// assigns 0 at the end instead of trusting the subtraction to reach it.
const char kBlurFragment[] =
    "// blur: a tent blur of radius 20 samples\n"
    "uniform vec3 shadowPar;\n"
    "vec4 blurAround(vec2 tc) {\n"
    "  vec4 sum = vec4(0.0);\n"
    "  float weights = 0.0;\n"
    "  for (int r = -20; r <= 20; ++r) {\n"
    "    for (int c = -20; c <= 20; ++c) {\n"
    "      float w = float(20 - abs(r)) * float(20 - abs(c));\n"
    "      vec2 at = vec2(tc.x + shadowPar.y * shadowPar.x * float(r),\n"
    "                     tc.y + shadowPar.z * shadowPar.x * float(c));\n"
    "      sum += getBaseCol2(at) * w;\n"
    "      weights += w;\n"
    "    }\n"
    "  }\n"
    "  return sum / weights;\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol2(tc);\n"
    "  if (shadowPar.x > 0.0) texColor = blurAround(tc);\n"
    "  if (texColor.a != 0.0) texColor.rgb /= texColor.a;\n"
    "  resultColor = texColor;\n"
    "  if (shadowPar.x == 0.0) calEdges(tc, texColor, camber.x != 0.0);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// Two squeezed copies share the width: x1 fills u from 0 to 1 - par, x2 the rest. With par 0.25, u
// 0.3 reads 0.3 / 0.75 = 0.4 from the first copy, and u 0.9 reads 1 - 0.1 / 0.25 = 0.6 from the
// second. A u outside the layer matches neither and stays outside, where calEdgeX can still see
// it.
const char kFoldBody[] =
    "// fold: the picture folded over itself at par\n"
    "uniform float par;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  float x1 = tc.x / (1.0 - par);\n"
    "  float x2 = par > 0.0 ? -(1.0 - tc.x) / par + 1.0 : -1.0;\n"
    "  if (x1 > 0.0 && x1 < 1.0) {\n"
    "    tc.x = x1;\n"
    "  } else if (x2 > 0.0 && x2 < 1.0) {\n"
    "    tc.x = x2;\n"
    "  }\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  resultColor = texColor;\n"
    "  calEdgeX(tc, texColor, true);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// The angle is taken about the layer's middle with v flipped, so it runs from -pi to pi. With
// radian.y at 1 the pixels below the sweep angle are dropped, otherwise those above it; the same
// falling angle therefore uncovers the picture in one case and removes it in the other.
const char kScanFragment[] =
    "// scan: the sector beyond the sweep angle is left out\n"
    "uniform vec2 radian;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  float rad = atan((1.0 - tc.y) * 2.0 - 1.0, tc.x * 2.0 - 1.0);\n"
    "  if (radian.y == 1.0) {\n"
    "    if (rad < radian.x) discard;\n"
    "  } else if (rad > radian.x) {\n"
    "    discard;\n"
    "  }\n" TYX_BASE_ENDING "}\n";

// inpar is (mode, phase, amplitude). Mode 1 ignores the amplitude and moves v by at most 0.05, so
// the margin around the picture must cover inpar[2] in mode 0 but just 0.05 in mode 1.
const char kWaveFragment[] =
    "// wave: v moved by a sine of u (mode 0) or of v (mode 1)\n"
    "uniform vec3 inpar;\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  if (inpar[0] == 0.0) {\n"
    "    tc.y += sin(-inpar[1] + tc.x * 5.0) * inpar[2];\n"
    "  } else {\n"
    "    tc.y += sin(-inpar[1] + tc.y * 5.0) * 0.05;\n"
    "  }\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, true);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// Even strokes run from the left and odd ones from the right, each with its own turn, shift and
// stretch of one brush picture. A stroke's par has to reach 2, not 1, to show it whole: at par 1
// the clamp gives 1 at its start but 0 at its far end, at par 2 it gives 1 along the full run.
// Strokes overlap, so their sum is clamped before it is used or, for the way out, inverted.
const char kEraseFragment[] =
    "// erase: seven brush strokes, each revealed along its run\n"
    "uniform float par[7];\n"
    "uniform bool isin;\n"
    "uniform sampler2D subtexture;\n"
    "float calalpha(vec2 uv, float angle, vec2 tran, vec2 scl) {\n"
    "  uv -= 0.5;\n"
    "  float l = length(uv);\n"
    "  float phi = atan(uv.y, uv.x);\n"
    "  uv = vec2(l * cos(phi + angle), l * sin(phi + angle));\n"
    "  uv *= scl;\n"
    "  uv += tran;\n"
    "  return texture2D(subtexture, uv).r;\n"
    "}\n"
    "float strokeAlpha(vec2 tc) {\n"
    "  vec2 back = vec2(tc.x, 1.0 - tc.y);\n"
    "  float a = calalpha(tc, 0.15, vec2(0.5, 1.7), vec2(0.6, 2.2)) * clamp(par[0] - tc.x, 0.0, "
    "1.0);\n"
    "  a += calalpha(back, -0.1, vec2(0.5, -0.1), vec2(0.5, 2.3)) *\n"
    "       clamp(par[1] - (1.0 - tc.x), 0.0, 1.0);\n"
    "  a += calalpha(tc, 0.0, vec2(0.5, 0.7), vec2(0.7, 2.4)) * clamp(par[2] - tc.x, 0.0, 1.0);\n"
    "  a += calalpha(back, -0.2, vec2(0.5, 0.6), vec2(0.5, 2.3)) *\n"
    "       clamp(par[3] - (1.0 - tc.x), 0.0, 1.0);\n"
    "  a += calalpha(tc, 0.0, vec2(0.5, 0.1), vec2(0.6, 2.2)) * clamp(par[4] - tc.x, 0.0, 1.0);\n"
    "  a += calalpha(back, -0.1, vec2(0.5, 1.1), vec2(0.5, 2.3)) *\n"
    "       clamp(par[5] - (1.0 - tc.x), 0.0, 1.0);\n"
    "  a += calalpha(tc, 0.0, vec2(0.5, -0.4), vec2(0.6, 2.2)) * clamp(par[6] - tc.x, 0.0, 1.0);\n"
    "  return clamp(a, 0.0, 1.0);\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, true);\n"
    "  float alpha = strokeAlpha(tc);\n"
    "  if (!isin) alpha = 1.0 - alpha;\n"
    "  resultColor.a *= alpha;\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// Noise on four rows of 4, 6, 12 and 20 columns is held against two limits, 0.4 and 0.6 times
// rannum.y. Values under a limit stretch u about the middle of its column and cut alpha to 0 or at
// most 0.5, so the damage fades as rannum.y falls: at 0.5 the limits are 0.2 and 0.3. In getScale
// with 3 columns and scale 1.08, u 0.6 lies in the column centred on 0.5 and becomes 0.608.
// getBlur takes red from the right and green and blue from the left, up to rgb away.
const char kFaultBody[] =
    "// fault: noisy column stretches and a colour split\n"
    "uniform float rgb;\n"
    "uniform vec2 rannum;\n"
    "vec4 getBlur(vec2 tc) {\n"
    "  float index = rgb / 5.0;\n"
    "  vec4 colour = vec4(0.0);\n"
    "  for (int r = 0; r <= 5; ++r) {\n"
    "    vec4 left = getBaseCol2(vec2(tc.x - index * float(r), tc.y));\n"
    "    vec4 right = getBaseCol2(vec2(tc.x + index * float(r), tc.y));\n"
    "    colour = max(colour, vec4(right.r, left.g, left.b, clamp(max(left.a, right.a), 0.0, "
    "1.0)));\n"
    "  }\n"
    "  return colour;\n"
    "}\n"
    "float getAlpha(vec2 tc, float sizex, float y) {\n"
    "  float x = floor(tc.x * sizex);\n"
    "  return noise_sum(vec2(x, y) / (sizex * 4.0) +\n"
    "                   floor(rannum.x * vec2(1234.5, 3543.0)) / (sizex * 4.0));\n"
    "}\n"
    "vec4 getAlphas(vec2 tc) {\n"
    "  float y = floor((tc.y * 1.06 - 0.03) * 4.0);\n"
    "  return vec4(getAlpha(tc, 4.0, y), getAlpha(tc, 6.0, y), getAlpha(tc, 12.0, y),\n"
    "              getAlpha(tc, 20.0, y));\n"
    "}\n"
    "float getScale(vec2 uv, float sizex, float scale) {\n"
    "  float cell = 1.0 / sizex;\n"
    "  for (int i = -1; i <= 13; ++i) {\n"
    "    float low = float(i) * cell;\n"
    "    if (uv.x >= low && uv.x < low + cell) {\n"
    "      float centre = low + 0.5 * cell;\n"
    "      return (uv.x - centre) * scale + centre;\n"
    "    }\n"
    "  }\n"
    "  return uv.x;\n"
    "}\n"
    "float setScale(vec2 tc, vec4 a, vec2 t) {\n"
    "  if (a.x < t.y) tc.x = getScale(tc, 3.0, 1.08);\n"
    "  if (a.y < t.x) {\n"
    "    tc.x = getScale(tc, 6.0, 0.94);\n"
    "  } else if (a.y < t.y) {\n"
    "    tc.x = getScale(tc, 6.0, 1.2);\n"
    "  }\n"
    "  if (a.z < t.y) tc.x = getScale(tc, 9.0, 1.6);\n"
    "  if (a.w < t.x) tc.x = getScale(tc, 12.0, 0.90);\n"
    "  return tc.x;\n"
    "}\n"
    "float limitAlpha(float value, vec2 t, float alpha) {\n"
    "  if (value < t.x) return min(0.0, alpha);\n"
    "  if (value < t.y) return min(0.5, alpha);\n"
    "  return alpha;\n"
    "}\n"
    "float setAlpha(vec4 a, vec2 t, float alpha) {\n"
    "  alpha = limitAlpha(a.x, t, alpha);\n"
    "  alpha = limitAlpha(a.y, t, alpha);\n"
    "  alpha = limitAlpha(a.z, t, alpha);\n"
    "  return limitAlpha(a.w, t, alpha);\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 a = getAlphas(tc);\n"
    "  vec2 t = vec2(0.4, 0.6) * rannum.y;\n"
    "  tc.x = setScale(tc, a, t);\n"
    "  vec4 texColor = getBlur(tc);\n"
    "  if (texColor.a != 0.0) texColor.rgb /= texColor.a;\n"
    "  texColor.a = setAlpha(a, t, texColor.a);\n"
    "  resultColor = texColor;\n"
    "  if (rgb == 0.0) {\n"
    "    calEdges(tc, texColor, camber.x != 0.0);\n"
    "  } else {\n"
    "    calEdgeX(tc, texColor, camber.x != 0.0);\n"
    "  }\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// Sample i is scaled about the middle by 1 - i * par, so at par 0.006 the last one is at 0.76.
// Colour is averaged over samples that have some alpha, so clear ones don't darken it, while alpha
// is averaged over all 41; the 41/40 makes up for dividing 41 terms by 40.
const char kShoutFragment[] =
    "// shout: a zoom blur of 41 samples while par is above 0\n"
    "uniform float par;\n"
    "vec4 zoomBlur(vec2 tc) {\n"
    "  vec3 colour = vec3(0.0);\n"
    "  float colourWeights = 0.0;\n"
    "  float alpha = 0.0;\n"
    "  for (int i = 0; i <= 40; ++i) {\n"
    "    vec4 c = getBaseCol((tc - 0.5) * (1.0 - float(i) * par) + 0.5);\n"
    "    if (c.a != 0.0) {\n"
    "      colour += c.rgb / 40.0;\n"
    "      colourWeights += 1.0 / 40.0;\n"
    "    }\n"
    "    alpha += c.a / 40.0;\n"
    "  }\n"
    "  if (colourWeights > 0.0) colour /= colourWeights;\n"
    "  return vec4(colour, alpha / (41.0 / 40.0));\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(tc);\n"
    "  if (par > 0.0) texColor = zoomBlur(tc);\n"
    "  resultColor = texColor;\n"
    "  if (par == 0.0) calEdges(tc, texColor, camber.x != 0.0);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

// vspar is (angle, y of the axis). The position is shifted so that the axis lies at y 0, turned,
// and shifted back, which keeps points on the axis in place while the rest swings in depth.
const char kStandVertex[] =
    "// stand: the quad turned about a horizontal axis through one edge\n"
    "uniform vec2 vspar;\n"
    "uniform mat4 mp_Matrix;\n"
    "void FUNCNAME(vec3 v3Position, vec2 inUV) {\n"
    "  vec3 p = v3Position;\n"
    "  p.y -= vspar.y;\n"
    "  float s = sin(vspar.x);\n"
    "  float c = cos(vspar.x);\n"
    "  p = vec3(p.x, c * p.y - s * p.z, s * p.y + c * p.z);\n"
    "  p.y += vspar.y;\n"
    "  gl_Position = mp_Matrix * vec4(p, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "}\n";

// u is spread about 0.5 by an amount that depends on v: with fspar 1 the factor is 1.6 at v 0 and
// 1.1 at v 1. At fspar 0 the coordinate is unchanged.
const char kStandFragment[] =
    "// stand: a keystone that widens the far edge\n"
    "uniform float fspar;\n"
    "vec2 calCoord(vec2 uv) {\n"
    "  return vec2((uv.x - 0.5) * (1.0 + fspar * (1.0 - uv.y + 0.2) * 0.5) + 0.5, uv.y);\n"
    "}\n"
    "vec4 FUNCNAME(vec2 tc, vec4 outColor) {\n"
    "  tc = calCamber(tc);\n"
    "  vec4 texColor = getBaseCol(calCoord(tc));\n"
    "  resultColor = texColor;\n"
    "  calEdges(tc, texColor, true);\n"
    "  return calResCol(resultColor, outColor);\n"
    "}\n";

#undef TYX_BASE_ENDING

// Seconds since 1970 in microseconds, the seed of the fault's noise.
unsigned microsecondSeed() {
  timeval now{};
  gettimeofday(&now, nullptr);
  // The product is formed in 64 bits, since microseconds since 1970 don't fit in 32; the cast then
  // keeps the low, fast-changing bits.
  return static_cast<unsigned>(static_cast<uint64_t>(now.tv_sec) * 1000000u +
                               static_cast<uint64_t>(now.tv_usec));
}

}  // namespace

// Sun ------------------------------------------------------------------

Sun_Controller::Sun_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kSunFragment, "hide", 0.0f, 0.4f) {}

void Sun_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)scale;
  // A negative camber doubles the part of the margin beyond 0.4, so the picture has further to
  // travel before it is out of sight.
  const double bentTwice = m_camberAmount < 0.0f ? 2.0 : 1.0;
  m_distance = static_cast<float>((m_coordExtend - 0.4) * bentTwice + 1.4);
  const float steps = static_cast<float>(n);
  if (m_isIn) {
    writeAlpha(colors, 1.0f);
    m_inAcceleration = 0.01f / steps;
    // Travel before scaling, by s = vt + at²/2. With n = 50 the acceleration is 0.0002 and the
    // travel 0.25 - 0.5 = -0.25, so a distance of 1.4 gives a rate of 5.6. The way out starts from
    // rest and covers the same 0.25 with the opposite sign.
    const double travel = m_inAcceleration * 0.5 * steps * steps + (-0.01f) * steps;
    m_inRate = static_cast<float>(m_distance / std::fabs(travel));
  } else {
    m_outAcceleration = 0.01f / steps;
    m_outRate = static_cast<float>(m_distance / (m_outAcceleration * 0.5 * steps * steps));
  }
}

void Sun_Controller::writeFrame(const MotionFrame& f) {
  float hide = 0.0f;
  if (m_isIn) {
    hide = m_distance;
    float speed = -0.01f;
    for (int32_t i = 0; i < f.k; ++i) {
      const float next = speed + m_inAcceleration;
      // The speed climbs from -0.01 to 0 in n frames; once it would reach 0 the picture is put
      // exactly at rest, so rounding leaves no small offset.
      if (next >= 0.0f) {
        hide = 0.0f;
        break;
      }
      // Half the acceleration is added to get the mean speed over the frame, which makes the sum
      // agree with the travel formula in prepareSteps.
      hide = static_cast<float>(hide + (speed + m_inAcceleration * 0.5) * m_inRate);
      speed = next;
    }
  } else {
    float speed = 0.0f;
    const int32_t count = countFromDelay(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      hide = static_cast<float>(hide + (speed + m_outAcceleration * 0.5) * m_outRate);
      if (hide >= m_distance) {
        hide = m_distance;
        break;
      }
      speed += m_outAcceleration;
    }
  }
  glUniform1f(m_uniformLocation, hide);
}

// Blur -----------------------------------------------------------------

Blur_Controller::Blur_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kBlurFragment, "shadowPar", 0.3f, 0.0f, true) {}

void Blur_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel;
  writeAlpha(colors, 1.0f);
  m_blurStep = m_largest / static_cast<float>(n);
  m_scaleStep = static_cast<float>(0.2 / n);
  scale[0] = 1.6f;
  // Layer size in output pixels. One blur sample is 3 of these pixels times the blur, so the blur
  // looks equally wide in both directions whatever the layer's shape.
  const float wide = m_scale[0] * static_cast<float>(m_outputWidth);
  const float high = m_scale[1] * static_cast<float>(m_outputHeight);
  // A layer of no size has no pixel to step by.
  m_pixel[0] = wide != 0.0f ? 3.0f / wide : 0.0f;
  m_pixel[1] = high != 0.0f ? 3.0f / high : 0.0f;
}

// Blur and zoom run together between (m_largest, 1.2) and (0, 1). Whichever reaches its end first
// takes the other with it, as rounding can part them by a frame.
void Blur_Controller::writeFrame(const MotionFrame& f) {
  float b = 0.0f;
  float s = 1.0f;
  if (m_isIn) {
    b = m_largest, s = 1.2f;
    for (int32_t i = 0; i < f.k; ++i) {
      b -= m_blurStep;
      s -= m_scaleStep;
      if (b <= 0.0f || s <= 1.0f) {
        b = 0.0f, s = 1.0f;
        break;
      }
    }
  } else {
    const int32_t count = countFromDelay(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      b += m_blurStep;
      if (b >= m_largest) {
        b = m_largest, s = 1.2f;
        break;
      }
      s += m_scaleStep;
      if (s >= 1.2) {
        b = m_largest, s = 1.2f;
        break;
      }
    }
  }
  // The 1.6 is the widened quad set in prepareSteps, which gives the blur room beyond the layer;
  // the height factor is one layer plus m_coordExtend on both sides. Both must carry the zoom s or
  // the picture would be distorted.
  writeValue(&f.scale[0], static_cast<float>(1.6 * s), f.changed);
  writeValue(&f.scale[1], static_cast<float>((1.0 + 2.0 * m_coordExtend) * s), f.changed);
  glUniform3f(m_uniformLocation, b, m_pixel[0], m_pixel[1]);
}

// Fold -----------------------------------------------------------------

Fold_Controller::Fold_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, std::string(edgeXGlsl()) + kFoldBody, "par") {}

void Fold_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)n, (void)scale;
  writeAlpha(colors, 1.0f);
  // With gravity at half the speed squared, a run from full speed to 0 covers speed² / (2 *
  // gravity) = 1, about one whole fold at whichever speed level. Level 1 gives speed 0.02 and
  // gravity 0.0002, so a fold takes about 100 frames.
  m_speed =
      static_cast<float>(0.02 * std::pow(static_cast<double>(static_cast<float>(speedLevel)), 1.2));
  m_gravity = static_cast<float>(0.5 * m_speed * m_speed);
}

void Fold_Controller::writeFrame(const MotionFrame& f) {
  float p = 0.0f;
  // The speed test also turns away the NaN that pow gives for a negative level.
  if (m_isIn && f.k > 0 && m_speed > 0.0f) {
    float speed = m_speed;
    for (int32_t i = 0; i < f.k; ++i) {
      // While the speed is below 0 the fold stands still. That pause lasts until -0.2 of the start
      // speed, about 20 frames at level 1, and then the next fold begins.
      if (speed >= 0.0f) p = static_cast<float>(p + speed - 0.5 * m_gravity);
      speed -= m_gravity;
      if (speed <= -0.2 * m_speed) speed = m_speed;
    }
  }
  // Whole folds are dropped, so par stays below 1 and the shader's division by 1 - par is never by
  // zero.
  glUniform1f(m_uniformLocation, p - std::trunc(p));
}

// Scan -----------------------------------------------------------------

Scan_Controller::Scan_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kScanFragment, "radian") {}

void Scan_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)scale;
  // The sweep goes from m_start to -m_start, twice m_start in n steps.
  m_step = static_cast<float>(2.0 * m_start / n);
  if (m_isIn) writeAlpha(colors, 1.0f);
}

void Scan_Controller::writeFrame(const MotionFrame& f) {
  const float theta = advance(m_start, -m_step, counted(f), -m_start);
  glUniform2f(m_uniformLocation, theta, m_isIn ? 1.0f : 0.0f);
}

// Wave -----------------------------------------------------------------

Wave_Controller::Wave_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kWaveFragment, "inpar", isIn ? 0.0f : 0.1f) {}

// Sets m_margin before the base call, so that the coordinates are built with room for the wave's
// crest. It must also precede prepareSteps, which copies m_shapeAmplitude. A ratio of width to
// height of 1 gives 0.2, a ratio of 4 gives 0.4, and the range is held to 0.08 to 0.4; the
// isfinite test catches the root of a negative ratio.
void Wave_Controller::UpdateCoordBuffer(float* texCoords, GLuint buffer, float margin, float base) {
  if (m_isIn) {
    // An unknown output or a layer of no height takes the widest wave.
    double a = 0.4;
    const float aspect = outputAspect() * m_scale[1];
    if (m_outputHeight != 0 && aspect != 0.0f) a = 0.2 * std::sqrt(m_scale[0] / aspect);
    if (!std::isfinite(a) || a > 0.4) a = 0.4;
    if (a < 0.08) a = 0.08;
    m_shapeAmplitude = static_cast<float>(a);
    m_margin = m_shapeAmplitude;
  }
  Shaded_Controller::UpdateCoordBuffer(texCoords, buffer, margin, base);
}

void Wave_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)n, (void)scale;
  // Phase per frame in radians: level 2 gives 0.2, so the wave repeats after about 31 frames.
  m_step = static_cast<float>(0.1 * speedLevel);
  if (m_isIn) {
    writeAlpha(colors, 1.0f);
    m_amplitude = m_shapeAmplitude;
    m_mode = 0.0f;
  } else {
    m_mode = 1.0f;
  }
}

void Wave_Controller::writeFrame(const MotionFrame& f) {
  glUniform3f(m_uniformLocation, m_mode, static_cast<float>(f.k) * m_step, m_amplitude);
}

// Erase ----------------------------------------------------------------

namespace {

// A width of 160 bytes is a multiple of 4, so the tightly packed rows suit GL's default unpack
// alignment.
constexpr int kStrokeWidth = 160;
constexpr int kStrokeHeight = 64;

// A small integer hash for the ragged ends.
float jitter(int row) {
  // Unsigned overflow wraps by definition, so a row gives the same value from 0 to 1 on each run
  // and the brush looks alike every time.
  uint32_t x = static_cast<uint32_t>(row) * 2654435761u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return static_cast<float>(x & 0xffffu) / 65535.0f;
}

std::vector<uint8_t> makeStroke() {
  std::vector<uint8_t> pixels(kStrokeWidth * kStrokeHeight, 0);
  // Rows 11 to 53 (two thirds of the height), ends torn by up to 14 pixels.
  for (int y = 11; y <= 53; ++y) {
    // The ends also draw in toward the top and bottom, by up to 7 pixels at rows 11 and 53 and 0
    // at row 32. The left end therefore lies between 6 and 27, the right between 132 and 153: no
    // row is empty, and a border of at least 6 blank pixels remains.
    const float edge = std::fabs((y - 32.0f) / 21.5f);
    const int left = 6 + static_cast<int>(jitter(y) * 14.0f + edge * edge * 8.0f);
    const int right =
        kStrokeWidth - 7 - static_cast<int>(jitter(y + 97) * 14.0f + edge * edge * 8.0f);
    for (int x = left; x <= right; ++x) pixels[y * kStrokeWidth + x] = 255;
  }
  return pixels;
}

}  // namespace

const uint8_t* Erase_Controller::strokePicture() {
  // Built on first use and kept until the program ends, so the returned pointer stays valid.
  static const std::vector<uint8_t> pixels = makeStroke();
  return pixels.data();
}

Erase_Controller::Erase_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kEraseFragment, "par") {}

void Erase_Controller::InitUniforms(GLuint program) {
  Shaded_Controller::InitUniforms(program);
  m_textureLocation = TYXGLObjects::uniformLocation(program, "subtexture");
  m_isInLocation = TYXGLObjects::uniformLocation(program, "isin");
}

void Erase_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)scale;
  writeAlpha(colors, 1.0f);
  // Seven strokes share the n steps. With n = 35 a stroke lasts 5 frames and gains 0.4 a frame,
  // reaching the 2 that the shader needs.
  m_strokeTime = static_cast<float>(n) / 7.0f;
  m_strokeSpeed = 2.0f / m_strokeTime;
}

// Fills q, which must hold seven floats, with the progress of the strokes from 0 to 2. With 5
// frames a stroke and k = 7, the first has reached 2 and the second 0.8. The subtraction is
// widened to 64 bits so that a large delay can't overflow it.
void Erase_Controller::strokes(int32_t k, int32_t delayFrames, float* q) const {
  for (int j = 0; j < 7; ++j) q[j] = 0.0f;
  const int64_t n = m_isIn ? k : static_cast<int64_t>(k) - delayFrames;
  // A stroke time of 0 would make dt 0 and the loop endless.
  if (n <= 0 || m_strokeTime <= 0.0f) return;
  // With fewer than 7 steps a stroke is shorter than a frame; half-stroke steps then make sure
  // that none is jumped over.
  const float dt = m_strokeTime < 1.0f ? 0.5f * m_strokeTime : 1.0f;
  float t = 0.0f;
  do {
    int j = 0;
    while (j < 6 && t >= static_cast<float>(j + 1) * m_strokeTime) ++j;
    q[j] += m_strokeSpeed;
    // Finishes the stroke just left, whose gains may fall short of 2 when its time is not a whole
    // number of frames.
    if (j >= 1) q[j - 1] = 2.0f;
    t += dt;
  } while (t < static_cast<float>(n));
  for (int j = 0; j < 7; ++j) q[j] = q[j] > 2.0f ? 2.0f : q[j];
}

void Erase_Controller::writeFrame(const MotionFrame& f) {
  // Made and bound on unit 3, so that the host's picture on unit 0 stays;
  // unit 0 is the active one again for whoever binds after us.
  glActiveTexture(GL_TEXTURE3);
  // Made once per context; the pipeline's release deletes it.
  using TYXGLObjects::Shared;
  GLuint stroke = TYXGLObjects::shared(Shared::kStrokeTexture);
  if (stroke == 0) {
    stroke = TYXFilterUtils::loadGrayTexture(strokePicture(), kStrokeWidth, kStrokeHeight);
    TYXGLObjects::keepShared(Shared::kStrokeTexture, stroke);
  }
  glBindTexture(GL_TEXTURE_2D, stroke);
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(m_textureLocation, 3);
  float q[7];
  strokes(f.k, f.delayFrames, q);
  glUniform1fv(m_uniformLocation, 7, q);
  glUniform1i(m_isInLocation, m_isIn ? 1 : 0);
}

void Erase_Controller::AfterDraw() {
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

// Fault ----------------------------------------------------------------

Fault_Controller::Fault_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, std::string(noiseGlsl()) + edgeXGlsl() + kFaultBody,
                        "rgb", 0.1f, 0.0f, true) {}

void Fault_Controller::InitUniforms(GLuint program) {
  Shaded_Controller::InitUniforms(program);
  m_rannumLocation = TYXGLObjects::uniformLocation(program, "rannum");
}

void Fault_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)colors;
  // The angle covers 150 degrees either way: 0 to 120 and back to 90 coming in, 90 to 120 and down
  // to 0 going out. Alpha covers 4 and is cut at 1, so the fade takes just the first or the last
  // quarter; with n = 40 it is done in 10 frames.
  m_angleStep = static_cast<float>((120.0 + 30.0) / n);
  m_alphaStep = static_cast<float>(4.0 / n);
  scale[0] = 1.2f;
}

void Fault_Controller::writeFrame(const MotionFrame& f) {
  // The angle swings up to the peak and back to its end, where it stays.
  const float end = m_isIn ? 90.0f : 0.0f;
  float angle = m_isIn ? 0.0f : 90.0f;
  float alpha = m_isIn ? 0.0f : 4.0f;
  float step = m_angleStep;
  int state = 0;
  const int32_t count = counted(f);
  for (int32_t i = 0; i < count; ++i) {
    if (state < 2) angle += step;
    if (state == 0 && angle >= m_peak) {
      angle = m_peak, step = -step, state = 1;
    } else if (state == 1 && angle <= end) {
      angle = end, state = 2;
    }
    alpha += m_isIn ? m_alphaStep : -m_alphaStep;
  }
  if (alpha < 0.0f) alpha = 0.0f;
  // A new noise number is drawn on even frames and kept for the odd one after, so a pattern holds
  // for two frames. Adding 2 keeps the parity of a negative k from being -1.
  m_parity = m_isIn ? ((f.k % 2) + 2) % 2 : count % 2;
  if (m_parity == 0) {
    std::srand(microsecondSeed());
    m_random = std::rand() % 100;
  }
  writeAlpha(f.colors, alpha > 1.0f ? 1.0f : alpha);
  // The split keeps the sign of the cosine, so red and blue swap sides beyond 90 degrees; the
  // noise limits need its size alone.
  const double cs = std::cos(angle * m_pi / 180.0);
  glUniform1f(m_uniformLocation, static_cast<float>(cs * 0.05));
  glUniform2f(m_rannumLocation, static_cast<float>(m_random), static_cast<float>(std::fabs(cs)));
}

// Shout ----------------------------------------------------------------

Shout_Controller::Shout_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kShoutFragment, "par", 0.5f, 0.0f, true) {}

void Shout_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)n;
  writeAlpha(colors, 1.0f);
  scale[0] = 2.0f;
  m_speed = static_cast<float>(speedLevel * 0.005);
  // Gravity is twice the speed squared, so the slow-down covers speed² / (2 * gravity) = 0.25 at
  // whichever level, the gap between 1.25 and 1.5.
  m_gravity = static_cast<float>(2.0 * m_speed * m_speed);
  // The blur loses 0.006 while t grows by 0.24. Level 2 gives speed 0.01, t gains 0.04 a frame and
  // the step is 0.001.
  m_parStep = m_speed > 0.0f ? static_cast<float>(0.006 / (0.24 / (4.0 * m_speed))) : 0.0f;
}

// t is the zoom, run as a loop: fast growth to 1.25, with the blur clearing from 1 on, a slowing
// drift to 1.5, four still frames, then jumps that grow by a fifth each until t passes 50 and the
// loop restarts at 0. max leaves par at exactly 0, which the shader tests for before softening
// edges. When m_isIn is false t stays 0, and so do both scales.
void Shout_Controller::writeFrame(const MotionFrame& f) {
  float t = 0.0f;
  float par = m_parRest;
  if (m_isIn) {
    float speed = m_speed;
    float burst = 50.0f * m_speed;
    int rest = 5;
    for (int32_t i = 0; i < f.k; ++i) {
      if (t < 1.25f) {
        if (t >= 1.0f) par = std::max(0.0f, par - m_parStep);
        t += 4.0f * m_speed;
      } else if (t < 1.5f) {
        const float next = speed - m_gravity;
        if (next <= 0.0f) {
          speed = m_speed, t = 1.5f;
        } else {
          t = static_cast<float>(t + speed - 0.5 * m_gravity);
          speed = next;
        }
      } else if (t < 50.0f) {
        if (rest <= 1) {
          t += burst;
          burst = static_cast<float>(burst * 1.2);
          par = std::min(m_parRest, par + m_parStep);
        }
        --rest;
      } else {
        t = 0.0f, rest = 5, burst = 50.0f * m_speed;
      }
    }
  }
  writeValue(&f.scale[0], static_cast<float>(2.0 * t), f.changed);
  writeValue(&f.scale[1], static_cast<float>((1.0 + 2.0 * m_coordExtend) * t), f.changed);
  glUniform1f(m_uniformLocation, par);
}

// Stand ----------------------------------------------------------------

Stand_Controller::Stand_Controller(int32_t motionType, bool isIn)
    : Shaded_Controller(motionType, isIn, kStandFragment, "fspar", 0.1f, 0.0f, false,
                        kStandVertex) {}

void Stand_Controller::InitUniforms(GLuint program) {
  Shaded_Controller::InitUniforms(program);
  m_vsparLocation = TYXGLObjects::uniformLocation(program, "vspar");
}

void Stand_Controller::prepareSteps(int32_t n, int32_t speedLevel, float* colors, float* scale) {
  (void)speedLevel, (void)scale;
  writeAlpha(colors, 1.0f);
  m_keystoneStep = m_keystone / static_cast<float>(n);
  // A quarter turn in n steps. The alpha step is 2 / n, so the layer is opaque from halfway in and
  // starts to fade halfway out.
  m_angleStep = static_cast<float>(1.5707964 / n);
  m_alphaStep = 2.0f / static_cast<float>(n);
}

// The layer turns between 270 degrees, where it is edge-on, and 360, where it lies flat. The way
// in ends by setting the angle to 0, which is the same position as the 2 pi at which the way out
// starts. With n = 30 a frame turns it by 3 degrees.
void Stand_Controller::writeFrame(const MotionFrame& f) {
  float keystone = 0.0f;
  float angle = 6.2831855f;
  float alpha = 2.0f;
  if (m_isIn) {
    keystone = m_keystone, angle = 4.712389f, alpha = 0.0f;
    for (int32_t i = 0; i < f.k; ++i) {
      keystone -= m_keystoneStep;
      if (keystone <= 0.0f) {
        keystone = 0.0f, angle = 0.0f;
        break;
      }
      angle += m_angleStep;
      alpha += m_alphaStep;
    }
  } else {
    const int32_t count = countFromDelay(f.k, f.delayFrames);
    for (int32_t i = 0; i < count; ++i) {
      keystone += m_keystoneStep;
      if (keystone >= m_keystone) {
        keystone = m_keystone, angle = 4.712389f;
        break;
      }
      angle -= m_angleStep;
      alpha -= m_alphaStep;
    }
    if (alpha < 0.0f) alpha = 0.0f;
  }
  writeAlpha(f.colors, alpha > 1.0f ? 1.0f : alpha);
  glUniform1f(m_uniformLocation, keystone);
  glUniform2f(m_vsparLocation, angle, 1.0f);
}

}  // namespace ZrMotionFiliter
