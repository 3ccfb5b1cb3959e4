// The caption animators. Each UpdateFrame replays a glyph's counted frames
// from the copies kept by CalInfo.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "helper/tyx_logger.h"
#include "module/render/filters/caption/tyx_subtitle_control.h"

namespace ZrSubtitleEffectStream {

namespace {

// Animation length over a staggered line: steps / ((glyphs - 1) * share + 1).
float staggeredPeriod(int stepCount, int glyphCount, float share) {
  // The result is the number of frames one glyph takes when each starts share * period after the
  // one before. With 38 steps, 10 glyphs and share 0.1 the period is 38 / 1.9 = 20: starts are 2
  // frames apart, the last glyph starts at 18 and ends at 38.
  return static_cast<float>(stepCount) / (static_cast<float>(glyphCount - 1) * share + 1.0f);
}

// Sub-steps run per counted frame: the smallest whole number >= 1 that is
// >= `subSteps`; 0 when it is unbounded (a period of 0 frames).
int wholeSubSteps(float subSteps) {
  // Converting an infinite or NaN float to int is undefined, so this test must precede the cast.
  // Otherwise 2.1 gives 3 and 0.4 gives 1.
  if (!std::isfinite(subSteps)) return 0;
  return std::max(1, static_cast<int>(std::ceil(subSteps)));
}

}  // namespace

// ---- Print: glyphs appear one after another ----

void Print_Controller::InitVertexColors(float* colors, int count, float) {
  initHiddenOnEntrance(colors, count);
}

void Print_Controller::CalInfo(int stepCount, int glyphCount, const float*, const float* colors,
                               bool keepCopies) {
  // Guards the integer division; with no glyphs the earlier interval stays.
  if (glyphCount > 0) {
    // The division drops the remainder before the conversion: 50 steps over 8 glyphs give 6 frames
    // each. With more glyphs than steps the interval is 0 and the glyphs switch together.
    const float interval = static_cast<float>(stepCount / glyphCount);
    (m_isIn ? m_inInterval : m_outInterval) = interval;
  }
  if (keepCopies) keepColors(colors, glyphCount);
}

void Print_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames, float*,
                                   float* colors, float*, float*, float*) {
  const float n = static_cast<float>(frameIndex);
  for (int i = 0; i < glyphCount; ++i) {
    const float fi = static_cast<float>(i);
    if (m_isIn) {
      // The comparison is strict, so glyph 0 appears at frame 1, and with an interval of 6 glyph 2
      // appears at frame 13. Until then the glyph shows the alpha saved by CalInfo.
      setAlpha(colors, i, fi * m_inInterval < n ? 1.0f : savedAlpha(i));
    } else {
      // delayFrames shifts the exit only; the entrance counts from frame 0.
      const bool gone = fi * m_outInterval + static_cast<float>(delayFrames) < n;
      setAlpha(colors, i, gone ? 0.0f : savedAlpha(i));
    }
  }
}

// ---- Print2: glyphs fade one after another ----

void Print2_Controller::InitVertexColors(float* colors, int count, float) {
  initHiddenOnEntrance(colors, count);
}

void Print2_Controller::CalInfo(int stepCount, int glyphCount, const float*, const float* colors,
                                bool keepCopies) {
  // With 40 steps and 11 glyphs, t = 40 / 2 = 20, so glyphs start 2 frames apart and alpha changes
  // by 0.05 per frame.
  const float t = staggeredPeriod(stepCount, glyphCount, 0.1f);
  (m_isIn ? m_inStagger : m_outStagger) = 0.1f * t;
  (m_isIn ? m_inRate : m_outRate) = 1.0f / t;
  if (keepCopies) keepColors(colors, glyphCount);
}

void Print2_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames, float*,
                                    float* colors, float*, float*, float*) {
  for (int i = 0; i < glyphCount; ++i) {
    // Alpha is worked out from the saved copy and not from the colour buffer, so drawing the same
    // frame twice gives the same result.
    const float a0 = savedAlpha(i);
    const float fi = static_cast<float>(i);
    const float start =
        m_isIn ? m_inStagger * fi : m_outStagger * fi + static_cast<float>(delayFrames);
    const int k = countedFrames(frameIndex, start);
    float alpha = a0;
    // k = 0 leaves the saved alpha (also when the rate is unbounded).
    if (k > 0) {
      // Clamping holds finished glyphs at 1 or 0. From a saved alpha of 0 and a rate of 0.05, 10
      // counted frames give 0.5 and 20 or more give 1.
      alpha = m_isIn ? std::min(1.0f, a0 + static_cast<float>(k) * m_inRate)
                     : std::max(0.0f, a0 - static_cast<float>(k) * m_outRate);
    }
    setAlpha(colors, i, alpha);
  }
}

// ---- Print3: glyphs slide in from the right ----

