/*
 * Converts fourteen user values to shader values and draws with a program that omits the steps
 * which would change nothing. For a frame, processParams remembers the parameter map,
 * setOutputSize decides from it whether the program must be rebuilt, setAttributesValue uploads
 * the values and forgets the map, and draw follows. When neither prism nor vignette is active,
 * colourTable can run that same sequence over a picture of colours and return the kept result
 * instead.
 */
#include "module/render/filters/effects/tyx_layer_adjust_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "module/render/filters/effects/tyx_effect_uniforms.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_texel_sampling.h"
#include "module/render/tyx_render_shortcuts.h"

namespace ZrImageQualityStream {

namespace {

float clampTo(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Steps of the shader that give their input back unchanged when every key
// listed has the neutral shader value: the define that leaves one out.
struct Skip {
  const char* name;
  int keys[2];  // indices into kKeys; -1 for none
  float neutral;
};
constexpr int kSkipCount = 7;
// Row i is bit i in neutralSteps and m_builtSkips, and colourOnly names rows 0 and 4 by number, so
// the order matters. Brightness is a factor and neutral at 1; the other values are amounts,
// neutral at 0. The tones step reads both highlight and shadow, so both must be 0.
constexpr Skip kSkips[kSkipCount] = {
    {"SKIP_PRISM", {10, -1}, 0.0f},       {"SKIP_BRIGHTNESS", {0, -1}, 1.0f},
    {"SKIP_TEMPERATURE", {4, -1}, 0.0f},  {"SKIP_VIBRANCE", {8, -1}, 0.0f},
    {"SKIP_VIGNETTE", {9, -1}, 0.0f},     {"SKIP_FADE", {11, -1}, 0.0f},
    {"SKIP_TONES", {12, 13}, 0.0f},
};

}  // namespace

// The positions are also used by kSkips and by the test for type 10 in set_movit_parameter; moving
// a key means changing those too.
const char* const layer_adjust::kKeys[kAdjustCount] = {
    "brightness", "contrast", "exposure", "offset", "temperature", "tint",      "saturation",
    "hue",        "vibrance", "vignette", "prism",  "fade",        "highlight", "shadow"};

layer_adjust::layer_adjust() {
  for (int i = 0; i < kAdjustCount; ++i) {
    // glUniform1f ignores location -1, whereas 0 could be a real uniform.
    m_locations[i] = -1;
    m_values[i] = 0.0f;
  }
}

void layer_adjust::initAttributes() {
  // Locations belong to one linked program, so they have to be looked up again after a rebuild.
  for (int i = 0; i < kAdjustCount; ++i) {
    m_locations[i] = TYXFilterUtils::getUniformLocation(_program, getPrefix(), kKeys[i]);
  }
}

void layer_adjust::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  TYXEffectParams* set = TYXEffectUniforms::chosenSet(current, next);
  // Only the address is kept, so the set must stay alive until setAttributesValue clears it.
  m_map = set != nullptr ? &set->paramMap() : nullptr;
}

void layer_adjust::reSetParameter() {
  for (float& v : m_values) v = 0.0f;
}

void layer_adjust::setAttributesValue() {
  for (int i = 0; i < kAdjustCount; ++i) {
    set_movit_parameter(kKeys[i], m_locations[i], m_values[i], m_map);
  }
  // A later draw without a new processParams then uses m_values rather than a map that may be
  // gone.
  m_map = nullptr;
}

float layer_adjust::uploadValue(int i) const {
  // This is the same lookup and conversion as in set_movit_parameter, so the skipped steps and the
  // table key agree with what is uploaded.
  return convertAdjustValue(i, lookUp(kKeys[i], m_values[i], m_map));
}

// Exact comparison works because user value 0 converts to exactly 0 or 1. With every key at 0 all
// seven bits are set (0x7F); a shadow of 20 converts to 0.1 and clears bit 6, leaving 0x3F.
unsigned layer_adjust::neutralSteps() const {
  float v[kAdjustCount];
  for (int i = 0; i < kAdjustCount; ++i) v[i] = uploadValue(i);
  unsigned skips = 0;
  for (int i = 0; i < kSkipCount; ++i) {
    bool neutral = true;
    for (const int k : kSkips[i].keys) {
      if (k >= 0 && v[k] != kSkips[i].neutral) neutral = false;
    }
    if (neutral) skips |= 1u << i;
  }
  return skips;
}

bool layer_adjust::colourOnly() const {
  // kSkips' prism and vignette rows.
  constexpr unsigned kSpatial = 1u << 0 | 1u << 4;
  return TYXRenderShortcuts::enabled() && (neutralSteps() & kSpatial) == kSpatial;
}

const TYXColourTable::Table* layer_adjust::colourTable() {
  if (!colourOnly()) return nullptr;
  // The effect and the shader values it would upload.
  std::vector<float> key = {static_cast<float>(kAdjustCount)};
  // Converted values make the key, so user values that clamp alike share a table: fade 500 and 900
  // both give 1. Conversion also replaces nan, which would never compare equal in a search.
  for (int i = 0; i < kAdjustCount; ++i) key.push_back(uploadValue(i));
  if (const TYXColourTable::Table* kept = TYXColourTable::find(key)) return kept;
  // Each upload clears m_map, and the callback may run for several parts of the table. The map is
  // put back after every upload, since the next part's setOutputSize and upload would otherwise
  // fall back to m_values.
  const TYXEffectParams::ParamList* map = m_map;
  const TYXColourTable::Table* made =
      TYXColourTable::make(key, [this, map](GLuint input, int width, int height) {
        // The draw of a frame, over a picture of colours.
        setOutputSize(width, height, 1.0f, 1.0f);
        // setOutputSize may have dropped the program, so this follows it, and it precedes the
        // uploads because glUniform1f writes to the program in use.
        activeProgram();
        setAttributesValue();
        m_map = map;
        return draw(input);
      });
  // Restored here for the frame's own draw, which must set its output size again, as the callback
  // set the table's.
  m_map = map;
  return made;
}

void layer_adjust::setOutputSize(int width, int height, float viewScaleX, float viewScaleY) {
  // neutralSteps reads the remembered map, so processParams has to come first. With shortcuts off
  // no step is left out. getEffectShader reads m_builtSkips, so the new bits must be stored before
  // the program is built again.
  const unsigned wanted = TYXRenderShortcuts::enabled() ? neutralSteps() : 0u;
  if (_shaderBuilt && wanted != m_builtSkips) cleanup();
  m_builtSkips = wanted;
  TYXBaseEffect::setOutputSize(width, height, viewScaleX, viewScaleY);
}

GLuint layer_adjust::draw(GLuint inputTexture) {
  // An unscaled picture of the target's size puts each pixel on a texel centre, where linear
  // filtering returns that texel alone.
  const bool aligned = _viewScaleX == 1.0f && _viewScaleY == 1.0f &&
                       TYXFilterUtils::pooledAtSize(inputTexture, _outputWidth, _outputHeight);
  // A prism shift of 0.0015625 is 2 texels at width 1280 but 1.5625 at width 1000, between
  // centres, so it needs linear filtering. m_prism comes from the last upload, which must
  // therefore precede the draw.
  const bool centred = aligned && m_prism == 0.0f;
  // Kept in a variable so that the release below names the same unit as the call that changed it.
  const GLuint unit = getCurTextureIndexValue() - GL_TEXTURE0;
  if (centred) TYXTexelSampling::sampleTexelCentres(unit);
  const GLuint drawn = TYXBaseFilter::draw(inputTexture);
  // This tests aligned, not centred: prism shifts the reads of red and green, while alpha is still
  // the one read at the pixel itself.
  m_keptAlpha = aligned && drawn != 0;
  if (centred) TYXTexelSampling::release(unit);
  return drawn;
}

void layer_adjust::set_movit_parameter(const char* key, GLint location, float value,
                                       const TYXEffectParams::ParamList* map) {
  const int type = adjustType(key);
  const float converted = convertAdjustValue(type, lookUp(key, value, map));
  if (type == 10) m_prism = converted;
  glUniform1f(location, converted);
}

float layer_adjust::lookUp(const char* key, float value, const TYXEffectParams::ParamList* map) {
  if (map != nullptr) {
    // The colour adjustment built from a project names the prism value
    // "dispersion"; read it under that name when "prism" is absent.
    const char* alias = std::strcmp(key, "prism") == 0 ? "dispersion" : nullptr;
    const std::string* found = nullptr;
    const std::string* aliased = nullptr;
    // The exact name ends the search and wins wherever it stands; the alias is only remembered.
    // With "dispersion" 30 listed before "prism" 10, the result is 10.
    for (const auto& pair : *map) {
      if (pair.first == key) {
        found = &pair.second;
        break;
      }
      if (alias != nullptr && aliased == nullptr && pair.first == alias) aliased = &pair.second;
    }
    if (found == nullptr) found = aliased;
    // Text without a number reads as 0, the user value for no change.
    if (found != nullptr) value = static_cast<float>(std::atof(found->c_str()));
  }
  return value;
}

int layer_adjust::adjustType(const char* key) {
  if (key == nullptr) return 0;
  for (int i = 0; i < kAdjustCount; ++i) {
    if (std::strcmp(kKeys[i], key) == 0) return i;
  }
  return 0;
}

// User value 0 gives 1 for the factors (types 0, 1, 3 and 6) and 0 for the other types.
float layer_adjust::convertAdjustValue(int type, float x) {
  // "nan" and "inf" read as numbers by atof; they get the neutral value.
  if (!std::isfinite(x)) x = 0.0f;
  switch (type) {
    case 0: {
      // The result stays within 0.5 to 1.5: 50 gives 1.25, and -100 or less gives 0.5.
      const float y = x / 200.0f;
      return y < -0.5f ? 0.5f : std::min(y, 0.5f) + 1.0f;
    }
    case 1:
    case 3:
      return clampTo((x + 100.0f) / 100.0f, 0.0f, 4.0f);
    case 2:
      return clampTo(x / 100.0f, -1.0f, 1.0f);
    case 4: {
      // The two sides have different slopes: 50 gives 2500 * 0.00006 = 0.15, while -50 gives -2500
      // * 0.0004 = -1.
      const float kelvin = x * 50.0f + 5000.0f;
      const float t = kelvin - 5000.0f;
      const double f = kelvin >= 5000.0f ? 0.00006 : 0.0004;
      return static_cast<float>(std::min(std::max(static_cast<double>(t) * f, -2.0), 2.0));
    }
    case 5:
      return clampTo(x / 50.0f, -2.0f, 2.0f);
    case 6:
      return clampTo((x + 100.0f) / 100.0f, 0.0f, 2.0f);
    case 7: {
      // Negative angles wrap round by a full turn: -90 becomes 270 degrees, about 4.712 radians.
      const float h = x < 0.0f ? x + 2.0f * 180.0f : x;
      return clampTo(h / 180.0f * 3.14159f, 0.0f, 6.283f);
    }
    case 8:
      return clampTo(x / 80.0f, -1.2f, 1.2f);
    case 9:
    case 10:
    case 12:
      return clampTo(x / 100.0f, 0.0f, 1.0f);
    case 11:
      return clampTo(x / 500.0f, 0.0f, 1.0f);
    case 13:
      return clampTo(x / 200.0f, 0.0f, 1.0f);
    default:
      return 0.0f;
  }
}

std::string layer_adjust::getEffectShader() {
  // A step left out is one whose values make it give its input back to
  // the bit; the others run as written, so the pixels stay the same.
  // 0^0 is taken as 1 (pow is undefined there); a hue turn of a grey
  // (no chroma) is skipped, atan being undefined at the origin.
  std::string skips = "//\n";
  // The defines have to stand before the shader text for its conditionals to see them; bit 5, for
  // example, adds SKIP_FADE.
  for (int i = 0; i < kSkipCount; ++i) {
    if ((m_builtSkips & (1u << i)) != 0) skips += std::string("#define ") + kSkips[i].name + "\n";
  }
  // Steps such as brightness, contrast and fade work on all four components, so alpha is saved
  // first and written back last. The floor of 1.0e-30 keeps the base of pow above 0. With both
  // tone values 0, sr and hr equal x and only the clamp remains, which is why the SKIP_TONES
  // branch still clamps. A fade of 0.2 lifts 0.5 to 0.5 * 0.8 + 0.2 = 0.6.
  return skips + R"(//
uniform float PREFIX_brightness;
uniform float PREFIX_contrast;
uniform float PREFIX_exposure;
uniform float PREFIX_offset;
uniform float PREFIX_temperature;
uniform float PREFIX_tint;
uniform float PREFIX_saturation;
uniform float PREFIX_hue;
uniform float PREFIX_vibrance;
uniform float PREFIX_vignette;
uniform float PREFIX_prism;
uniform float PREFIX_fade;
uniform float PREFIX_highlight;
uniform float PREFIX_shadow;
vec4 FUNCNAME(vec2 tc) {
  vec4 x = INPUT(tc);
  float a = x.a;
#ifndef SKIP_PRISM
  vec2 tcg = clamp(tc - vec2(0.0015625, 0.002778), 0.0, 1.0);
  vec2 tcr = clamp(tc + vec2(0.0015625, 0.002778), 0.0, 1.0);
  x = mix(x, vec4(INPUT(tcr).r, INPUT(tcg).g, INPUT(tc).b, x.a), PREFIX_prism);
#endif
#ifndef SKIP_BRIGHTNESS
  x = clamp(x * PREFIX_brightness, 0.0, 1.0);
#endif
  x = clamp((x - 0.5) * PREFIX_contrast + 0.5, 0.0, 1.0);
  x = clamp(x * pow(2.0, PREFIX_exposure), 0.0, 1.0);
  x = clamp(1.0 - pow(max(1.0 - x, vec4(1.0e-30)), vec4(PREFIX_offset)), 0.0, 1.0);
  mat3 toA = mat3(0.299, 0.587, 0.114, 0.596, -0.274, -0.322, 0.212, -0.523, 0.311);
  mat3 toB = mat3(1.0, 0.956, 0.621, 1.0, -0.272, -0.647, 1.0, -1.105, 1.702);
  vec3 w = toA * x.rgb;
  w.z = clamp(w.z + PREFIX_tint * 0.05226, -0.5226, 0.5226);
  vec3 c = toB * w;
#ifdef SKIP_TEMPERATURE
  x.rgb = c;
#else
  vec3 warmLow = c * vec3(1.86, 1.08, 0.0);
  vec3 warmHigh = 1.0 - (1.0 - c) * vec3(0.14, 0.92, 2.0);
  vec3 warm = mix(warmHigh, warmLow, vec3(lessThanEqual(c, vec3(0.5))));
  x.rgb = mix(c, warm, PREFIX_temperature);
#endif
  float l = dot(x.rgb, vec3(0.2126, 0.7152, 0.0722));
  x.rgb = mix(vec3(l), x.rgb, PREFIX_saturation);
  mat3 toC = mat3(0.299, 0.587, 0.114, 0.595716, -0.274453, -0.321263, 0.211456, -0.522591,
                  0.31135);
  mat3 toD = mat3(1.0, 0.9563, 0.621, 1.0, -0.2721, -0.6474, 1.0, -1.107, 1.7046);
  w = toC * x.rgb;
  float rho = sqrt(w.y * w.y + w.z * w.z);
  if (rho > 0.0) {
    float phi = atan(w.z, w.y) - PREFIX_hue;
    w.z = rho * sin(phi);
    w.y = rho * cos(phi);
  }
  x.rgb = toD * w;
#ifndef SKIP_VIBRANCE
  float m = max(max(x.r, x.g), x.b);
  float s = (3.0 * m - (x.r + x.g + x.b)) * PREFIX_vibrance;
  x = mix(x, vec4(m), -s);
#endif
#ifndef SKIP_VIGNETTE
  float p = smoothstep(0.3, 0.65, distance(tc, vec2(0.5, 0.5)));
  vec4 v = vec4(mix(x.rgb, vec3(0.0), p), x.a);
  x = x * (1.0 - PREFIX_vignette) + v * PREFIX_vignette;
#endif
#ifndef SKIP_FADE
  x = x * (1.0 - PREFIX_fade) + PREFIX_fade;
#endif
#ifdef SKIP_TONES
  x = vec4(clamp(x.rgb, 0.0, 1.0), x.a);
#else
  l = dot(x.rgb, vec3(0.2125, 0.7154, 0.0721));
  vec4 sr = mix(x, max(x, vec4(mix(vec3(1.0), x.rgb, l), x.a)), PREFIX_shadow);
  vec4 hr = mix(x, min(sr, vec4(mix(sr.rgb, vec3(0.0), l), x.a)), PREFIX_highlight);
  x = vec4(clamp(mix(sr.rgb, hr.rgb, l), 0.0, 1.0), x.a);
#endif
  x.a = a;
  return x;
}
)";
}

}  // namespace ZrImageQualityStream
