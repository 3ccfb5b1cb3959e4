// The stylised effect pool: effects that differ only in their snippet,
// uniforms, loop period and parameter keys. Each member is one PoolSpec row;
// PoolEffect does the rest, and a subclass exists only where a member derives
// values each frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module/render/filters/tyx_base_effect.h"

namespace EffectPoolStream {

// Where a uniform's per-frame value comes from.
enum class Source {
  kKey,          // the stored value of key number `index`
  kWidth,        // output width as float
  kHeight,       // output height as float
  kProgress,     // getProgress()
  kProgress628,  // 6.28 * getProgress(), in double, as float
  kConstant,     // `constant`, uploaded every frame
  kDerived,      // derived value number `index` (deriveValues)
  kDerivedVec3,  // derived values `index` .. `index` + 2, as a vec3
  kTexture,      // the sampler of the "lut_map" picture
};

// One uniform of a snippet, named "PREFIX_" + name there.
struct PoolUniform {
  const char* name;
  Source source;
  int index;
  float constant;
};

// Uniform rows by source, to keep the specs readable.
inline PoolUniform fromKey(const char* name, int key = 0) {
  return {name, Source::kKey, key, 0.0f};
}
inline PoolUniform fromWidth(const char* name = "width") { return {name, Source::kWidth, 0, 0.0f}; }
inline PoolUniform fromHeight(const char* name = "height") {
  return {name, Source::kHeight, 0, 0.0f};
}
inline PoolUniform fromProgress(const char* name = "progress") {
  return {name, Source::kProgress, 0, 0.0f};
}
inline PoolUniform fromProgress628(const char* name = "progress") {
  return {name, Source::kProgress628, 0, 0.0f};
}
inline PoolUniform fromConstant(const char* name, float value) {
  return {name, Source::kConstant, 0, value};
}
inline PoolUniform fromDerived(const char* name, int index) {
  return {name, Source::kDerived, index, 0.0f};
}
inline PoolUniform fromDerivedVec3(const char* name, int index) {
  return {name, Source::kDerivedVec3, index, 0.0f};
}
inline PoolUniform fromTexture(const char* name) { return {name, Source::kTexture, 0, 0.0f}; }

// One numeric parameter key with its value at construction.
struct PoolKey {
  const char* name;
  float start;
};

class PoolEffect;

// Everything a member states about itself: one row of the pool.
struct PoolSpec {
  const char* factoryName;
  int32_t period;  // ms
  std::vector<PoolKey> keys;
  std::vector<PoolUniform> uniforms;  // declared and uploaded in this order
  bool lutMap;                        // loads the picture named by "lut_map"
  // The snippet's functions; the pool writes its uniform lines from `uniforms`.
  std::string snippet;
  // Makes the member's subclass for this row; null makes a PoolEffect.
  PoolEffect* (*make)(const PoolSpec& row) = nullptr;
};

// The uniform declarations of `spec`'s rows, one line each, in row order.
std::string poolUniformLines(const PoolSpec& spec);

// The common member: keys read as floats, uniforms uploaded from its PoolSpec,
// the "lut_map" picture loaded once.
class PoolEffect : public TYXBaseEffect {
 public:
  // `spec` must outlive the effect (the pool's rows live for the process).
  explicit PoolEffect(const PoolSpec& spec);

  // Looks up every uniform of its PoolSpec in the built program.
  void initAttributes() override;
  // Nothing while the effect is disabled; else deriveValues(), then every
  // uniform in spec order, binding the picture on the next free unit.
  void setAttributesValue() override;
  // Reads the keys from `current`, else `next`: present keys by atof, absent
  // ones keep their value. Then, until a picture is loaded, "lut_map".
  void processParams(TYXEffectParams* current, TYXEffectParams* next, float weight,
                     int nextValue) override;
  // The effect cleanup, then the picture's texture is deleted.
  void cleanup() override;
  // The uniform lines of its PoolSpec's rows, then its snippet.
  std::string getEffectShader() override;

  const PoolSpec& spec() const { return _spec; }
  // The stored value of a key of its PoolSpec (0 for another name).
  float keyValue(const char* name) const;
  // Whether the "lut_map" picture has been loaded.
  bool lutLoaded() const { return _lutLoaded; }

 protected:
  // Called by setAttributesValue before the uploads: members with kDerived
  // uniforms fill derived() here; they may also change their key values.
  virtual void deriveValues() {}
  float& value(size_t key) { return _values[key]; }
  float* derived() { return _derived; }

 private:
  const PoolSpec& _spec;
  std::vector<float> _values;
  std::vector<GLint> _locations;
  float _derived[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::string _lutPath;
  GLuint _lutTexture = 0;
  bool _lutLoaded = false;
};

// The maker of a row whose member is the subclass T.
template <class T>
PoolEffect* makeMember(const PoolSpec& row) {
  return new T(row);
}

// Every member, one row each, in the pool's order; `count` receives the length.
const PoolSpec* poolMembers(size_t* count);

// A new member for the factory name (the caller owns it), or null for a name
// the pool does not build.
TYXBaseEffect* createPoolEffect(const char* name);

}  // namespace EffectPoolStream