void Print3_Controller::PrepareGlyphs(float* vertices, int count) {
  // This distance takes a point m_scale[0] to the left of the centre to x = 1. With centre 0.2 and
  // scale 0.3 the travel is 1.1, and the point at -0.1 moves to 1.
  m_travel = m_scale[0] + (1.0f - m_center[0]);
  m_homes.clear();
  const int glyphs = glyphsIn(count);
  // Homes hold the left and right x of each quad and must be taken before the entrance shift
  // below, which moves the same vertices.
  for (int i = 0; i < glyphs; ++i) m_homes.push_back({quad(vertices, i)[0], quad(vertices, i)[6]});
  if (m_isIn) shiftGlyphs(vertices, count, m_travel, 0.0f);
}

void Print3_Controller::InitVertexColors(float* colors, int count, float) {
  initHiddenOnEntrance(colors, count);
}

void Print3_Controller::CalInfo(int stepCount, int glyphCount, const float* vertices,
                                const float* colors, bool keepCopies) {
  // Glyphs start 1.3 periods apart and each slides for one period, which adds up to (n - 1) * 1.3
  // + 1 periods. With 140 steps and 11 glyphs t = 140 / 14 = 10: the last glyph starts at 130 and
  // ends at 140. The step below divides m_travel, so PrepareGlyphs has to run first.
  const float t = static_cast<float>(stepCount) /
                  (static_cast<float>(glyphCount - 1) * 0.3f + static_cast<float>(glyphCount));
  (m_isIn ? m_inPeriod : m_outPeriod) = t;
  (m_isIn ? m_inStep : m_outStep) = m_travel / t;
  if (keepCopies) {
    keepVertices(vertices, glyphCount);
    keepColors(colors, glyphCount);
  }
}

void Print3_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames,
                                    float* vertices, float* colors, float*, float*, float*) {
  // UpdateFrame indexes m_homes, so it stops at the number of glyphs that PrepareGlyphs recorded,
  // even if the caller passes more.
  const int glyphs = std::min(glyphCount, static_cast<int>(m_homes.size()));
  for (int i = 0; i < glyphs; ++i) {
    // Every call starts again from the saved vertices and replays the movement, so a frame does
    // not depend on which one was drawn before.
    restoreGlyph(vertices, i);
    setAlpha(colors, i, savedAlpha(i));
    const Home& home = m_homes[i];
    const float* v = quad(vertices, i);
    if (m_isIn) {
      const int k = countedFrames(frameIndex, m_inPeriod * 1.3f * static_cast<float>(i));
      // v points into the live vertices, so the condition sees each move. The glyph becomes
      // visible with its first move.
      for (int j = 0; j < k && v[0] > home.left; ++j) {
        moveGlyph(vertices, i, -m_inStep, 0.0f);
        setAlpha(colors, i, 1.0f);
      }
      // The last step may overshoot; snapping both edges restores the exact position and width.
      if (v[0] < home.left) setGlyphX(vertices, i, home.left, home.right);
    } else {
      // Counts from the end of the line, so the last glyph leaves first.
      const float start = m_outPeriod * static_cast<float>(glyphCount - 1 - i) * 1.3f +
                          static_cast<float>(delayFrames);
      const int k = countedFrames(frameIndex, start);
      for (int j = 0; j < k; ++j) moveGlyph(vertices, i, m_outStep, 0.0f);
      // Once a glyph has gone further than the travel distance it is hidden.
      if (v[0] > home.left + m_travel) setAlpha(colors, i, 0.0f);
    }
  }
}

// ---- Bomb: glyphs pop out of their centres on a spring ----

void Bomb_Controller::PrepareGlyphs(float* vertices, int count) {
  m_records.clear();
  const int glyphs = glyphsIn(count);
  for (int i = 0; i < glyphs; ++i) {
    const float* v = quad(vertices, i);
    // Elements 0 and 6 are the left and right x of a quad, 1 and 4 its two y values. Centre and
    // half size must be read before the loop below collapses the quads.
    m_records.push_back({(v[0] + v[6]) / 2.0f, (v[1] + v[4]) / 2.0f, std::fabs(v[6] - v[0]) / 2.0f,
                         std::fabs(v[1] - v[4]) / 2.0f, 0.0f, 0.0f});
  }
  if (!m_isIn) return;
  // Size 0 puts all corners on the centre, which hides the glyph without touching its alpha.
  for (int i = 0; i < glyphs; ++i) placeGlyph(vertices, i, 0.0f);
}

void Bomb_Controller::CalInfo(int stepCount, int glyphCount, const float* vertices,
                              const float* colors, bool keepCopies) {
  const float t = staggeredPeriod(stepCount, glyphCount, 0.1f);
  m_period = t;
  if (m_isIn) {
    // The spring is spread over 50 sub-steps per period: t = 20 gives 2.5, which wholeSubSteps
    // rounds up to 3 per frame.
    m_subSteps = 50.0f / t;
    m_dt = 1.0f;
    m_inStagger = 0.1f * t;
    m_damping = 0.85f;
  } else {
    m_outStagger = 0.1f * t;
    m_shrinkStep = 1.0f / t;
    // The fade step is taken from the first glyph's alpha and used for every glyph. The count is
    // tested first so that an empty line does not read colors[3].
    const float a0 = glyphCount > 0 ? colors[3] : 1.0f;
    m_fadeStep = a0 / t;
  }
  if (keepCopies) {
    keepVertices(vertices, glyphCount);
    keepColors(colors, glyphCount);
  }
}

