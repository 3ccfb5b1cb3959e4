/*
 * Simulates small physical motions and writes the resulting size, offset, angle and alpha to the
 * layer. prepare() scales speeds and accelerations to the step count, so it must run before
 * update(). Each update() replays its motion from the starting state up to the requested frame;
 * nothing is carried between frames, and the work grows with the number of frames replayed.
 * Motions that play backwards do so by simulating the frames that remain instead of those that
 * have passed.
 */
#include "module/render/filters/motion/tyx_spring_controllers.h"

#include <algorithm>
#include <cmath>

namespace ZrMotionFiliter {

namespace {

// n held at 1 or more: the hosts never pass less, a direct caller may.
int32_t atLeastOne(int32_t steps) { return steps > 1 ? steps : 1; }

// One of LittleShake's two state machines.
struct Shaker {
  float position = 0.0f;
  float speed = 0.0f;
  float acceleration = 0.0f;
  // Counts the turns made so far and so selects the next turning point. In the horizontal shake 4
  // means finished.
  int32_t state = 0;

  // Sets the turn value and reverses the motion.
  void turn(float value) {
    // Speed and acceleration flip together, so the motion keeps gaining speed in the new
    // direction. Setting the exact turn value drops the overshoot of this frame.
    position = value, speed = -speed, acceleration = -acceleration;
    ++state;
  }
};

// Swings from 0 to A, to -A, back to A and stops at -A/2, which for A = 0.15 is -0.075. In state 4
// speed and acceleration are zero, so further calls leave the position where it is.
void shakeHorizontal(Shaker* m, float amplitude) {
  const float next = static_cast<float>(m->position + (m->acceleration * 0.5 + m->speed));
  m->speed += m->acceleration;
  if (m->state == 0 && next >= amplitude) {
    m->turn(amplitude);
  } else if (m->state == 1 && next <= -amplitude) {
    m->turn(-amplitude);
  } else if (m->state == 2 && next >= amplitude) {
    m->turn(amplitude);
  } else if (m->state == 3 && next <= -0.5 * amplitude) {
    m->position = static_cast<float>(-0.5 * amplitude);
    m->speed = m->acceleration = 0.0f;
    m->state = 4;
  } else {
    m->position = next;
  }
}

// Mirrors the horizontal step by subtracting the movement: from 0 to -A, up to A, down to 0.7 A.
// After that third turn no branch matches, and the position moves on upwards until the caller
// stops stepping.
void shakeVertical(Shaker* m, float amplitude) {
  const float next = static_cast<float>(m->position - (m->acceleration * 0.5 + m->speed));
  m->speed += m->acceleration;
  if (m->state == 0 && next <= -amplitude) {
    m->turn(-amplitude);
  } else if (m->state == 1 && next >= amplitude) {
    m->turn(amplitude);
  } else if (m->state == 2 && next <= 0.7 * amplitude) {
    m->turn(static_cast<float>(0.7 * amplitude));
  } else {
    m->position = next;
  }
}

}  // namespace

void Spring_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  if (m_isIn) writeAlpha(layer.colors, 1.0f);
  // Spreads 100 substeps over the motion: 25 steps give 4 substeps a frame.
  m_substeps = static_cast<float>(100.0 / atLeastOne(steps));
}

// The loop tests after each pass, so it runs at least once and rounds a fractional m_substeps up:
// 4 gives 4 passes, 2.5 gives 3. The first pass from rest has g = 0.04, size 0.02 and speed
// 0.0348.
float Spring_Controller::integrate(int32_t frames) const {
  float c = 0.0f, v = 0.0f;
  for (int32_t frame = 0; frame < frames; ++frame) {
    int32_t j = 1;
    do {
      const float g = static_cast<float>((1.0 - c) * m_stiffness);
      c = static_cast<float>(g * 0.5 + v + c);
      v = (v + g) * m_damping;
    } while (m_substeps > static_cast<float>(j++));
  }
  return c;
}

