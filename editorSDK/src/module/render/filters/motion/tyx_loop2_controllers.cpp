/*
 * Drives looping motions, some by moving, scaling or turning the layer and others through uniforms
 * of the fragment functions below. prepare turns the speed level and the layer's shape into
 * per-frame rates, and update depends on those, so it must come second. The updates carry no
 * running state from frame to frame: they replay the motion from its start up to frame.index or
 * compute it directly, so the replaying ones cost more as the index grows. The shadow shake also
 * depends on random numbers and the clock.
 */
#include "module/render/filters/motion/tyx_loop2_controllers.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace ZrMotionFiliter {

namespace {

// The five octave weights 1, 0.5, 0.25, 0.125 and 0.0625 add up to 1.9375, so the sum is scaled
// back to 0..1 and, less 0.5, shifts both ways. The x shift depends on tc.y and the y shift on
// tc.x, which bends the picture instead of moving it as a whole.
const char kShake3Fragment[] = R"(// shake3: the picture moved by value noise
uniform vec3 par;
float shakeHash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453123); }
float shakeNoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 w = f * f * (3.0 - 2.0 * f);
  return mix(mix(shakeHash(i), shakeHash(i + vec2(1.0, 0.0)), w.x),
             mix(shakeHash(i + vec2(0.0, 1.0)), shakeHash(i + vec2(1.0, 1.0)), w.x), w.y);
}
float shakeNoiseSum(vec2 p) {
  p *= 8.0;
  float sum = 0.0;
  float weight = 1.0;
  for (int octave = 0; octave < 5; ++octave) {
    sum += weight * shakeNoise(p);
    weight *= 0.5;
    p *= 2.0;
  }
  return sum / 1.9375;
}
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  float nx = shakeNoiseSum(vec2(par.x, tc.y)) - 0.5;
  float ny = shakeNoiseSum(vec2(tc.x, par.x)) - 0.5;
  tc += vec2(nx / par.y, ny / par.z);
  vec4 texColor = getBaseCol(tc);
  resultColor = texColor;
  calEdges(tc, texColor, true);
  return calResCol(resultColor, outColor);
}
)";

// Averages ten samples turned by -0.1 to +0.08 times par.x around the centre; par.y evens out the
// aspect so that they follow a circle. Samples with no alpha are left out of the colour average,
// or they would darken the edges, but they still count in the alpha.
const char kShout2Fragment[] = R"(// shout2: a rotational blur while the picture swings
uniform vec2 par;
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  vec4 texColor = getBaseCol(tc);
  if (par.x > 0.0) {
    vec3 rgb = vec3(0.0);
    float rgbWeight = 0.0;
    float alpha = 0.0;
    for (int k = 0; k < 10; ++k) {
      float angle = -par.x * 0.1 + float(k) * par.x * 0.02;
      vec2 p = tc - 0.5;
      p.y *= par.y;
      p = vec2(cos(angle) * p.x - sin(angle) * p.y, sin(angle) * p.x + cos(angle) * p.y);
      p.y /= par.y;
      vec2 uv = p + 0.5;
      resultColor = getBaseCol(uv);
      calEdges(uv, resultColor, false);
      if (resultColor.a != 0.0) {
        rgb += 0.1 * resultColor.rgb;
        rgbWeight += 0.1;
      }
      alpha += 0.1 * resultColor.a;
    }
    if (rgbWeight != 0.0) rgb /= rgbWeight;
    texColor = vec4(rgb, alpha);
  }
  resultColor = texColor;
  if (par.x == 0.0) calEdges(tc, texColor, camber.x != 0.0);
  return calResCol(resultColor, outColor);
}
)";

