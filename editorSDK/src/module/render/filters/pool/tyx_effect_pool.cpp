/*
 * Builds effects from table rows: a factory name selects a row, and the effect made from it takes
 * its keys, uniforms and shader text from there. Values and locations sit in vectors parallel to
 * the row's keys and uniforms, so an index means the same entry in both. Locations must be looked
 * up after the program is built and before values are uploaded. Effects keep a reference to their
 * row, which the static table keeps alive.
 */
#include "module/render/filters/pool/tyx_effect_pool.h"

#include <cstdlib>
#include <cstring>

#include "api/tyx_effect.h"
#include "module/render/filters/pool/tyx_pool_members.h"
#include "module/render/filters/tyx_filter_utils.h"

namespace EffectPoolStream {

// Locations start at -1, which glUniform calls silently ignore.
PoolEffect::PoolEffect(const PoolSpec& spec)
    : _spec(spec), _values(spec.keys.size()), _locations(spec.uniforms.size(), -1) {
  for (size_t i = 0; i < spec.keys.size(); ++i) _values[i] = spec.keys[i].start;
  setPeriod(spec.period);
}

void PoolEffect::initAttributes() {
  for (size_t i = 0; i < _spec.uniforms.size(); ++i) {
    // Without a program the location goes back to -1, dropping one from an earlier program.
    _locations[i] = _program == 0 ? -1
                                  : TYXFilterUtils::getUniformLocation(_program, getPrefix(),
                                                                       _spec.uniforms[i].name);
  }
}

void PoolEffect::setAttributesValue() {
  if (!isAble() || _program == 0) return;
  // Must precede the loop, since a subclass may change both derived and key values here.
  deriveValues();
  for (size_t i = 0; i < _spec.uniforms.size(); ++i) {
    const PoolUniform& u = _spec.uniforms[i];
    const GLint location = _locations[i];
    switch (u.source) {
      case Source::kKey:
        // The index is not checked, so a row must name one of its own keys.
        glUniform1f(location, _values[static_cast<size_t>(u.index)]);
        break;
      case Source::kWidth:
        glUniform1f(location, static_cast<float>(_outputWidth));
        break;
      case Source::kHeight:
        glUniform1f(location, static_cast<float>(_outputHeight));
        break;
      case Source::kProgress:
        glUniform1f(location, getProgress());
        break;
      case Source::kProgress628:
        glUniform1f(location, static_cast<float>(6.28 * static_cast<double>(getProgress())));
        break;
      case Source::kConstant:
        glUniform1f(location, u.constant);
        break;
      case Source::kDerived:
        glUniform1f(location, _derived[u.index]);
        break;
      case Source::kDerivedVec3:
        // Three neighbours are read from an array of four, so the index can be 0 or 1.
        glUniform3f(location, _derived[u.index], _derived[u.index + 1], _derived[u.index + 2]);
        break;
      case Source::kTexture:
        // The picture is bound before the unit counter moves on, so sampler and binding refer to
        // the same unit.
        glActiveTexture(getCurTextureIndexValue());
        glBindTexture(GL_TEXTURE_2D, _lutTexture);
        glUniform1i(location, useCurTextureIndexAndNext());
        break;
    }
  }
}

// One set is used whole: a key absent from current is not looked for in next, and nothing is
// blended.
void PoolEffect::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  TYXEffectParams* set = current != nullptr ? current : next;
  if (set == nullptr) return;
  for (size_t i = 0; i < _spec.keys.size(); ++i) {
    const char* text = set->getParam(_spec.keys[i].name);
    // atof yields 0 for text that is not a number.
    if (text != nullptr) _values[i] = static_cast<float>(std::atof(text));
  }
  // The picture is read once; a later change of the path is not followed.
  if (!_spec.lutMap || _lutLoaded) return;
  const char* path = set->getParam("lut_map");
  if (path == nullptr) return;
  _lutPath = path;
  _lutTexture = loadImageTexture(_lutPath, nullptr, nullptr);
  // A failed load leaves the flag false, so the next call tries again.
  _lutLoaded = _lutTexture != 0;
}

void PoolEffect::cleanup() {
  TYXBaseEffect::cleanup();
  if (!_spec.lutMap) return;
  deleteTexture(&_lutTexture);
  // A rebuilt effect reads its picture again rather than sampling name 0.
  _lutLoaded = false;
}

// The declarations come first because GLSL needs a uniform declared before its use.
std::string PoolEffect::getEffectShader() {
  return "//\n" + poolUniformLines(_spec) + _spec.snippet;
}

// A result of 0 can also be a stored value.
float PoolEffect::keyValue(const char* name) const {
  for (size_t i = 0; i < _spec.keys.size(); ++i) {
    if (std::strcmp(_spec.keys[i].name, name) == 0) return _values[i];
  }
  return 0.0f;
}

std::string poolUniformLines(const PoolSpec& spec) {
  std::string lines;
  for (const PoolUniform& u : spec.uniforms) {
    // The type has to match the glUniform call made for the same source in setAttributesValue;
    // fromWidth() gives "uniform float PREFIX_width;".
    const char* type = u.source == Source::kTexture       ? "sampler2D"
                       : u.source == Source::kDerivedVec3 ? "vec3"
                                                          : "float";
    lines += std::string("uniform ") + type + " PREFIX_" + u.name + ";\n";
  }
  return lines;
}

namespace {

// The topic files' rows, one after the other.
const std::vector<PoolSpec>& table() {
  // Filled once on first use and not resized afterwards, so pointers and references to rows stay
  // valid.
  static const std::vector<PoolSpec> members = [] {
    std::vector<PoolSpec> all;
    // The list order becomes the pool's order; pointers avoid copying whole vectors into the list.
    for (const std::vector<PoolSpec>* rows :
         {&colourSplitMembers(), &zoomShakeMembers(), &splitScreenMembers(), &distortionMembers(),
          &lookupTvMembers(), &particleMembers()}) {
      all.insert(all.end(), rows->begin(), rows->end());
    }
    return all;
  }();
  return members;
}

}  // namespace

const PoolSpec* poolMembers(size_t* count) {
  const std::vector<PoolSpec>& members = table();
  if (count != nullptr) *count = members.size();
  return members.data();
}

// The first row with the name wins, and it is passed by reference from the static table, as
// PoolEffect's lifetime rule requires.
TYXBaseEffect* createPoolEffect(const char* name) {
  if (name == nullptr) return nullptr;
  for (const PoolSpec& row : table()) {
    if (std::strcmp(row.factoryName, name) != 0) continue;
    return row.make != nullptr ? row.make(row) : new PoolEffect(row);
  }
  return nullptr;
}

}  // namespace EffectPoolStream
