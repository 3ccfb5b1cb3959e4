/*
 * Moves, tilts, spins or fades a whole layer while a loop lasts. Preparing turns the speed level
 * into per-frame steps; each update then replays the motion from its first frame up to k and
 * writes only the end state. No pose stores anything in its controller, so frames may be asked for
 * in any order, at a cost that grows with k. Preparation has to come first, and again when speed
 * level, scale, centre or output size changes, because steps and limits derive from them.
 */
#include "module/render/filters/motion/tyx_loop_controllers.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "module/render/filters/tyx_gl_objects.h"

namespace ZrMotionFiliter {

namespace {

// The spin comes before mp_Matrix, so the layer turns about its own x = 0 line. A corner at x = 1,
// z = 0 moves to x = cos(inangle), which is 0 at a quarter turn.
const char kTurnVertex[] =
    "// turn: the quad spun about its vertical axis\n"
    "uniform float inangle;\n"
    "uniform mat4 mp_Matrix;\n"
    "void FUNCNAME(vec3 v3Position, vec2 inUV) {\n"
    "  float s = sin(inangle);\n"
    "  float c = cos(inangle);\n"
    "  vec3 p = vec3(c * v3Position.x + s * v3Position.z, v3Position.y,\n"
    "                -s * v3Position.x + c * v3Position.z);\n"
    "  gl_Position = mp_Matrix * vec4(p, 1.0);\n"
    "  outUV = inUV;\n"
    "  outColor = inColor;\n"
    "}\n";

// One spring step of Float along one axis, held within -1..1.
void floatStep(float* position, float* speed, float* acceleration, float stiffness, float dt,
               double damping) {
  // Without damping, each step would shrink the swing slightly, by 1 - stiffness * dt * dt / 2 in
  // the product of position and speed. For stiffness 0.1 and dt 0.1 that is 0.9995, and Float's x
  // factor of 1.000500255 makes up for it. Changing stiffness or dt therefore needs a new factor.
  const double d = dt;
  const float next = static_cast<float>(*position + (*acceleration * 0.5 * d * d + *speed * d));
  float carried = *speed;
  // Hitting a limit drops the carried speed, so the spring starts back from rest under its own
  // pull.
  if (next >= 1.0f) {
    *position = 1.0f, carried = 0.0f;
  } else if (next <= -1.0f) {
    *position = -1.0f, carried = 0.0f;
  } else {
    *position = next;
  }
  *acceleration = -stiffness * *position;
  *speed = static_cast<float>((*acceleration * d + carried) * damping);
}

}  // namespace

void Loop_Controller::prepare(int32_t steps, int32_t speedLevel, const Layer& layer) {
  (void)steps;
  // Layers that are not opaque keep the alpha their corners already have, or write it in pose as
  // Flash does.
  if (opaque()) writeAlpha(layer.colors, 1.0f);
  prepareLoop(speedLevel);
}

void Loop_Controller::update(const Frame& frame, const Layer& layer) {
  pose(frame.index, layer.colors, layer.translate, layer.rotate, layer.changed);
}

void Roll_Controller::prepareLoop(int32_t speedLevel) {
  m_step = static_cast<float>(0.05 * speedLevel);
  const int axis = m_isIn ? 0 : 1;
  // Centre plus start equals scale plus 1 wherever the layer is placed: centre 0.2 and scale 0.5
  // give a start of 1.3.
  m_start = static_cast<float>(static_cast<double>(m_scale[axis]) + (1.0 - m_center[axis]));
}

void Roll_Controller::pose(int32_t k, float* colors, float* translate, float* rotate,
                           bool* changed) {
  (void)colors, (void)rotate;
  float p = m_start;
  // Nothing wraps or stops the offset. At speed level 1 a start of 2 reaches about 0 at frame 40
  // and runs on below it.
  for (int32_t i = 0; i < k; ++i) p -= m_step;
  writeValue(&translate[m_isIn ? 0 : 1], p, changed);
}

void Jump_Controller::prepareLoop(int32_t speedLevel) {
  m_substeps = 2 * speedLevel;
  m_top = m_scale[1];
  m_gravity = m_top / static_cast<float>(m_stepsPerHeight * m_stepsPerHeight);
}

// Repeats a long rise from -m_top to the upper limit, a short bounce between the two limits and a
// long fall back. Gravity is m_top / 2500, so the first rise takes 78 substeps, or 39 frames at
// speed level 1.
void Jump_Controller::pose(int32_t k, float* colors, float* translate, float* rotate,
                           bool* changed) {
  (void)colors, (void)rotate;
  float y = -m_top;
  float speed = 0.0f;
  bool turned = false;
  const double limit = 0.2 * m_top;
  for (int32_t frame = 0; frame < k && m_substeps > 0; ++frame) {
    for (int32_t step = 0; step < m_substeps; ++step) {
      y = static_cast<float>(0.5 * m_gravity + speed) + y;
      if (y >= limit) {
        turned = !turned;
        // Gravity is added before the sign flips, so the next substep exactly undoes this one: up
        // by speed + g/2, then down by the same amount.
        speed = -(speed + m_gravity);
      } else {
        speed += m_gravity;
      }
      // Only every second fall bounces here; with turned false the layer drops through to the
      // bottom, where its speed runs out.
      if (y <= -limit && turned) speed = -speed;
    }
  }
  writeValue(&translate[1], y, changed);
}

void Rock_Controller::prepareLoop(int32_t speedLevel) {
  const double s = speedLevel;
  const double sy = m_scale[1];
  m_angleStep = static_cast<float>(speedLevel);
  m_xStep = static_cast<float>(s * 0.002);
  m_xLimit = static_cast<float>(sy * 0.2);
  m_topSpeed = static_cast<float>(s * 0.005);
  const double v = m_topSpeed;
  // A layer of no height does not hop.
  m_gravity = sy != 0.0 ? static_cast<float>(0.5 * v * v / (2.0 * sy)) : 0.0f;
  // This product is a quarter of the top speed squared, so the start speed is half the top speed.
  // Speeding up from one to the other covers 1.5 scales, exactly from rest to m_topHeight. Speed
  // level 10 and scale 1 give top speed 0.05, gravity 0.000625 and a 40-frame rise.
  const double reach = static_cast<double>(m_gravity) * sy;
  m_startSpeed = static_cast<float>(std::sqrt(reach > 0.0 ? reach : 0.0));
  m_topHeight = m_scale[1];
}

void Rock_Controller::pose(int32_t k, float* colors, float* translate, float* rotate,
                           bool* changed) {
  (void)colors;
  const float rest = -0.5f * m_scale[1];
  float angle = 0.0f, x = 0.0f, y = rest;
  float angleSpeed = m_angleStep, xSpeed = m_xStep, ySpeed = m_startSpeed;
  for (int32_t i = 0; i < k; ++i) {
    angle += angleSpeed;
    // The overshoot is cut off, not reflected: speed level 4 gives 4, 8, 12, 15, 11.
    if (angle >= 15.0f) {
      angle = 15.0f, angleSpeed = -m_angleStep;
    } else if (angle <= -15.0f) {
      angle = -15.0f, angleSpeed = m_angleStep;
    }
    x += xSpeed;
    if (x >= m_xLimit) {
      x = m_xLimit, xSpeed = -m_xStep;
    } else if (x <= -m_xLimit) {
      x = -m_xLimit, xSpeed = m_xStep;
    }
    const float n = ySpeed + m_gravity;
    if (n >= m_topSpeed) {
      y = m_topHeight, ySpeed = -m_topSpeed;
    } else {
      y = static_cast<float>(y + (static_cast<double>(ySpeed) + 0.5 * m_gravity));
      // A fall starts at -m_topSpeed and slows. Once its speed is no longer below -m_startSpeed
      // the hop is over, and y is set to rest so that rounding cannot build up from hop to hop.
      if (n >= 0.0f || n < -m_startSpeed) {
        ySpeed = n;
      } else {
        y = rest, ySpeed = m_startSpeed;
      }
    }
  }
  writeValue(&rotate[2], angle, changed);
  writeValue(&translate[0], x, changed);
  writeValue(&translate[1], y, changed);
}

void Float_Controller::prepareLoop(int32_t speedLevel) {
  m_substeps = static_cast<float>(speedLevel);
  m_xTimeStep = 0.1f;
  m_yTimeStep = 0.2f;
  m_rotationStep = 0.1f;
}

void Float_Controller::pose(int32_t k, float* colors, float* translate, float* rotate,
                            bool* changed) {
  (void)colors;
  float x = 1.0f, y = 1.0f, angle = m_rotationLimit;
  if (k > 0 && m_substeps > 0.0f) {
    float xSpeed = 0.0f, xAcceleration = -m_stiffness;
    float ySpeed = 0.0f, yAcceleration = -m_stiffness;
    float angleSpeed = -m_rotationStep;
    for (int32_t frame = 0; frame < k; ++frame) {
      int32_t done = 0;
      do {
        const float before = x;
        floatStep(&x, &xSpeed, &xAcceleration, m_stiffness, m_xTimeStep, 1.000500255);
        floatStep(&y, &ySpeed, &yAcceleration, m_stiffness, m_yTimeStep, 1.0020043);
        angle += angleSpeed;
        if (angle > m_rotationLimit) angle = m_rotationLimit;
        if (angle < -m_rotationLimit) angle = -m_rotationLimit;
        // The tilt reverses when x crosses the middle, not at its own limit, so it waits at the
        // limit until then. If x was exactly 0, its new sign picks the direction.
        if (before > 0.0f && x <= 0.0f) {
          angleSpeed = m_rotationStep;
        } else if (before < 0.0f && x >= 0.0f) {
          angleSpeed = -m_rotationStep;
        } else if (before == 0.0f) {
          angleSpeed = x > 0.0f ? -m_rotationStep : m_rotationStep;
        }
        ++done;
      } while (static_cast<float>(done) < m_substeps);
    }
  }
  const double w = static_cast<float>(m_outputWidth);
  const double h = static_cast<float>(m_outputHeight);
  writeValue(&translate[0], static_cast<float>(w * (static_cast<double>(x) * m_scale[0]) * 0.0002),
             changed);
  writeValue(&translate[1], static_cast<float>(h * (static_cast<double>(y) * m_scale[1]) * 0.00005),
             changed);
  writeValue(&rotate[2], angle, changed);
}

void Shake_Controller::prepareLoop(int32_t speedLevel) {
  m_amplitude = m_isIn ? 0.5f : 0.1f;
  // Speeds of 11 and more would give no interval (or a negative one).
  m_interval = speedLevel < 10 ? 11 - speedLevel : 1;
  const int32_t across = static_cast<int32_t>(m_scale[0] * static_cast<float>(m_outputWidth));
  const int32_t down = static_cast<int32_t>(m_scale[1] * static_cast<float>(m_outputHeight));
  m_size = across < down ? across : down;
  if (m_size < 1) m_size = 1;
  // Pairs the smaller pixel size with an output side. Scales of 0.5 on 1920 x 1080 give size 540
  // and length 1080, so offsets stay within 0.5 times the amplitude.
  m_length = static_cast<float>(across <= down ? m_outputWidth : m_outputHeight);
  if (m_length <= 0.0f) m_length = 1.0f;  // an output of unknown size
}

void Shake_Controller::pose(int32_t k, float* colors, float* translate, float* rotate,
                            bool* changed) {
  (void)colors, (void)rotate;
  // Seeding with the current second makes calls within that second draw the same series, so the
  // position holds between jumps.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  float x = 0.0f, y = 0.0f;
  // The last draw wins. Speed level 5 gives an interval of 6: frames 1 to 6 use the first pair,
  // frame 7 the second.
  for (int32_t i = 0; i < k; i += m_interval) {
    x = static_cast<float>((std::rand() % m_size) * 2 - m_size) / m_length * m_amplitude;
    y = static_cast<float>((std::rand() % m_size) * 2 - m_size) / m_length * m_amplitude;
  }
  writeValue(&translate[0], x, changed);
  writeValue(&translate[1], y, changed);
}

void Flash_Controller::prepareLoop(int32_t speedLevel) {
  m_step = static_cast<float>(0.05 * speedLevel);
}

void Flash_Controller::pose(int32_t k, float* colors, float* translate, float* rotate,
                            bool* changed) {
  (void)translate, (void)rotate, (void)changed;
  // Starts transparent; speed level 1 takes about 20 frames to become opaque and as many to fade
  // again.
  float a = 0.0f, speed = m_step;
  for (int32_t i = 0; i < k; ++i) {
    const float next = a + speed;
    if (next >= 1.0f) {
      a = 1.0f, speed = -m_step;
    } else if (next <= 0.0f) {
      a = 0.0f, speed = m_step;
    } else {
      a = next;
    }
  }
  writeAlpha(colors, a);
}

std::string Turn_Controller::GetVertexShader() { return kTurnVertex; }

void Turn_Controller::InitUniforms(GLuint program) {
  Loop_Controller::InitUniforms(program);
  m_angleLocation = TYXGLObjects::uniformLocation(program, "inangle");
}

void Turn_Controller::prepareLoop(int32_t speedLevel) {
  // Radians per frame: speed level 1 is 3 degrees, a full turn in 120 frames.
  m_step = static_cast<float>(speedLevel * 3.1415926 / 60.0);
}

void Turn_Controller::pose(int32_t k, float* colors, float* translate, float* rotate,
                           bool* changed) {
  (void)colors, (void)translate, (void)rotate, (void)changed;
  float angle = 0.0f;
  for (int32_t i = 0; i < k; ++i) angle += m_step;
  glUniform1f(m_angleLocation, angle);
  // Its back shows while it turns; AfterDraw turns culling on again.
  glDisable(GL_CULL_FACE);
}

// Culling goes on whatever its state was before pose, so this has to follow each draw of a turning
// layer.
void Turn_Controller::AfterDraw() { glEnable(GL_CULL_FACE); }

}  // namespace ZrMotionFiliter
