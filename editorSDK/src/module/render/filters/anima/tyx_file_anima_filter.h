// Keyframe animations read from a JSON description: the file model, its
// easing curves, and the effects that move, scale, turn, blur and fade a
// clip with them over its background.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "module/render/filters/tyx_base_effect.h"

namespace Json {
class Value;
}

namespace ZrFileAnimaStream {

struct EasingPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// One animated property: start and end value, easing kind, Bezier controls.
struct EasingSpec {
  EasingPoint easyin;
  EasingPoint easyout;
  int32_t easyfun = 0;
  std::array<float, 4> controls{};
};

// The seven property names of an item, in the order they are read.
extern const char* const kAnimaPropertyNames[7];

// One animation segment: every one of the seven names maps to a record.
struct AnimaItem {
  std::map<std::string, std::shared_ptr<EasingSpec>> properties;
  // The record of `name`; a zero record for a name that is not one of the seven.
  const EasingSpec& get(const std::string& name) const;
};

struct AnimaFilter {
  std::string name;
  std::vector<AnimaItem> items;
};

// The record of property `key` of one JSON item; zero where the item has nothing.
EasingSpec parseEasing(const Json::Value& item, const char* key);

// f(t, b, c, d): eased value for progress t / d (clamped to 0..1) from b by c.
using EasyFunction = float (*)(float t, float b, float c, float d);
// Indexed by "easyfun" 0 to 9 (0 and 1 are Bezier kinds and hold kind 5).
extern const EasyFunction easyFunctionTable[10];

// Kind 0: the values (start x, start y, end x, end y) eased along the Bezier
// curve with `controls` (x1, y1, x2, y2); kind 1: its slope form; other
// kinds: linear with the clamped progress.
EasingPoint cubicBezierEase(int32_t kind, float t, const std::array<float, 4>& values,
                            const std::array<float, 4>& controls);
// The slope of the Bezier curve at t / d times the change of the values.
EasingPoint cubicBezierSlope(float t, const std::array<float, 4>& values, double d,
                             const std::array<float, 4>& controls);
// Both components of one property at progress t.
EasingPoint evaluateEasing(const EasingSpec& spec, float t);

// The per-frame values uploaded by the animation effects.
struct AnimaProperties {
  std::array<float, 19> v{};
};

// What distinguishes one animation class: its name, its two in_types and
// the text of its "FUNCNAME_second".
struct AnimaClassInfo;

// Base of the keyframe-animation effects: loads the description named by
// "json_path", evaluates it per frame and lays the clip over its background.
class animation_base : public TYXBaseEffect {
 public:
  ~animation_base() override;

  // Looks up the twelve uniforms the animation texts may declare.
  void initAttributes() override;
  // Evaluates the frame (get_image_paras_proc) and uploads it.
  void setAttributesValue() override;
  // Stores the clip's placed rectangle (centre, scale, degrees).
  void setRenderRectInfo(float translationX, float translationY, float scaleX, float scaleY,
                         float rotation) override;
  // (Re)loads the description on the first call and whenever the set's
  // "update" is "true"; the effect is disabled for the next draw on failure.
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // The base cleanup; drops the loaded animation and the path.
  void cleanup() override;
  // Common head, the class's text, common tail.
  std::string getEffectShader() override;
  // The factory name of the class.
  virtual std::string real_name() const;

  // Reads and parses the description at `path` (local, "http..." through
  // FileReader, "wasmhttp://" stripped) into `out`; false on failure, when
  // `out` is left unchanged.
  static bool json_parse(const std::string& path, AnimaFilter* out);

  // Fills `record` for the frame at elapsed `e` of a span of `n` ms.
  void get_image_paras_proc(AnimaProperties& record, const AnimaFilter& animation, int inTypeA,
                            int inTypeB, int32_t e, int32_t n) const;
  // Uploads `record`, the background colour and the background picture.
  void setAttributesValue_next(const AnimaProperties& record);

  // The frame's values, the loaded animation (null before a load) and the path.
  const AnimaProperties& properties() const { return *m_properties; }
  const AnimaFilter* animation() const { return m_animation.get(); }
  const std::string& jsonPath() const { return m_jsonPath; }

 protected:
  explicit animation_base(const char* className);

 private:
  const AnimaClassInfo* m_info;
  float m_translationXTarget = 0.0f;
  float m_translationYTarget = 0.0f;
  float m_scaleXTarget = 0.0f;
  float m_scaleYTarget = 0.0f;
  float m_rotationTarget = 0.0f;
  std::string m_jsonPath;
  std::unique_ptr<AnimaFilter> m_animation;
  std::unique_ptr<AnimaProperties> m_properties;
  int32_t m_elapsed = 0;
  int32_t m_duration = 0;
  std::array<GLint, 12> m_locations{};
};

class animation_zoom_in : public animation_base {
 public:
  animation_zoom_in();
};
class animation_exit_out : public animation_base {
 public:
  animation_exit_out();
};
class animation_throw_in : public animation_base {
 public:
  animation_throw_in();
};
class animation_swirl_out : public animation_base {
 public:
  animation_swirl_out();
};
class animation_mirror_rotate : public animation_base {
 public:
  animation_mirror_rotate();
};
class animation_windows_shade : public animation_base {
 public:
  animation_windows_shade();
};
class animation_throw_in_zoom_out : public animation_base {
 public:
  animation_throw_in_zoom_out();

 protected:
  explicit animation_throw_in_zoom_out(const char* className);
};
// Shares the text of throw_in_zoom_out with the in_types swapped.
class animation_zoom_in_throw_out : public animation_throw_in_zoom_out {
 public:
  animation_zoom_in_throw_out();
};

// A new animation effect for one of the eight "animation_*" names (the
// caller owns it), or null for any other name.
TYXBaseEffect* createAnimaEffect(const char* name);

}  // namespace ZrFileAnimaStream