float Bomb_Controller::springSize(int frameIndex, float start) const {
  // At rest once the glyph has run for a whole period; a period of 0 frames
  // shows the glyph at rest at once.
  const float elapsed = static_cast<float>(frameIndex) - start;
  // The negated comparison also catches a NaN period. With 2.5 sub-steps per frame, a glyph is at
  // rest from 20 elapsed frames on, which also limits how long the loops below run.
  if (!(m_period > 0.0f) || elapsed * m_subSteps >= 50.0f) return 1.0f;
  const int k = countedFrames(frameIndex, start);
  const int m = wholeSubSteps(m_subSteps);
  float s = 0.0f, v = 0.0f;
  for (int j = 0; j < k; ++j) {
    for (int step = 0; step < m; ++step) {
      // The pull is proportional to the distance from full size, and the speed is multiplied by
      // m_damping after each sub-step so that the motion dies out. Position and speed start from 0
      // on each call, so no spring state is kept between frames.
      const double a = (1.0 - static_cast<double>(s)) * static_cast<double>(m_stiffness);
      const double dt = m_dt;
      s = static_cast<float>(s + v * dt + a * 0.5 * dt * dt);
      v = static_cast<float>((v + a * dt) * m_damping);
    }
  }
  return s;
}

void Bomb_Controller::placeGlyph(float* vertices, int i, float s) const {
  // Corners are rebuilt from the recorded centre and half size, not scaled in place, so repeated
  // calls do not add up. A size of 1 gives the original box.
  const Record& r = m_records[i];
  setGlyphX(vertices, i, r.centerX - s * r.halfWidth, r.centerX + s * r.halfWidth);
  setGlyphY(vertices, i, r.centerY - s * r.halfHeight, r.centerY + s * r.halfHeight);
}

void Bomb_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames,
                                  float* vertices, float* colors, float*, float*, float*) {
  const int glyphs = std::min(glyphCount, static_cast<int>(m_records.size()));
  for (int i = 0; i < glyphs; ++i) {
    const float fi = static_cast<float>(i);
    if (m_isIn) {
      placeGlyph(vertices, i, springSize(frameIndex, m_inStagger * fi));
      continue;
    }
    float s = 1.0f, alpha = savedAlpha(i);
    const int k = countedFrames(frameIndex, m_outStagger * fi + static_cast<float>(delayFrames));
    for (int j = 0; j < k; ++j) {
      // Size and alpha fall together, each by a fixed amount per counted frame. They are clamped
      // after the loop, so a glyph that has finished stays at size 0 and does not turn inside out.
      s -= m_shrinkStep;
      alpha -= m_fadeStep;
    }
    s = std::max(s, 0.0f);
    alpha = std::max(alpha, 0.0f);
    placeGlyph(vertices, i, s);
    setAlpha(colors, i, alpha);
  }
}

// ---- Jump: glyphs drop onto their line and bounce twice ----

void Jump_Controller::PrepareGlyphs(float* vertices, int count) {
  takeBands(vertices, count, -1.0f, &m_h, &m_homes);
}

void Jump_Controller::InitVertexColors(float* colors, int count, float) {
  initHiddenOnEntrance(colors, count);
}

void Jump_Controller::CalInfo(int stepCount, int glyphCount, const float* vertices,
                              const float* colors, bool keepCopies) {
  // A negative count would become a huge size_t, so it is raised to 0 first.
  const size_t glyphs = static_cast<size_t>(std::max(glyphCount, 0));
  m_inVelocities.assign(glyphs, 0.1f);
  m_outVelocities.assign(glyphs, -0.08f);
  const float t = staggeredPeriod(stepCount, glyphCount, 0.1f);
  if (m_isIn) {
    // A slow animation takes one small sub-step per frame, a fast one takes several of length 1.
    // With t = 70 the step is 0.5 once per frame; with t = 10, 3.5 is rounded up to 4 sub-steps of
    // 1. In both cases a period covers at least 35 units of time.
    m_inSubSteps = 35.0f / t;
    m_inDt = std::min(35.0f / t, 1.0f);
    m_inStagger = 0.1f * t;
  } else {
    m_outSubSteps = 25.0f / t;
    m_outDt = std::min(25.0f / t, 1.0f);
    m_outStagger = 0.1f * t;
    // The fade is spread over stepCount and not over a glyph's own period: with 50 steps each
    // counted frame takes off 0.02.
    m_fadeStep = 1.0f / static_cast<float>(stepCount);
  }
  if (keepCopies) {
    keepVertices(vertices, glyphCount);
    keepColors(colors, glyphCount);
  }
}