void Spring_Controller::update(const Frame& frame, const Layer& layer) {
  float c = 0.0f;
  if (m_isIn) {
    // After 100 substeps the size is set to exactly 1, because the spring only approaches it.
    if (static_cast<float>(frame.index) * m_substeps >= 100.0f) {
      c = 1.0f;
    } else if (frame.index > 0 && m_substeps > 0.0f) {
      c = integrate(frame.index);
    }
  } else {
    const int64_t r = static_cast<int64_t>(frame.index) - frame.delay;
    // The exit shows the entrance at the number of frames still left. With duration 25, delay 10
    // and 25 steps, frame 20 has r = 10 and rem = 15, so it takes the size after 15 entrance
    // frames. Before the delay the size is 1, and once no frames are left it is 0.
    const int64_t rem = frame.duration - r;
    if (r < 0) {
      c = 1.0f;
    } else if (rem <= 0) {
      c = 0.0f;
    } else if (static_cast<float>(rem) * m_substeps >= 100.0f) {
      c = 1.0f;
    } else if (m_substeps > 0.0f) {
      c = integrate(static_cast<int32_t>(rem));
    }
  }
  writeScale(layer, c, c);
}

void SpringInOut_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  const double n = atLeastOne(steps);
  if (m_isIn) {
    writeAlpha(layer.colors, 1.0f);
    // t is the time in which the start speed falls to zero, and the gain makes the distance
    // covered by then 1.2. For 30 steps t is about 19.02, so the peak comes on frame 20 and the
    // fall back to 1 ends on frame 28.
    const float t = static_cast<float>(3.0 * n / 4.7320508075688767);
    m_inDeceleration = 0.01f / t;
    m_inGain = static_cast<float>(1.2 / (0.5 * m_inDeceleration * t * t));
  } else {
    // Same scheme for the exit: the swell adds 0.2 by time t, about 10.98 frames for 30 steps, so
    // the peak is 1.2.
    const float t = static_cast<float>(n * 1.7320508075688772 / 4.7320508075688767);
    m_outDeceleration = 0.006f / t;
    m_outGain = static_cast<float>(0.2 / (0.5 * m_outDeceleration * t * t));
  }
}

float SpringInOut_Controller::entrance(int32_t frames) const {
  float s = 0.0f, v = m_inStartSpeed;
  bool peaked = false;
  for (int32_t i = 0; i < frames; ++i) {
    const float next = v - m_inDeceleration;
    if (!peaked && next <= 0.0f) {
      // The peak is pinned to 1.2 and the speed to 0, so the fall starts from the same state
      // whatever the step count. `peaked` also keeps the stop at 1 from acting on the way up.
      peaked = true, s = 1.2f, v = 0.0f;
    } else {
      s = static_cast<float>(s + (v - 0.5 * m_inDeceleration) * m_inGain);
      v = next;
    }
    if (peaked && s <= 1.0f) return 1.0f;
  }
  return s;
}

float SpringInOut_Controller::exit(const Frame& frame) const {
  float s = 1.0f, v = m_outStartSpeed;
  for (int32_t i = frame.delay > 0 ? frame.delay : 0; i < frame.index; ++i) {
    s = static_cast<float>(s + (v - 0.5 * m_outDeceleration) * m_outGain);
    if (s <= 0.0f) return 0.0f;
    // The last frame of the duration gives 0 even if the curve is not there yet; with 30 steps it
    // would still be near 0.6 after 30 frames.
    if (static_cast<int64_t>(i) - frame.delay + 1 >= frame.duration) return 0.0f;
    v -= m_outDeceleration;
  }
  return s;
}

void SpringInOut_Controller::update(const Frame& frame, const Layer& layer) {
  float s = m_isIn ? 0.0f : 1.0f;
  if (frame.index > 0) s = m_isIn ? entrance(frame.index) : exit(frame);
  writeScale(layer, s, s);
}

