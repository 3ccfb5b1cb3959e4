// Per-glyph caption animators: each rewrites the glyph vertices, vertex
// alphas and per-glyph transforms of a caption host on the CPU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZrSubtitleEffectStream {

// The base of the caption animators. Arrays passed in are the host's:
// vertices 12 floats a quad (V0..V3 as x, y, z), colours 16 a quad, and the
// pair arrays (areas, scales, rotates, translates) 8 a quad. Counts are quads.
class Subtitle_Controller {
 public:
  Subtitle_Controller(int motionType, bool isIn, int matrixMode = 0);
  virtual ~Subtitle_Controller() = default;

  Subtitle_Controller(const Subtitle_Controller&) = delete;
  Subtitle_Controller& operator=(const Subtitle_Controller&) = delete;

  // The vertex snippet: the standard caption text (glyph-transform text for
  // the controllers that draw through inscale, inrotate and intran).
  virtual std::string GetVertexShader();
  // The fragment snippet, shared by every controller.
  virtual std::string GetFragmentShader();
  // Stores each glyph's centre and half size (times m_scale) and turns the
  // glyph into the unit quad.
  virtual void SplitGlyphQuads(float* vertices, int count);
  // Word areas: each quad's own (y0, y1) with useGlyphBox, else (-2, 2).
  virtual void InitWordAreas(float* vertices, float* areas, int count, bool useGlyphBox);
  virtual void UpdateScaleBuffer(float* scales, int count);
  virtual void UpdateRotateBuffer(float* rotates, int count);
  virtual void UpdateTranslateBuffer(float* translates, int count);
  // Moves the glyphs to where the animation starts; nothing in the base.
  virtual void PrepareGlyphs(float* vertices, int count);
  // Every vertex (0, 0, 0, alpha).
  virtual void InitVertexColors(float* colors, int count, float alpha);
  // Derives the per-frame steps from the animation length (stepCount =
  // max(duration frames, 3) - 3) and keeps copies of the laid-out arrays.
  virtual void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
                       bool keepCopies) = 0;
  // Writes frame `frameIndex` of the animation into the arrays, from the
  // copies only, so that frames may come in any order.
  virtual void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                           float* vertices, float* colors, float* rotates, float* scales,
                           float* translates) = 0;

  int m_motionType;
  uint8_t m_isIn;
  int m_matrixMode;
  int m_glyphCount = 0;
  int m_extraCount = 0;
  float m_center[2] = {0.0f, 0.0f};
  float m_scale[2] = {1.0f, 1.0f};
  int m_outputWidth = 0;
  int m_outputHeight = 0;
  std::vector<float> m_savedVertices;  // 12 floats a glyph
  std::vector<float> m_savedColors;    // 16 floats a glyph
  std::vector<float> m_halfSizes;      // pairs, one a quad
  std::vector<float> m_centers;
  std::vector<float> m_scaleFactors;
  std::vector<float> m_offsets;
  std::vector<float> m_rotations;  // (axis, angle)

 protected:
  // Copies of the first glyphCount quads' vertices and/or colours.
  void keepVertices(const float* vertices, int glyphCount);
  void keepColors(const float* colors, int glyphCount);
  // Entrance colours hidden (alpha 0), exit colours shown (alpha 1).
  void initHiddenOnEntrance(float* colors, int count);
  // Glyphs of this call that the arrays and the controller both hold.
  int glyphsIn(int count) const;
  // Height (V1.y - V0.y) of glyph 0, 0 without glyphs.
  float firstGlyphHeight(const float* vertices, int count) const;
  // Restores glyph i's vertices or alpha from the copies.
  void restoreGlyph(float* vertices, int i) const;
  float savedAlpha(int i) const;

  // A glyph's laid-out y0 and y1.
  struct Band {
    float y0, y1;
  };
  // h and the bands of the glyphs, then every glyph moved by dy on entrance.
  void takeBands(float* vertices, int count, float entranceDy, float* h, std::vector<Band>* bands);
  // Moves the first glyphsIn(count) glyphs.
  void shiftGlyphs(float* vertices, int count, float dx, float dy) const;

  // Counted frames of a glyph whose start is `start`: j in 0..n-1, j > start.
  static int countedFrames(int n, float start);
  static float* quad(float* vertices, int i) { return vertices + static_cast<size_t>(i) * 12; }
  static void setAlpha(float* colors, int i, float alpha);
  static void moveGlyph(float* vertices, int i, float dx, float dy);
  // V0.y = V3.y = y0, V1.y = V2.y = y1.
  static void setGlyphY(float* vertices, int i, float y0, float y1);
  // V0.x = V1.x = left, V2.x = V3.x = right.
  static void setGlyphX(float* vertices, int i, float left, float right);
  static void setPair(float* pairs, int i, float x, float y);
  // The unit quad (-1..1) in x and y, z kept.
  static void setUnitQuad(float* vertices, int i);
  // Fills `pairs` for count quads from `values` (one pair a quad); quads the
  // array does not hold get (fallbackX, fallbackY).
  static void fillPairs(float* pairs, int count, const std::vector<float>& values, float fallbackX,
                        float fallbackY);
};