void Jump_Controller::dropGlyph(float* vertices, float* colors, int i, int k) const {
  const Home& home = m_homes[i];
  const int m = wholeSubSteps(m_inSubSteps);
  if (k > 0 && m == 0) {  // a period of 0 frames: at rest at once
    setGlyphY(vertices, i, home.y0, home.y1);
    setAlpha(colors, i, 1.0f);
    return;
  }
  // The fallback covers a glyph for which CalInfo prepared no velocity.
  float v = static_cast<size_t>(i) < m_inVelocities.size() ? m_inVelocities[i] : 0.1f;
  int bounces = 0;
  const float dt = m_inDt;
  for (int j = 0; j < k; ++j) {
    for (int step = 0; step < m; ++step) {
      // Standard motion under constant acceleration: the position uses the speed from before the
      // step, so v must be updated after dy. Positive y is the falling direction.
      const float dy = m_gravity * 0.5f * dt * dt + v * dt;
      v = m_gravity * dt + v;
      const float y1 = quad(vertices, i)[4] + dy;
      if (y1 <= home.y1) {
        moveGlyph(vertices, i, 0.0f, dy);
        // The glyph is revealed only once its y in element 4 has passed -1, the edge of the clip
        // space.
        if (y1 > -1.0f) setAlpha(colors, i, 1.0f);
      } else {
        setGlyphY(vertices, i, home.y0, home.y1);
        // The first two contacts reverse the speed and keep 40 percent of it, so 0.5 becomes -0.2;
        // the third stops the glyph.
        v = bounces < 2 ? v * -0.4f : 0.0f;
        // After the third bounce every sub-step snaps home again with v = 0.
        if (++bounces >= 3) return;
      }
    }
  }
}

void Jump_Controller::throwGlyph(float* vertices, float* colors, int i, int k) const {
  const int m = wholeSubSteps(m_outSubSteps);
  if (k > 0 && m == 0) {  // a period of 0 frames: gone at once
    setAlpha(colors, i, 0.0f);
    return;
  }
  // The negative start speed lifts the glyph a little before gravity pulls it down.
  float v = static_cast<size_t>(i) < m_outVelocities.size() ? m_outVelocities[i] : -0.08f;
  float alpha = 1.0f;
  const float dt = m_outDt;
  for (int j = 0; j < k; ++j) {
    for (int step = 0; step < m; ++step) {
      const float dy = m_gravity * 0.5f * dt * dt + v * dt;
      v = m_gravity * dt + v;
      moveGlyph(vertices, i, 0.0f, dy);
    }
    // Alpha drops once per counted frame, outside the sub-step loop, so the fade speed does not
    // depend on the number of sub-steps. It starts at 1 and not at the saved alpha.
    alpha -= m_fadeStep;
  }
  setAlpha(colors, i, alpha);
}

void Jump_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames,
                                  float* vertices, float* colors, float*, float*, float*) {
  const int glyphs = std::min(glyphCount, static_cast<int>(m_homes.size()));
  for (int i = 0; i < glyphs; ++i) {
    // dropGlyph and throwGlyph move the vertices relative to where they are, so the saved position
    // and alpha must be restored first.
    restoreGlyph(vertices, i);
    setAlpha(colors, i, savedAlpha(i));
    const float fi = static_cast<float>(i);
    if (m_isIn) {
      dropGlyph(vertices, colors, i, countedFrames(frameIndex, m_inStagger * fi));
    } else {
      const float start = m_outStagger * fi + static_cast<float>(delayFrames);
      throwGlyph(vertices, colors, i, countedFrames(frameIndex, start));
    }
  }
}

// ---- Roll: glyphs roll through their own box ----

void Roll_Controller::InitWordAreas(float* vertices, float* areas, int count, bool) {
  // The caller's flag is ignored and the base gets true, here and in Up_Controller, whereas
  // Bounce_Controller passes false.
  Subtitle_Controller::InitWordAreas(vertices, areas, count, true);
}

void Roll_Controller::PrepareGlyphs(float* vertices, int count) {
  m_h = firstGlyphHeight(vertices, count);
  m_homes.clear();
  const int glyphs = glyphsIn(count);
  for (int i = 0; i < glyphs; ++i) {
    // Stores the resting band with wrapped cleared. This must happen before the entrance shift
    // moves the glyphs up by one height.
    m_homes.push_back({0, quad(vertices, i)[1], quad(vertices, i)[4]});
  }
  if (m_isIn) shiftGlyphs(vertices, count, 0.0f, -m_h);
}