void ElasticBall_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel, (void)layer;
  const int32_t n = atLeastOne(steps);
  const float t = static_cast<float>(n / 6.0);
  // The drop takes one sixth of the steps, t. Each bounce acceleration is -2 v / t, which cancels
  // its speed v over t frames. For 60 steps t = 10, gravity is 0.015 and the speeds are -0.12,
  // -0.072, -0.0288 and -0.00576.
  m_gravity = static_cast<float>(2.0 * m_dropHeight / (t * t));
  m_bounceSpeeds[0] = static_cast<float>(m_gravity * t * -0.8);
  m_bounceSpeeds[1] = static_cast<float>(0.6 * m_bounceSpeeds[0]);
  m_bounceSpeeds[2] = static_cast<float>(0.4 * m_bounceSpeeds[1]);
  m_bounceSpeeds[3] = static_cast<float>(0.2 * m_bounceSpeeds[2]);
  for (int b = 0; b < 4; ++b) {
    m_bounceAccelerations[b] = static_cast<float>(m_bounceSpeeds[b] * -2.0 / t);
  }
  m_ratio = ratio();
  m_radians = radians();
  m_alphaStep = static_cast<float>(1.0 / (0.5 * t));
  // From 45 degrees the remaining 315 are spread over five times t, the part after the first
  // landing, to end at a full turn.
  m_angleStep = static_cast<float>(315.0 / (t * 5.0));
  m_offsetStep = -m_startOffset / static_cast<float>(n);
}

void ElasticBall_Controller::update(const Frame& frame, const Layer& layer) {
  float x = m_startOffset, y = -m_dropHeight, angle = m_startAngle, alpha = 0.0f;
  if (m_isIn) {
    float g = m_gravity, v = 0.0f;
    int32_t bounces = 0;
    for (int32_t i = 0; i < frame.index; ++i) {
      y = static_cast<float>(y + (g * 0.5 + v));
      // The limit of 4 matches the five array entries. The fifth entry stays zero, so the fifth
      // landing leaves the ball at rest at y = 0.
      if (y >= 0.0f && bounces <= 4) {
        g = m_bounceAccelerations[bounces], v = m_bounceSpeeds[bounces], y = 0.0f;
        ++bounces;
      }
      if (bounces > 0) angle += m_angleStep;
      x += m_offsetStep;
      v += g;
      alpha += m_alphaStep;
    }
  }
  writeAlpha(layer.colors, std::min(1.0f, alpha));
  const float xx = std::min(0.0f, x);
  const float c = std::cos(m_radians), s = std::sin(m_radians);
  // Turns the offset by the layer's angle. x and y differ in unit by the aspect, so the cross
  // terms are multiplied or divided by m_ratio.
  writeValue(&layer.translate[0], c * xx - s * y * m_ratio, layer.changed);
  writeValue(&layer.translate[1], s * xx / m_ratio + c * y, layer.changed);
  writeValue(&layer.rotate[2], std::min(2.0f * 180.0f, angle), layer.changed);
}

void JumpOut_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  const int32_t n = atLeastOne(steps);
  m_substeps = 50.0f / static_cast<float>(n);
  // Damping follows the substeps per frame: 100 steps give S = 0.5 and 0.975. simulate() uses it
  // only for S up to 1.
  m_damping = static_cast<float>(m_substeps * -0.05 + 1.0);
  m_ratio = ratio();
  m_radians = radians();
  m_progressStep = 1.0f / static_cast<float>(n);
  // The swing travels 14 degrees in all, three and a half sweeps between -2 and 2.
  m_swingStep = static_cast<float>(-2.0 * -7.0 / n);
  writeAlpha(layer.colors, 1.0f);
}

JumpOut_Controller::State JumpOut_Controller::simulate(int32_t frames) const {
  float x = m_startOffset, acc = -m_stiffness * x, u = 0.0f;
  float angle = m_swingLimit, swingSpeed = m_swingStep, p = 0.0f;
  const float S = m_substeps;
  for (int32_t frame = 0; frame < frames; ++frame) {
    // Above 1, the whole substeps run undamped, then one fractional step follows and the speed is
    // damped once by 0.9. S = 2.5 gives two whole steps and one of 0.5; for S = 2 the fraction is
    // 0, but the damping still applies.
    if (S > 1.0f) {
      const float whole = std::floor(S);
      for (int32_t j = 0; j < static_cast<int32_t>(whole); ++j) {
        x = static_cast<float>(x + (acc * 0.5 + u));
        acc = -m_stiffness * x;
        u += acc;
      }
      const double f = S - whole;
      x = static_cast<float>(x + (acc * 0.5 * f * f + f * u));
      acc = -m_stiffness * x;
      u = static_cast<float>((acc * f + u) * 0.9);
    } else {
      const double s = S;
      x = static_cast<float>(x + (acc * 0.5 * s * s + s * u));
      acc = -m_stiffness * x;
      u = static_cast<float>((acc * s + u) * m_damping);
    }
    angle += swingSpeed;
    // m_swingLimit is negative, so its negation is the upper bound.
    if (angle >= -m_swingLimit) {
      angle = -m_swingLimit, swingSpeed = -swingSpeed;
    } else if (angle < m_swingLimit) {
      angle = m_swingLimit, swingSpeed = -swingSpeed;
    }
    p += m_progressStep;
    // Small leftovers are halved near the end so that setting the offset to 0 at full progress
    // does not show as a jump. Holding p at 1 makes later frames reset offset and angle again.
    if (static_cast<double>(p) >= 0.9 && std::fabs(x) < 0.01f) x *= 0.5f;
    if (p >= 1.0f) x = 0.0f, angle = 0.0f;
    p = std::min(1.0f, p);
  }
  return State{x, p, angle};
}