const char kShadowShakeFragment[] = R"(// shadow shake: a blurred, grainy shadow behind the picture
uniform vec4 par;
float shadowRand(vec2 co) { return fract(sin(dot(co, vec2(12.9898, 78.233))) * 43758.5453); }
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  vec4 texColor = getBaseCol2(tc);
  vec2 uv = (tc - 0.5) * 0.8 + 0.5 + par.xy;
  vec4 shadow = vec4(0.0);
  float total = 0.0;
  for (int r = -5; r <= 5; ++r) {
    for (int c = -5; c <= 5; ++c) {
      float weight = distance(vec2(5.0), vec2(float(r), float(c)));
      shadow += weight * getBaseCol2(vec2(uv.x + 0.06 * par.z * float(c),
                                          uv.y + 0.06 * par.w * float(r)));
      total += weight;
    }
  }
  shadow /= total;
  shadow.a *= sqrt(sqrt(shadowRand(uv)));
  if (shadow.a != 0.0) shadow.rgb /= shadow.a;
  shadow.a *= 0.5;
  if (texColor.a != 0.0) texColor.rgb /= texColor.a;
  resultColor = texColor;
  calEdges(tc, texColor, camber.x != 0.0);
  vec4 result = calResCol(resultColor, outColor);
  vec4 behind = calResCol(shadow, outColor);
  return max(result, max(vec4(0.0), behind) * (1.0 - result.a));
}
)";

const char kStrongWaveFragment[] = R"(// strong wave: a sine wave through the picture
uniform vec3 inpar;
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  tc = calCamber(tc);
  if (inpar[0] == 0.0) {
    tc.x += sin(-inpar[1] + tc.y * inpar[2]) * 0.02;
  } else {
    tc.y += sin(-inpar[1] + tc.x * inpar[2]) * 0.02;
  }
  vec4 texColor = getBaseCol(tc);
  resultColor = texColor;
  calEdges(tc, texColor, true);
  return calResCol(resultColor, outColor);
}
)";

// The bands are 0.2 and 0.1 thick with a gap of 0.03, all times scl, and par.x slides them along
// y. Multiplying their alpha by the picture's own alpha keeps the light off transparent areas.
const char kHighLightFragment[] = R"(// highlight: a slanted light band over the picture only
uniform vec2 par;
vec4 FUNCNAME(vec2 tc, vec4 outColor) {
  float k = -0.7 * par.y;
  float scl = max(1.0, par.y);
  float b1 = 1.0;
  float b2 = b1 + 0.2 * scl;
  float b3 = b2 + 0.03 * scl;
  float b4 = b3 + 0.1 * scl;
  float y = k * tc.x + par.x;
  vec4 light = vec4(0.0);
  if (tc.y > y + b1 && tc.y < y + b2) light = vec4(1.0, 1.0, 1.0, 0.8);
  else if (tc.y > y + b3 && tc.y < y + b4) light = vec4(1.0, 1.0, 1.0, 0.5);
  tc = calCamber(tc);
  vec4 texColor = getBaseCol2(tc);
  if (texColor.a != 0.0) texColor.rgb /= texColor.a;
  resultColor = texColor;
  calEdges(tc, texColor, camber.x != 0.0);
  float a = resultColor.a * outColor.a * wholeAlpha;
  vec4 picture = vec4(resultColor.rgb * a, a);
  float la = light.a * outColor.a * wholeAlpha * a;
  return vec4(light.rgb * la, la) + picture * (1.0 - la);
}
)";

// `k` steps that move by +-speed and turn at +-limit, starting upwards.
float swing(int32_t k, float speed, float limit) {
  // With speed 0.25 and limit 0.5 the values run 0.25, 0.5, 0.25, 0, -0.25, -0.5, -0.25. Clamping
  // at each turn keeps overshoot from adding up.
  float value = 0.0f, step = speed;
  for (int32_t i = 0; i < k; ++i) {
    value += step;
    if (value >= limit) {
      value = limit, step = -speed;
    } else if (value <= -limit) {
      value = -limit, step = speed;
    }
  }
  return value;
}

}  // namespace

void Breath_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps, (void)layer;
  m_substeps = 2 * speedLevel;
  // From rest, this acceleration covers 0.2 (half the way from 1 to 1.4) in m_halfPeriod substeps,
  // as 0.5 * a * t^2 = 0.2.
  m_acceleration = static_cast<float>(0.4 / (m_halfPeriod * m_halfPeriod));
}