void Roll_Controller::CalInfo(int stepCount, int glyphCount, const float* vertices,
                              const float* colors, bool keepCopies) {
  // Rounded down to whole frames: 50 steps and 6 glyphs at share 0.2 give 50 / 2 = 25, so starts
  // are 5 frames apart.
  const float d = std::floor(staggeredPeriod(stepCount, glyphCount, 0.2f));
  if (m_isIn) {
    m_inStagger = 0.2f * d;
    // The entrance covers three heights: from one above the box to one below it, then after the
    // wrap from one above to home. The exit moves one height per period.
    m_inStep = 3.0f * m_h / d;
  } else {
    m_outStagger = 0.2f * d;
    m_outStep = m_h / d;
  }
  if (keepCopies) {
    keepVertices(vertices, glyphCount);
    keepColors(colors, glyphCount);
  }
}

void Roll_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames,
                                  float* vertices, float*, float*, float*, float*) {
  const int glyphs = std::min(glyphCount, static_cast<int>(m_homes.size()));
  for (int i = 0; i < glyphs; ++i) {
    restoreGlyph(vertices, i);
    Home& home = m_homes[i];
    const float* v = quad(vertices, i);
    const float fi = static_cast<float>(i);
    if (!m_isIn) {
      const int k = countedFrames(frameIndex, m_outStagger * fi + static_cast<float>(delayFrames));
      for (int j = 0; j < k; ++j) moveGlyph(vertices, i, 0.0f, m_outStep);
      continue;
    }
    // m_homes outlives the call, so the mark from the last replay has to be cleared before the
    // loop.
    home.wrapped = 0;
    const int k = countedFrames(frameIndex, m_inStagger * fi);
    for (int j = 0; j < k; ++j) {
      // The glyph has passed its box completely, so it jumps to one height above home. This uses
      // up a counted frame without a move.
      if (home.y1 < v[1]) {
        setGlyphY(vertices, i, home.y0 - m_h, home.y1 - m_h);
        home.wrapped = 1;
        continue;
      }
      moveGlyph(vertices, i, 0.0f, m_inStep);
      // Only a glyph that has wrapped may stop at home, since the first pass also goes through
      // that position.
      if (home.wrapped && v[1] >= home.y0) {
        setGlyphY(vertices, i, home.y0, home.y1);
        break;
      }
    }
  }
}

// ---- Up: glyphs rise into their own box ----

void Up_Controller::InitWordAreas(float* vertices, float* areas, int count, bool) {
  Subtitle_Controller::InitWordAreas(vertices, areas, count, true);
}

void Up_Controller::PrepareGlyphs(float* vertices, int count) {
  takeBands(vertices, count, 1.0f, &m_h, &m_homes);
}

void Up_Controller::InitVertexColors(float* colors, int count, float) {
  initHiddenOnEntrance(colors, count);
}

void Up_Controller::CalInfo(int stepCount, int glyphCount, const float* vertices,
                            const float* colors, bool keepCopies) {
  // With 51 steps and 5 glyphs the period is 51 / 3 = 17: starts are 8.5 frames apart, and the
  // last glyph starts at 34 and ends at 51. m_h comes from PrepareGlyphs, which must run first.
  const float d = std::floor(staggeredPeriod(stepCount, glyphCount, 0.5f));
  (m_isIn ? m_inStagger : m_outStagger) = 0.5f * d;
  (m_isIn ? m_inStep : m_outStep) = m_h / d;
  if (keepCopies) {
    keepVertices(vertices, glyphCount);
    keepColors(colors, glyphCount);
  }
}

void Up_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames,
                                float* vertices, float* colors, float*, float*, float*) {
  const int glyphs = std::min(glyphCount, static_cast<int>(m_homes.size()));
  for (int i = 0; i < glyphs; ++i) {
    const Home& home = m_homes[i];
    const float* v = quad(vertices, i);
    const float fi = static_cast<float>(i);
    if (m_isIn) {
      // The copy holds 12 floats per glyph. Only the y values are put back, because the entrance
      // does not change x.
      const float* saved = m_savedVertices.data() + static_cast<size_t>(i) * 12;
      setGlyphY(vertices, i, saved[1], saved[4]);
      const int k = countedFrames(frameIndex, m_inStagger * fi);
      for (int j = 0; j < k && v[1] > home.y0; ++j) moveGlyph(vertices, i, 0.0f, -m_inStep);
      if (v[1] < home.y0) setGlyphY(vertices, i, home.y0, home.y1);
      // Visible as soon as its upper edge has risen above the lower edge of the home band, that
      // is, once part of it is inside the box.
      setAlpha(colors, i, home.y1 > v[1] ? 1.0f : savedAlpha(i));
    } else {
      restoreGlyph(vertices, i);
      const int k = countedFrames(frameIndex, m_outStagger * fi + static_cast<float>(delayFrames));
      for (int j = 0; j < k; ++j) moveGlyph(vertices, i, 0.0f, -m_outStep);
      // Hidden once its lower edge is above the top of the home band. Until then the saved alpha
      // applies.
      setAlpha(colors, i, home.y0 > v[4] ? 0.0f : savedAlpha(i));
    }
  }
}