// Glyphs as laid out.
class Stop_Controller : public Subtitle_Controller {
 public:
  Stop_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  void CalInfo(int, int, const float*, const float*, bool) override {}
  void UpdateFrame(int, int, int, int, float*, float*, float*, float*, float*) override {}
};

// Glyphs appear (vanish) one after another.
class Print_Controller : public Subtitle_Controller {
 public:
  Print_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  void InitVertexColors(float* colors, int count, float alpha) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  float m_inInterval = 0.0f;
  float m_outInterval = 0.0f;
};

// Glyphs fade in (out) one after another.
class Print2_Controller : public Subtitle_Controller {
 public:
  Print2_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  void InitVertexColors(float* colors, int count, float alpha) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  float m_inStagger = 0.0f;
  float m_inRate = 0.0f;
  float m_outStagger = 0.0f;
  float m_outRate = 0.0f;
};

// Glyphs slide in from the right (out to the right).
class Print3_Controller : public Subtitle_Controller {
 public:
  Print3_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  void PrepareGlyphs(float* vertices, int count) override;
  void InitVertexColors(float* colors, int count, float alpha) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  struct Home {
    float left, right;
  };
  float m_inPeriod = 0.0f;
  float m_inStep = 0.0f;
  float m_outPeriod = 0.0f;
  float m_outStep = 0.0f;
  float m_travel = 1.0f;
  std::vector<Home> m_homes;
};

// Glyphs pop out of their centres on a damped spring (shrink and fade).
class Bomb_Controller : public Subtitle_Controller {
 public:
  Bomb_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  void PrepareGlyphs(float* vertices, int count) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  struct Record {
    float centerX, centerY, halfWidth, halfHeight, s, v;
  };
  float m_dt = 0.0f;
  float m_subSteps = 0.0f;
  float m_inStagger = 0.0f;
  float m_damping = 0.0f;
  float m_outStagger = 0.0f;
  float m_shrinkStep = 0.0f;
  float m_fadeStep = 0.0f;
  float m_stiffness = 0.05f;
  float m_period = 0.0f;
  std::vector<Record> m_records;

 private:
  // The spring's size after the counted frames of a glyph starting at `start`.
  float springSize(int frameIndex, float start) const;
  void placeGlyph(float* vertices, int i, float s) const;
};

// Glyphs drop onto their line and bounce twice (jump off and fall away).
class Jump_Controller : public Subtitle_Controller {
 public:
  Jump_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  void PrepareGlyphs(float* vertices, int count) override;
  void InitVertexColors(float* colors, int count, float alpha) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  using Home = Band;
  float m_gravity = 0.02f;
  float m_inDt = 0.0f;
  float m_inSubSteps = 0.0f;
  float m_inStagger = 0.0f;
  float m_outDt = 0.0f;
  float m_outSubSteps = 0.0f;
  float m_fadeStep = 0.0f;
  float m_outStagger = 0.0f;
  float m_h = 0.0f;
  std::vector<Home> m_homes;
  std::vector<float> m_inVelocities;
  std::vector<float> m_outVelocities;

 private:
  void dropGlyph(float* vertices, float* colors, int i, int k) const;
  void throwGlyph(float* vertices, float* colors, int i, int k) const;
};

// Glyphs roll through their own box twice and stop (roll out of it).
class Roll_Controller : public Subtitle_Controller {
 public:
  Roll_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  // Every glyph clipped to its own laid-out band, whatever the flag.
  void InitWordAreas(float* vertices, float* areas, int count, bool useGlyphBox) override;
  void PrepareGlyphs(float* vertices, int count) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  struct Home {
    int wrapped;
    float y0, y1;
  };
  float m_inStagger = 0.0f;
  float m_inStep = 0.0f;
  float m_outStagger = 0.0f;
  float m_outStep = 0.0f;
  float m_h = 0.0f;
  std::vector<Home> m_homes;
};

