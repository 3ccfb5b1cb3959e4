#include "module/render/filters/pool/tyx_effect_pool.h"

#include <cstdlib>
#include <cstring>

#include "api/tyx_effect.h"
#include "module/render/filters/pool/tyx_pool_colour_split.h"
#include "module/render/filters/pool/tyx_pool_distortion.h"
#include "module/render/filters/pool/tyx_pool_lookup_tv.h"
#include "module/render/filters/pool/tyx_pool_particles.h"
#include "module/render/filters/pool/tyx_pool_split_screen.h"
#include "module/render/filters/pool/tyx_pool_zoom_shake.h"
#include "module/render/filters/tyx_filter_utils.h"

namespace EffectPoolStream {

PoolEffect::PoolEffect(const PoolSpec& spec)
    : _spec(spec), _values(spec.keys.size()), _locations(spec.uniforms.size(), -1) {
  for (size_t i = 0; i < spec.keys.size(); ++i) _values[i] = spec.keys[i].start;
  setPeriod(spec.period);
}

void PoolEffect::initAttributes() {
  for (size_t i = 0; i < _spec.uniforms.size(); ++i) {
    _locations[i] = _program == 0 ? -1
                                  : TYXFilterUtils::getUniformLocation(_program, getPrefix(),
                                                                       _spec.uniforms[i].name);
  }
}

void PoolEffect::setAttributesValue() {
  if (!isAble() || _program == 0) return;
  deriveValues();
  for (size_t i = 0; i < _spec.uniforms.size(); ++i) {
    const PoolUniform& u = _spec.uniforms[i];
    const GLint location = _locations[i];
    switch (u.source) {
      case Source::kKey:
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
        glUniform3f(location, _derived[u.index], _derived[u.index + 1], _derived[u.index + 2]);
        break;
      case Source::kTexture:
        glActiveTexture(getCurTextureIndexValue());
        glBindTexture(GL_TEXTURE_2D, _lutTexture);
        glUniform1i(location, useCurTextureIndexAndNext());
        break;
    }
  }
}

void PoolEffect::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  TYXEffectParams* set = current != nullptr ? current : next;
  if (set == nullptr) return;
  for (size_t i = 0; i < _spec.keys.size(); ++i) {
    const char* text = set->getParam(_spec.keys[i].name);
    if (text != nullptr) _values[i] = static_cast<float>(std::atof(text));
  }
  // The picture is read once; a later change of the path is not followed.
  if (!_spec.lutMap || _lutLoaded) return;
  const char* path = set->getParam("lut_map");
  if (path == nullptr) return;
  _lutPath = path;
  _lutTexture = loadImageTexture(_lutPath, nullptr, nullptr);
  _lutLoaded = _lutTexture != 0;
}

void PoolEffect::cleanup() {
  TYXBaseEffect::cleanup();
  if (!_spec.lutMap) return;
  deleteTexture(&_lutTexture);
  // A rebuilt effect reads its picture again rather than sampling name 0.
  _lutLoaded = false;
}

std::string PoolEffect::getEffectShader() { return _spec.snippet; }

float PoolEffect::keyValue(const char* name) const {
  for (size_t i = 0; i < _spec.keys.size(); ++i) {
    if (std::strcmp(_spec.keys[i].name, name) == 0) return _values[i];
  }
  return 0.0f;
}

namespace {

template <class T>
PoolEntry entry() {
  return {T::spec().factoryName, &makePoolMember<T>};
}

const std::vector<PoolEntry>& table() {
  static const std::vector<PoolEntry> members = {
      entry<Rgb_Effect>(),
      entry<Rgb2_Effect>(),
      entry<VHS_Effect>(),
      entry<Film_Effect>(),
      entry<Sechaguzhang_Effect>(),
      entry<Waviness_chromatic_aberration_Effect>(),
      entry<Glitch_Effect>(),
      entry<Convex_Effect>(),
      entry<Soul_Effect>(),
      entry<Shake_Effect>(),
      entry<Spurt_Effect>(),
      entry<Scanv_Effect>(),
      entry<Soul_swing_Effect>(),
      entry<Flash_white_Effect>(),
      entry<Film_magic_Effect>(),
      entry<Dry_up_Effect>(),
      entry<Neon_Effect>(),
      entry<SplitHor_1x2_Effect>(),
      entry<SplitVer_2x1_Effect>(),
      entry<SplitScreen2x2_Effect>(),
      entry<SplitScreen2x3_Effect>(),
      entry<SplitScreen3x3_Effect>(),
      entry<SplitScreen4x4_Effect>(),
      entry<SplitScreenHor1x3_Effect>(),
      entry<SplitScreenVer3x1_Effect>(),
      entry<SplitScreenHorGray1x3_Effect>(),
      entry<SplitScreenVerGray3x1_Effect>(),
      entry<Virtual_mirror_Effect>(),
      entry<Multi_screen_Effect>(),
      entry<Cool_rotation_Effect>(),
      entry<Wave_Effect>(),
      entry<WaterWave_Effect>(),
      entry<Swirl_Effect>(),
      entry<Photo_frame_Effect>(),
      entry<Printing_paper_Effect>(),
      entry<Qiangruihua_Effect>(),
      entry<Become_clear_Effect>(),
      entry<Stretch_Effect>(),
      entry<attachment_align>(),
      entry<S90_Effect>(),
      entry<luxiangdai_Effect>(),
      entry<Distorted_tv_Effect>(),
      entry<Noise_Effect>(),
      entry<Tv_Effect>(),
      entry<Coldberg_tv_Effect>(),
      entry<SnowEffect>(),
      entry<FireWork_Effect>(),
      entry<Flash_Effect>(),
      entry<Eglow_Effect>(),
      entry<Bright_edge_Effect>(),
      entry<Interstellar_Effect>(),
  };
  return members;
}

}  // namespace

const PoolEntry* poolMembers(size_t* count) {
  const std::vector<PoolEntry>& members = table();
  if (count != nullptr) *count = members.size();
  return members.data();
}

TYXBaseEffect* createPoolEffect(const char* name) {
  if (name == nullptr) return nullptr;
  for (const PoolEntry& e : table()) {
    if (std::strcmp(e.name, name) == 0) return e.make();
  }
  return nullptr;
}

}  // namespace EffectPoolStream