// ---- Bounce: a ball hops over the glyphs and presses each one ----

void Bounce_Controller::SplitGlyphQuads(float* vertices, int count) {
  const int glyphs = glyphsIn(count);
  const float sx = m_scale[0], sy = m_scale[1];
  // Measured before the base splits the quads, because the setup of the hops below needs the
  // original glyph height.
  m_glyphHeight = firstGlyphHeight(vertices, count) * sy;
  const float hh = m_glyphHeight;
  // The base stores every glyph's centre and half size; extra quads get
  // their half size here and the centre (0, 0).
  Subtitle_Controller::SplitGlyphQuads(vertices, count);
  for (int i = glyphs; i < count; ++i) {
    const float* v = quad(vertices, i);
    m_halfSizes[i * 2] = std::fabs(v[6] - v[0]) / 2.0f * sx;
    m_halfSizes[i * 2 + 1] = std::fabs(v[4] - v[1]) / 2.0f * sy;
    setUnitQuad(vertices, i);
  }
  m_hops.clear();
  if (glyphs == 0) return;
  // Half widths come from the glyphs before the split: twice the half size.
  const float w0 = m_halfSizes[0];
  m_ballStart[0] = m_centers[0] - w0;
  m_ballStart[1] = m_centers[1] - 2.0f * hh;
  // The first hop is only a fall: from 2 heights above the first glyph's centre to 0.8 above it,
  // which is 1.2 heights, while moving half a glyph to the right.
  m_hops.push_back({m_centers[0], w0, 0, 0, 1.2f * hh, 0, 0, 0, 0, 0, m_centers[1] - 0.8f * hh});
  for (int i = 1; i <= glyphs; ++i) {
    // This reference points into m_hops and may dangle after push_back, so it is read only while
    // the new hop is being built.
    const Hop& previous = m_hops.back();
    const float previousCenterY = m_centers[(i - 1) * 2 + 1];
    // The apex is as far above the landing point as that point is above the glyph's centre. With
    // centre 0 and height 0.1, the ball lands at -0.08 and peaks at -0.16.
    const float apex = 2.0f * previous.landingY - previousCenterY;
    if (i < glyphs) {
      const float x = m_centers[i * 2];
      const float landing = m_centers[i * 2 + 1] - 0.8f * hh;
      m_hops.push_back({x, x - previous.targetX, 0, apex - previous.landingY, landing - apex, 0, 0,
                        0, 0, apex, landing});
    } else {  // the exit hop, one glyph width past the last glyph
      const float width = 2.0f * m_halfSizes[(glyphs - 1) * 2];
      m_hops.push_back({previous.targetX + width, width, 0, apex - previous.landingY,
                        previous.landingY - apex, 0, 0, 0, 0, apex, previous.landingY});
    }
  }
}

void Bounce_Controller::InitWordAreas(float* vertices, float* areas, int count, bool) {
  SplitGlyphQuads(vertices, count);
  Subtitle_Controller::InitWordAreas(vertices, areas, count, false);
}

void Bounce_Controller::CalInfo(int stepCount, int glyphCount, const float*, const float*, bool) {
  if (!m_isIn) return;
  // The first fall takes half a period and each later hop a whole one, so the lead ball finishes
  // after glyphCount + 0.5 periods. With 46 steps and 10 glyphs t = 4 and it finishes at 42, which
  // leaves one period for the balls behind it.
  const double t = static_cast<double>(stepCount) / (static_cast<double>(glyphCount) + 1.5);
  TYX_LOG(1, formatModuleLog("Render", "CalInfo", "=======CalInfo=====%f=", t));
  const float tf = static_cast<float>(t);
  m_period = tf;
  // Both steps undo a press within one period: the offset returns from a quarter of the height to
  // 0 and the factor from 0.6 to 1.
  m_pressStep = 0.25f * m_glyphHeight / tf;
  m_stretchStep = 0.4f / tf;
  m_spinStep = static_cast<float>(4.188790133333333 / t);
  for (size_t k = 0; k < m_hops.size(); ++k) {
    Hop& hop = m_hops[k];
    if (k == 0) {
      hop.vx = 2.0f * hop.dx / tf;
      // Solves fall = a / 2 * (t / 2)^2 for a. A fall of 0.12 with t = 4 gives 0.06, and 0.03 *
      // 2^2 is 0.12 again.
      hop.fallAcceleration = 8.0f * hop.fall / (tf * tf);
      continue;
    }
    hop.vx = hop.dx / tf;
    hop.riseAcceleration = -8.0f * hop.rise / (tf * tf);
    hop.fallAcceleration = 8.0f * hop.fall / (tf * tf);
    // Chosen so that the speed reaches 0 exactly at the apex: a rise of -0.08 with t = 4 gives
    // acceleration 0.04 and start speed -0.08, which is used up after 2 frames.
    hop.riseVelocity = -0.5f * hop.riseAcceleration * tf;
  }
}