// Glyphs rise into their own box (leave it upward).
class Up_Controller : public Subtitle_Controller {
 public:
  Up_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn) {}
  // Every glyph clipped to its own laid-out band, whatever the flag.
  void InitWordAreas(float* vertices, float* areas, int count, bool useGlyphBox) override;
  void PrepareGlyphs(float* vertices, int count) override;
  void InitVertexColors(float* colors, int count, float alpha) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  using Home = Band;
  float m_inStagger = 0.0f;
  float m_inStep = 0.0f;
  float m_outStagger = 0.0f;
  float m_outStep = 0.0f;
  float m_h = 0.0f;
  std::vector<Home> m_homes;
};

// What Bounce and RotateUp share: the unit glyph quads drawn through the
// glyph-transform snippet from per-glyph factors, offsets and rotations.
class GlyphTransform_Controller : public Subtitle_Controller {
 public:
  GlyphTransform_Controller(int motionType, bool isIn) : Subtitle_Controller(motionType, isIn, 1) {}
  std::string GetVertexShader() override;
  // Factors (1, 1) for every quad, then the base fill.
  void UpdateScaleBuffer(float* scales, int count) override;
  // Rotations (3, 0) for every quad, then the base fill.
  void UpdateRotateBuffer(float* rotates, int count) override;
  // Offsets (0, 0) for every quad; the buffer itself is written by UpdateFrame.
  void UpdateTranslateBuffer(float* translates, int count) override;

 protected:
  // The frame's per-quad arrays into the buffers: scales of the first
  // scaleCount quads, translations and rotations of the first quadCount.
  void writeTransforms(float* scales, float* rotates, float* translates, int scaleCount,
                       int quadCount);
  // Whether the per-quad arrays hold `count` quads.
  bool holdsQuads(int count) const;
};

// A ball hops from glyph to glyph and presses each one down (entrance only).
// The ball is drawn by the host's extra quads, when it has any.
class Bounce_Controller : public GlyphTransform_Controller {
 public:
  Bounce_Controller(int motionType, bool isIn) : GlyphTransform_Controller(motionType, isIn) {}
  void SplitGlyphQuads(float* vertices, int count) override;
  void InitWordAreas(float* vertices, float* areas, int count, bool useGlyphBox) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  struct Hop {
    float targetX, dx, vx, rise, fall, riseAcceleration, fallAcceleration, riseVelocity,
        startVelocity, apexY, landingY;
  };
  float m_period = 0.0f;
  float m_pressStep = 0.0f;
  float m_stretchStep = 0.0f;
  float m_spinStep = 0.0f;
  float m_glyphHeight = 0.0f;
  float m_ballStart[2] = {0.0f, 0.0f};
  std::vector<Hop> m_hops;  // one a glyph, then the exit hop

 private:
  void pressGlyph(int i, int frameIndex);
  // Moves ball quad m; false once it has landed at the end of the exit hop.
  bool moveBall(int m, int frameIndex);
};

// Glyphs grow and spin up into place in random order (shrink, spin, sink).
class RotateUp_Controller : public GlyphTransform_Controller {
 public:
  RotateUp_Controller(int motionType, bool isIn) : GlyphTransform_Controller(motionType, isIn) {}
  void InitWordAreas(float* vertices, float* areas, int count, bool useGlyphBox) override;
  // Shuffles the reveal order when the glyph count changed.
  void PrepareGlyphs(float* vertices, int count) override;
  void InitVertexColors(float* colors, int count, float alpha) override;
  void CalInfo(int stepCount, int glyphCount, const float* vertices, const float* colors,
               bool keepCopies) override;
  void UpdateFrame(int glyphCount, int frameIndex, int durationFrames, int delayFrames,
                   float* vertices, float* colors, float* rotates, float* scales,
                   float* translates) override;

  float m_inStagger = 0.0f;
  float m_inMove = 0.0f;
  float m_inGrow = 0.0f;
  float m_inTurn = 0.0f;
  float m_outStagger = 0.0f;
  float m_outMove = 0.0f;
  float m_outShrink = 0.0f;
  float m_outTurn = 0.0f;
  float m_totalTurn = 12.566371f;
  float m_travel = 0.0f;
  int m_shuffledCount = 0;
  std::vector<int> m_order;
};

}  // namespace ZrSubtitleEffectStream