void Breath_Controller::update(const Frame& frame, const Layer& layer) {
  float c = 1.0f;
  if (frame.index >= 1 && m_substeps >= 1) {
    float v = 0.0f, e = m_acceleration;
    bool rising = true;
    // Widened before the product, which could overflow 32 bits in a long loop.
    const int64_t count = static_cast<int64_t>(frame.index) * m_substeps;
    for (int64_t i = 0; i < count; ++i) {
      c = static_cast<float>(c + (0.5 * e + v));
      // v has to gain the acceleration that moved c in this substep, so it is saved before the
      // midpoint test may flip e.
      const float used = e;
      if ((rising && c >= 1.2) || (!rising && c <= 1.2)) rising = !rising, e = -e;
      // The size speeds up to 1.2 and slows down beyond it, so it is nearly at rest at 1.4 and 1;
      // resetting v there stops rounding errors from piling up over the cycles.
      if (c >= 1.4) {
        c = 1.4f, v = 0.0f;
      } else if (c <= 1.0f) {
        c = 1.0f, v = 0.0f;
      } else {
        v += used;
      }
    }
  }
  writeScale(layer, c, c);
}

void Heartbeat_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps, (void)layer;
  m_substeps = 2 * speedLevel;
  m_startSize = 2.0f;
  // Falls from rest at size 2 to size 1 in m_halfPeriod substeps, as 0.5 * a * t^2 = 1.
  m_acceleration = 2.0f / static_cast<float>(m_halfPeriod * m_halfPeriod);
}

void Heartbeat_Controller::update(const Frame& frame, const Layer& layer) {
  float c = m_startSize;
  if (frame.index > 0 && m_substeps > 0) {
    float v = 0.0f;
    bool beat = false;
    const int64_t count = static_cast<int64_t>(frame.index) * m_substeps;
    for (int64_t i = 0; i < count; ++i) {
      c -= static_cast<float>(v + 0.5 * m_acceleration);
      v += m_acceleration;
      // The first bounce at 1 sets beat, so the rise is turned back at 1.2; the second clears it,
      // and the size climbs until v runs out near 2. One cycle goes 2, 1, 1.2, 1, 2.
      if (c <= 1.0f) beat = !beat, v = -v;
      if (beat && c >= 1.2) v = -v;
    }
  }
  writeScale(layer, c, c);
}

Shake3_Controller::Shake3_Controller(int32_t motionType, bool isIn)
    : Stepped_Controller(motionType, isIn, kShake3Fragment, "par") {
  extendQuad(0.1f, true);
}

void Shake3_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps;
  m_speed = static_cast<float>(static_cast<float>(speedLevel) * 0.002);
  layer.scale[0] = 1.2f;
  // The shader divides by these, so a larger layer shifts by a smaller share of itself and the
  // movement on screen stays about equal. A width scale of 0.5 and a ratio of 2 give 12.5, a shift
  // of at most 0.04.
  m_noiseScaleX = static_cast<float>(m_scale[0] * 50.0 / ratio());
  m_noiseScaleY = m_scale[1] * 50.0f;
  if (m_isIn) writeAlpha(layer.colors, 1.0f);
}

void Shake3_Controller::update(const Frame& frame, const Layer& layer) {
  (void)layer;
  float t = 0.1f;
  // Without m_isIn the noise stays at t = 0.1, a bend that does not move.
  if (m_isIn) {
    for (int32_t i = 0; i < frame.index; ++i) t += m_speed;
  }
  glUniform3f(m_uniformLocation, t, m_noiseScaleX, m_noiseScaleY);
}

Shout2_Controller::Shout2_Controller(int32_t motionType, bool isIn)
    : Stepped_Controller(motionType, isIn, kShout2Fragment, "par") {
  extendQuad(0.5f, true);
}

void Shout2_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps;
  layer.scale[0] = 1.2f;
  m_angularSpeed = static_cast<float>(5.0 * speedLevel);
  m_growthRate = static_cast<float>(speedLevel * 0.1);
  m_shrinkRate = static_cast<float>(speedLevel * 0.0035);
  writeAlpha(layer.colors, 1.0f);
  m_aspect = m_camberAspect;
}