void JumpOut_Controller::update(const Frame& frame, const Layer& layer) {
  // The state before any frame has size 0, so it serves both the entrance's start and an exit with
  // no frames left.
  State state = simulate(0);
  if (m_isIn) {
    if (frame.index > 0) state = simulate(frame.index);
  } else {
    const int64_t r = static_cast<int64_t>(frame.index) - frame.delay;
    const int64_t rem = frame.duration - r;
    if (r < 0) {
      state = State{0.0f, 1.0f, 0.0f};
    } else if (rem > 0) {
      state = simulate(static_cast<int32_t>(rem));
    }
  }
  // The offset runs along the layer's own vertical axis, whose direction after the turn is (-sin,
  // cos).
  writeValue(&layer.translate[0], -std::sin(m_radians) * state.offset * m_ratio, layer.changed);
  writeValue(&layer.translate[1], std::cos(m_radians) * state.offset, layer.changed);
  writeScale(layer, state.size, state.size);
  writeValue(&layer.rotate[2], state.angle, layer.changed);
}

void LittleShake_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)speedLevel;
  const int32_t n = atLeastOne(steps);
  m_amplitudeX = 0.15f;
  m_amplitudeY = 0.1f;
  m_delayX = static_cast<float>(n / 6.0);
  m_accelerationY = static_cast<float>(0.7000000104308128 / (static_cast<double>(n) * n));
  const float rest = static_cast<float>(n) - m_delayX;
  // The swing path 0.15 + 0.3 + 0.3 + 0.225 is 0.975 long, and half the acceleration times the
  // time squared must cover it, hence about 1.95. For 60 steps the delay is 10 frames and the
  // acceleration 1.95 / 2500 = 0.00078.
  m_accelerationX = static_cast<float>(1.9500000774860382 / (rest * rest));
  writeAlpha(layer.colors, 1.0f);
  m_ratio = ratio();
  m_radians = radians();
}

void LittleShake_Controller::update(const Frame& frame, const Layer& layer) {
  Shaker across, down;
  across.acceleration = m_accelerationX;
  down.acceleration = m_accelerationY;
  // The entrance runs the whole shake backwards; the exit waits for its delay.
  const int32_t first = m_isIn ? 0 : std::max(0, frame.delay);
  // An entrance of 30 frames at frame 10 replays 20 steps. Once the index reaches the duration
  // none are left, and the layer sits at its own place.
  const int64_t count = m_isIn ? static_cast<int64_t>(frame.duration) - frame.index : frame.index;
  const float horizontalStart = m_delayX + static_cast<float>(m_isIn ? 0 : frame.delay);
  for (int64_t i = first; i < count; ++i) {
    if (static_cast<float>(i) >= horizontalStart) shakeHorizontal(&across, m_amplitudeX);
    shakeVertical(&down, m_amplitudeY);
  }
  // A finished horizontal shake hides the layer, which ends the exit and, played backwards, lets
  // the entrance begin unseen.
  writeAlpha(layer.colors, across.state == 4 ? 0.0f : 1.0f);
  const float x = across.position, y = down.position;
  const float c = std::cos(m_radians), s = std::sin(m_radians);
  writeValue(&layer.translate[0], c * x - s * y * m_ratio, layer.changed);
  writeValue(&layer.translate[1], c * y + s * x / m_ratio, layer.changed);
}

}  // namespace ZrMotionFiliter
