// The clip host (codes 10000 to 19999) and the sticker host (20000 and
// above): a picture layer that moves by its motion code.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "module/render/filters/motion/tyx_motion_host.h"
#include "module/render/filters/tyx_base_motion.h"

namespace ZrMotionFiliter {

// A clip or picture-in-picture layer, bent by the layer's bend.
class MotionEffect : public ControlledMotion<TYXBaseMotion> {
 public:
  explicit MotionEffect(int32_t motionType)
      : ControlledMotion<TYXBaseMotion>(motionType, MotionHost::kClip) {}
  // The controller's after-draw step.
  void AfterDraw() override;
  // A new bend rebuilds the quad's stretch on the next CreateProgram.
  void setBendAmount(float amount) override;
  float bendAmount() const { return m_bendAmount; }

 protected:
  float layerBend() const override { return m_bendAmount; }

 private:
  float m_bendAmount = 0.0f;
};

// An animated sticker: one sheet holding every picture of its loop; the
// layer shows one picture per 40 ms frame.
class BaseStickesEffect : public TYXBaseMotion {
 public:
  using LoopPicture = std::array<float, 8>;  // u, v of the four corners

  explicit BaseStickesEffect(int32_t motionType) : TYXBaseMotion(motionType) {}

  // Fills the loop pictures from the loop description (once, on the first
  // CreateProgram); without one the host's coordinates are the defaults.
  void CalCoord();
  // Appends one loop picture per picture of the JSON description `text`;
  // a text that does not parse adds none (logged).
  void ReadLoopJson(const std::string& text);
  // Appends the coordinates of the sheet rectangle (x, y, w, h) in pixels.
  void appendLoopPicture(int32_t x, int32_t y, int32_t w, int32_t h);
  // The current picture for frame index k: 0 for k <= 0, else k mod count.
  void stepLoopPicture(int32_t k);
  // Draws with the current picture's coordinates (no after-draw step).
  void Draw() override;

  void setLoopText(const std::string& text) override { m_loopText = text; }
  // The sheet's pixel size; CalCoord takes it from the picture when unset.
  void setSheetSize(int32_t width, int32_t height);
  const std::string& loopText() const { return m_loopText; }
  const std::vector<LoopPicture>& loopPictures() const { return m_loopPictures; }
  int32_t loopIndex() const { return m_loopIndex; }
  const std::vector<float>& texCoords() const { return m_texCoords; }

 private:
  std::string m_loopText;
  std::vector<LoopPicture> m_loopPictures;
  int32_t m_loopIndex = 0;
  const bool m_loop = true;
  const int32_t m_frameStep = 1;
  int32_t m_sheetWidth = 0;
  int32_t m_sheetHeight = 0;
};

// The sticker host: a sticker sheet that moves by its motion code.
class StickesEffect : public ControlledMotion<BaseStickesEffect> {
 public:
  explicit StickesEffect(int32_t motionType)
      : ControlledMotion<BaseStickesEffect>(motionType, MotionHost::kSticker) {}

 protected:
  void initHostTexCoords() override;
  void advanceLoop() override { stepLoopPicture(m_frameIndex); }
};

}  // namespace ZrMotionFiliter