void Shout2_Controller::update(const Frame& frame, const Layer& layer) {
  static const double kFactors[9] = {-0.8, 0.6, -0.4, 0.3, -0.2, 0.1, -0.05, 0.02, -0.01};
  const float w0 = m_angularSpeed;
  // A speed of 0 never turns; its pause would never end.
  const float pauseEnd = w0 != 0.0f ? 400.0f / w0 : 0.0f;
  float s = 0.0f, angle = -16.0f, amplitude = 16.0f, w = w0;
  int32_t phase = 0;
  bool growing = true;
  for (int32_t i = 0; m_isIn && i < frame.index; ++i) {
    // At speed level 1 the picture grows by 0.1 a frame to 1.5 in about 15 frames and only then
    // starts to swing, while it shrinks back to 1 by 0.0035 a frame.
    if (growing) {
      s += m_growthRate;
      if (s < 1.5f) continue;
      s = 1.5f, growing = false;
    } else {
      s -= m_shrinkRate;
      if (s <= 1.0f) s = 1.0f;
    }
    angle += w;
    if (phase < 9) {
      // Even phases swing up to amplitude and odd ones down to -amplitude. Each turn narrows the
      // limit and takes the next factor, whose sign reverses the direction, so the signs in
      // kFactors must keep alternating.
      const bool turns = phase % 2 == 0 ? angle >= amplitude : angle <= -amplitude;
      if (!turns) continue;
      angle = phase % 2 == 0 ? amplitude : -amplitude;
      amplitude -= m_amplitudeDecrement;
      w = static_cast<float>(w0 * kFactors[phase]);
      ++phase;
      continue;
    }
    // After nine turns the angle creeps down to 0; from then on the picture is hidden by scale 0
    // while phase serves as the pause counter. At level 1, w0 is 5 and the loop restarts when
    // phase reaches 80.
    if (angle > 0.0f) continue;
    ++phase;
    s = 0.0f;
    if (static_cast<float>(phase) >= pauseEnd) {
      amplitude = 16.0f, w = w0, angle = -16.0f, phase = 0, growing = true;
    }
  }
  writeScale(layer, static_cast<float>(1.2 * s), s);
  writeValue(&layer.rotate[2], angle, layer.changed);
  // The blur follows the tilt: 16 degrees gives about 0.279, and an upright picture gets none.
  glUniform2f(m_uniformLocation, std::fabs(static_cast<float>(angle * 3.1415926 / 180.0)),
              m_aspect);
}

ShadowShake_Controller::ShadowShake_Controller(int32_t motionType, bool isIn)
    : Stepped_Controller(motionType, isIn, kShadowShakeFragment, "par") {
  extendQuad(0.5f, true);
}

void ShadowShake_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps;
  layer.scale[0] = 2.0f;
  if (m_isIn) writeAlpha(layer.colors, 1.0f);
  // Speeds of 11 and more would give no interval (or a negative one).
  m_interval = speedLevel < 10 ? 11 - speedLevel : 1;
  const int32_t pw = static_cast<int32_t>(m_scale[0] * static_cast<float>(m_outputWidth));
  const int32_t ph = static_cast<int32_t>(m_scale[1] * static_cast<float>(m_outputHeight));
  if (pw <= 0 || ph <= 0) {
    // A layer without pixels: the smallest jitter both ways.
    m_jitterX = m_jitterY = 0.001f;
  } else if (pw > ph) {
    // The shorter side gets the larger factor so that the jitter is equal in pixels: 400 x 100
    // gives 0.001 and 0.004, both 0.4 pixels a unit.
    m_jitterX = 0.001f, m_jitterY = static_cast<float>(pw * 0.001 / ph);
  } else {
    m_jitterX = static_cast<float>(ph * 0.001 / pw), m_jitterY = 0.001f;
  }
}

void ShadowShake_Controller::draw(float* par) const {
  par[0] = static_cast<float>(std::rand() % 100 - 50) * m_jitterX;
  par[1] = static_cast<float>(std::rand() % 98 - 49) * m_jitterY;
  par[2] = static_cast<float>(std::rand() % 100 - 50) * m_jitterX * 2.0f;
  par[3] = static_cast<float>(std::rand() % 98 - 49) * m_jitterY * 2.0f;
}