void Bounce_Controller::pressGlyph(int i, int frameIndex) {
  float factorY = 1.0f, offsetY = 0.0f;
  // The same moment at which the lead ball lands on glyph i in moveBall, so the two timings must
  // change together.
  const float landing = m_period * (static_cast<float>(i) + 0.5f);
  bool pressed = false;
  for (int j = 0; j < frameIndex; ++j) {
    if (!pressed) {
      if (landing <= static_cast<float>(j)) {
        pressed = true;
        factorY = 0.6f;
        offsetY = 0.25f * m_glyphHeight;
      }
      continue;
    }
    factorY += m_stretchStep;
    offsetY -= m_pressStep;
    // Whichever value gets home first ends the recovery, and both are set to their exact rest
    // values.
    if (factorY >= 1.0f || offsetY <= 0.0f) {
      factorY = 1.0f;
      offsetY = 0.0f;
      break;
    }
  }
  m_scaleFactors[i * 2] = 1.0f;
  m_scaleFactors[i * 2 + 1] = factorY;
  m_offsets[i * 2] = 0.0f;
  m_offsets[i * 2 + 1] = offsetY;
}

bool Bounce_Controller::moveBall(int m, int frameIndex) {
  const size_t q = static_cast<size_t>(m_glyphCount + m);
  float* offset = &m_offsets[q * 2];
  float& angle = m_rotations[q * 2 + 1];
  offset[0] = m_ballStart[0];
  offset[1] = m_ballStart[1];
  size_t hop = 0;
  bool atApex = false;
  float v = 0.0f, a = m_hops[0].fallAcceleration;
  // Each ball follows the one before it by a tenth of a period: with a period of 20, ball 2 is 4
  // frames late.
  const float lag = 0.1f * m_period * static_cast<float>(m);
  for (int j = 0; j < frameIndex; ++j) {
    float t = static_cast<float>(j) - lag;
    if (t < 0.0f) continue;
    angle += m_spinStep;
    offset[0] += m_hops[hop].vx;
    // Adding half the acceleration gives the exact distance for a one-frame step, so v must be
    // raised afterwards.
    offset[1] += v + a / 2.0f;
    v += a;
    // From here t is the time at the end of the step, which is compared with the apex and landing
    // times.
    t += 1.0f;
    const float k = static_cast<float>(hop);
    bool landed = false;
    if (hop == 0) {
      landed = t >= 0.5f * m_period;
    } else if (!atApex && t >= k * m_period) {
      offset[1] = m_hops[hop].apexY;
      a = m_hops[hop].fallAcceleration;
      v = 0.0f;
      atApex = true;
    } else if (atApex && t >= (k + 0.5f) * m_period) {
      landed = true;
    }
    if (!landed) continue;
    offset[0] = m_hops[hop].targetX;
    offset[1] = m_hops[hop].landingY;
    // False tells UpdateFrame that this ball has completed the exit hop.
    if (hop + 1 == m_hops.size()) return false;
    ++hop;
    atApex = false;
    a = m_hops[hop].riseAcceleration;
    v = m_hops[hop].riseVelocity;
  }
  return true;
}

void Bounce_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int, float*, float* colors,
                                    float* rotates, float* scales, float* translates) {
  if (!m_isIn) return;
  const int glyphs = std::min(glyphCount, m_glyphCount);
  const int quads = glyphs + m_extraCount;
  // moveBall reads m_hops[0] and writes to the slots behind the glyphs, so both tests have to pass
  // before it is called.
  if (glyphs <= 0 || m_hops.empty() || !holdsQuads(quads)) return;
  // A period of 0 frames: the glyphs at rest and the ball gone at once.
  const bool instant = !(m_period > 0.0f);
  for (int i = 0; i < glyphs; ++i) {
    if (instant) {
      m_scaleFactors[i * 2] = m_scaleFactors[i * 2 + 1] = 1.0f;
      m_offsets[i * 2] = m_offsets[i * 2 + 1] = 0.0f;
    } else {
      pressGlyph(i, frameIndex);
    }
  }
  static const float kTrail[5] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
  const int trail = std::min(m_extraCount, 5);
  // Trail alphas are set before the balls move, so that the loop below can overwrite them with 0.
  for (int m = 0; m < trail; ++m) setAlpha(colors, glyphs + m, instant ? 0.0f : kTrail[m]);
  for (int m = 0; m < trail && !instant; ++m) {
    if (!moveBall(m, frameIndex)) {
      // The lead ball has no lag and finishes first, and the whole trail disappears with it.
      for (int b = 0; b < trail; ++b) setAlpha(colors, glyphs + b, 0.0f);
      break;
    }
  }
  writeTransforms(scales, rotates, translates, glyphs, quads);
}

// ---- RotateUp: glyphs grow and spin up into place in random order ----