void ShadowShake_Controller::update(const Frame& frame, const Layer& layer) {
  (void)layer;
  float par[4];
  // Stands for frame 0, where the loop below does not run.
  draw(par);
  // Seeding with the current second makes the replay repeat its values within that second. With an
  // interval of 10, frames 1 to 10 use the first draw and 11 to 20 the second, so the shadow jumps
  // once per interval and again when the second changes.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int32_t i = 0; i < frame.index; i += m_interval) draw(par);
  glUniform4f(m_uniformLocation, par[0], par[1], par[2], par[3]);
}

StrongWave_Controller::StrongWave_Controller(int32_t motionType, bool isIn)
    : Stepped_Controller(motionType, isIn, kStrongWaveFragment, "inpar"),
      m_mode(isIn ? 0.0f : 1.0f) {
  extendQuad(0.1f, isIn);
}

void StrongWave_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps;
  m_speed = static_cast<float>(static_cast<float>(speedLevel) * 0.1);
  const float r = ratio();
  if (m_isIn) {
    layer.scale[0] = 1.2f;
    // Waves per picture follow the layer's shape: a square one gets 20 radians, a little over
    // three waves, and a taller one more.
    m_frequency = std::sqrt(r * m_scale[1] / m_scale[0]) * 20.0f;
    writeAlpha(layer.colors, 1.0f);
  } else {
    m_frequency = std::sqrt(m_scale[0] / (m_scale[1] * r)) * 20.0f;
  }
  // Below 10, and for a layer or output of no size (NaN, infinity), 10.
  if (!(m_frequency >= 10.0f) || std::isinf(m_frequency)) m_frequency = 10.0f;
}

void StrongWave_Controller::update(const Frame& frame, const Layer& layer) {
  (void)layer;
  m_phase = static_cast<float>(frame.index) * m_speed;
  glUniform3f(m_uniformLocation, m_mode, m_phase, m_frequency);
}

HighLight_Controller::HighLight_Controller(int32_t motionType, bool isIn)
    : Stepped_Controller(motionType, isIn, kHighLightFragment, "par") {}

void HighLight_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps;
  m_parY = 1.0f / m_camberAspect;
  const double c = m_parY * 0.7;
  m_speed = static_cast<float>(speedLevel * (1.0 + c) * 0.02);
  // With this start the lower edge of the band meets the corner (1, 1), so the light begins just
  // outside the picture.
  m_start = static_cast<float>(c);
  // par.x needs 50 / speedLevel frames from the start to -1, and the limit adds 25 frames at any
  // speed before the next sweep; level 1 repeats after about 75.
  m_wrapLimit = static_cast<float>(m_speed * -25.0 - 1.0);
  writeAlpha(layer.colors, 1.0f);
}

void HighLight_Controller::update(const Frame& frame, const Layer& layer) {
  (void)layer;
  float x = m_start;
  for (int32_t i = 0; m_isIn && i < frame.index; ++i) {
    x -= m_speed;
    // Written as a negation so that a NaN also goes back to the start.
    if (!(x > m_wrapLimit)) x = m_start;
  }
  glUniform2f(m_uniformLocation, x, m_parY);
}

void LightJump_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps, (void)layer;
  m_speed = static_cast<float>(speedLevel * 0.001);
  // A height scale of 0.5 gives a swing of 0.05, which level 1 reaches in about 50 frames, with
  // 200 for a full cycle.
  m_amplitude = static_cast<float>(m_scale[1] * 0.1);
}

void LightJump_Controller::update(const Frame& frame, const Layer& layer) {
  writeValue(&layer.translate[1], swing(frame.index, m_speed, m_amplitude), layer.changed);
}

void Rotate_Sway_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps;
  m_speed = static_cast<float>(speedLevel);
  writeAlpha(layer.colors, 1.0f);
}

void Rotate_Sway_Controller::update(const Frame& frame, const Layer& layer) {
  float angle = 0.0f;
  // Turns on steadily by speedLevel degrees a frame without wrapping, or else sways between -30
  // and 30, which takes 120 frames a cycle at level 1.
  if (m_isIn) {
    for (int32_t i = 0; i < frame.index; ++i) angle += m_speed;
  } else {
    angle = swing(frame.index, m_speed, 30.0f);
  }
  writeValue(&layer.rotate[2], angle, layer.changed);
}

}  // namespace ZrMotionFiliter