void RotateUp_Controller::InitWordAreas(float* vertices, float* areas, int count, bool) {
  Subtitle_Controller::SplitGlyphQuads(vertices, count);
  // With no glyphs there is no quad to measure, so a height of 2 is used.
  const float height = glyphsIn(count) > 0 ? vertices[4] - vertices[1] : 2.0f;
  m_travel = height * m_scale[1];
  for (int i = 0; i < count; ++i) setPair(areas, i, -1.0f, 3.0f);
}

void RotateUp_Controller::PrepareGlyphs(float*, int) {
  const int glyphs = std::max(m_glyphCount, 0);
  // The order is kept while the glyph count stays the same; shuffling again would make glyphs
  // change their start times in the middle of an animation.
  if (glyphs == m_shuffledCount) return;
  m_shuffledCount = glyphs;
  m_order.resize(static_cast<size_t>(glyphs));
  for (int i = 0; i < glyphs; ++i) m_order[i] = i;
  // With one glyph the modulus below would be 0, so this return is needed. Swapping keeps m_order
  // a permutation, so each start slot is used once.
  if (glyphs <= 1) return;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int i = 0; i < glyphs; ++i) std::swap(m_order[i], m_order[std::rand() % (glyphs - 1)]);
}

void RotateUp_Controller::InitVertexColors(float* colors, int count, float) {
  initHiddenOnEntrance(colors, count);
}

void RotateUp_Controller::CalInfo(int stepCount, int glyphCount, const float*, const float* colors,
                                  bool keepCopies) {
  // With 28 steps and 3 glyphs t = 28 / 1.4 = 20, so slots are 4 frames apart and the last one
  // runs from 8 to 28. m_travel is set by InitWordAreas, which must run before this.
  const float t = staggeredPeriod(stepCount, glyphCount, 0.2f);
  (m_isIn ? m_inStagger : m_outStagger) = 0.2f * t;
  (m_isIn ? m_inMove : m_outMove) = m_travel / t;
  (m_isIn ? m_inGrow : m_outShrink) = 1.0f / t;
  (m_isIn ? m_inTurn : m_outTurn) = m_totalTurn / t;
  if (keepCopies) keepColors(colors, glyphCount);
}

void RotateUp_Controller::UpdateFrame(int glyphCount, int frameIndex, int, int delayFrames, float*,
                                      float* colors, float* rotates, float* scales,
                                      float* translates) {
  const int glyphs = std::min({glyphCount, static_cast<int>(m_order.size()), m_glyphCount});
  if (glyphs <= 0 || !holdsQuads(glyphs)) return;
  for (int i = 0; i < glyphs; ++i) {
    setAlpha(colors, i, savedAlpha(i));
    float* factor = &m_scaleFactors[i * 2];
    float* offset = &m_offsets[i * 2];
    float* rotation = &m_rotations[i * 2];
    // The random slot, not the position in the line, decides when a glyph starts.
    const float slot = static_cast<float>(m_order[i]);
    if (m_isIn) {
      offset[0] = 0.0f, offset[1] = m_travel;
      factor[0] = factor[1] = 0.0f;
      rotation[0] = 3.0f, rotation[1] = m_totalTurn;
      const int k = countedFrames(frameIndex, m_inStagger * slot);
      // The loop ends when the offset is used up. Growth and turn are sized to finish in the same
      // number of frames, and the clamps below remove the rounding error.
      for (int j = 0; j < k && offset[1] > 0.0f; ++j) {
        factor[0] += m_inGrow;
        factor[1] += m_inGrow;
        offset[1] -= m_inMove;
        rotation[1] -= m_inTurn;
        setAlpha(colors, i, 1.0f);
      }
      if (factor[0] > 1.0f) factor[0] = factor[1] = 1.0f;
      if (offset[1] < 0.0f) offset[1] = 0.0f;
      if (rotation[1] < 0.0f) rotation[1] = 0.0f;
    } else {
      offset[0] = 0.0f, offset[1] = 0.0f;
      factor[0] = factor[1] = 1.0f;
      rotation[0] = 3.0f, rotation[1] = 0.0f;
      const int k =
          countedFrames(frameIndex, m_outStagger * slot + static_cast<float>(delayFrames));
      for (int j = 0; j < k; ++j) {
        factor[0] -= m_outShrink;
        factor[1] -= m_outShrink;
        offset[1] += m_outMove;
        rotation[1] += m_outTurn;
      }
      if (factor[0] < 0.0f) factor[0] = factor[1] = 0.0f;
      // Hides the glyph once it has moved past the full travel; its alpha stays at the saved value
      // until then.
      if (offset[1] > m_travel) {
        offset[1] = m_travel;
        setAlpha(colors, i, 0.0f);
      }
      if (rotation[1] > m_totalTurn) rotation[1] = 0.0f;
    }
  }
  // Must come last: it passes on the factors, rotations and offsets that the loop has just set.
  writeTransforms(scales, rotates, translates, glyphs, glyphs);
}

}  // namespace ZrSubtitleEffectStream
