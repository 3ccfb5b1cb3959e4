/*
 * Plays keyframe animations described in a JSON file by drawing a clip moved, scaled, turned and
 * blurred over a background. A class name selects one row of a static table, which supplies the
 * shader body, the constructor and the motion types, so the subclasses differ only in the name
 * they pass. processParams loads the JSON into an AnimaFilter. On a draw, setAttributesValue turns
 * elapsed time into a flat record of floats, and setAttributesValue_next uploads it to the
 * locations found by initAttributes. Record slots, uniform names and shader texts refer to each
 * other by index or name, so they must change together.
 */
#include "module/render/filters/anima/tyx_file_anima_filter.h"

#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "api/tyx_effect.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "utils/fileReader.h"

namespace ZrFileAnimaStream {

namespace {

// Shared by every class: the uniforms of the record, reading the clip,
// placing it, and the two blurs.
const char* const kHeadText = R"(//
uniform float PREFIX_width;
uniform float PREFIX_height;
uniform vec4 PREFIX_offset_scale;
uniform vec4 PREFIX_rotate_blur;
uniform vec4 PREFIX_center_alpha;
vec4 PREFIX_getColorSrc(vec2 uv) {
  return INPUT(vec2(uv.x, 1.0 - uv.y));
}
bool PREFIX_noScale(vec2 s) {
  return abs(s.x) < 0.000001 || abs(s.y) < 0.000001;
}
vec2 PREFIX_mvp_new(vec2 tc, vec2 offset, vec2 rotate, vec2 s, vec2 who, vec2 translation) {
  // A clip scaled to nothing is read far outside the picture.
  if (PREFIX_noScale(s)) return vec2(-4.0);
  vec2 p = 0.5 * who + (who * tc + offset * who - who * translation) * vec2(1.0 / s.x, 1.0 / s.y);
  float c = cos(rotate.x);
  float n = sin(rotate.y);
  vec2 d = p - 0.5 * who;
  return (vec2(c * d.x + n * d.y, -n * d.x + c * d.y) + 0.5 * who) / who;
}
vec2 PREFIX_who() {
  return vec2(PREFIX_width, PREFIX_height);
}
vec2 PREFIX_rotate() {
  return vec2(PREFIX_rotate_blur.x);
}
vec2 PREFIX_scale() {
  return PREFIX_offset_scale.zw;
}
vec2 PREFIX_centre() {
  return PREFIX_center_alpha.xy;
}
// The file's offset with x in units of the output height.
vec2 PREFIX_adjusted() {
  return vec2(PREFIX_offset_scale.x * PREFIX_width / PREFIX_height, PREFIX_offset_scale.y);
}
vec2 PREFIX_placed(vec2 uv) {
  return PREFIX_mvp_new(uv, PREFIX_adjusted(), PREFIX_rotate(), PREFIX_scale(), PREFIX_who(),
                        PREFIX_centre());
}
bool PREFIX_outside(vec2 q) {
  return q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0;
}
vec2 PREFIX_fold(vec2 v) {
  return vec2(1.0 - abs(abs(v.x) - 1.0), 1.0 - abs(abs(v.y) - 1.0));
}
vec4 PREFIX_directionBlur(vec2 q) {
  if (PREFIX_outside(q)) return vec4(0.0);
  vec2 dir = PREFIX_rotate_blur.yz;
  float len = length(dir);
  // Without a direction there is nothing to smear along.
  vec2 stride = len > 0.0 ? (PREFIX_rotate_blur.w / PREFIX_who()) * (dir / len) : vec2(0.0);
  vec4 sum = vec4(0.0);
  for (int i = -7; i <= 7; ++i) {
    sum += PREFIX_getColorSrc(PREFIX_fold(q + stride * float(i)));
  }
  return sum / 15.0;
}
vec4 PREFIX_zoomBlur(vec2 q, bool clipOutside) {
  vec2 toCentre = vec2(0.5) - PREFIX_centre();
  float j = fract(sin(dot(q, vec2(12.9898, 78.233))) * 43758.5453);
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int t = 0; t <= 25; ++t) {
    float p = (float(t) + j) / 25.0;
    float w = 4.0 * (p - p * p);
    vec2 tap = q + toCentre * p * PREFIX_rotate_blur.w;
    if (clipOutside && PREFIX_outside(tap)) return vec4(0.0);
    sum += w * PREFIX_getColorSrc(tap);
    total += w;
  }
  return sum / total * step(q.x, 2.0) * step(q.y, 2.0) * step(-1.0, q.x) * step(-1.0, q.y);
}
)";

// The clip over its background colour or picture (premultiplied).
const char* const kTailText = R"(//
uniform vec4 PREFIX_bgColor;
uniform int PREFIX_bgType;
uniform sampler2D PREFIX_bgTexture;
vec4 FUNCNAME(vec2 tc) {
  vec4 front = FUNCNAME_second(tc);
  vec4 bg = PREFIX_bgColor;
  if (PREFIX_bgType == 2) bg = texture2D(PREFIX_bgTexture, tc);
  if (bg.a <= 0.0001) return front;
  return clamp(front + bg * (1.0 - front.a), 0.0, 1.0);
}
)";

// The file's offset is not used here: a zero vector is passed in its place. With clipOutside true,
// one blur tap leaving the picture makes the whole pixel transparent.
const char* const kZoomInText = R"(//
vec4 FUNCNAME_second(vec2 tc) {
  vec2 uv = vec2(tc.x, 1.0 - tc.y);
  vec2 q = PREFIX_mvp_new(uv, vec2(0.0), PREFIX_rotate(), PREFIX_scale(), PREFIX_who(),
                          PREFIX_centre());
  return PREFIX_zoomBlur(q, true);
}
)";

// The only text that multiplies by center_alpha.z, which is record slot 12 (alpha.x), so the
// file's alpha curve shows in this class alone. Colour and alpha are scaled together because the
// result is premultiplied.
const char* const kExitOutText = R"(//
vec4 FUNCNAME_second(vec2 tc) {
  vec2 q = PREFIX_placed(vec2(tc.x, 1.0 - tc.y));
  if (PREFIX_outside(q)) return vec4(0.0);
  vec4 r = PREFIX_directionBlur(q);
  if (r.a <= 0.0) return vec4(0.0);
  return r * PREFIX_center_alpha.z;
}
)";

// Also serves as the fallback body in getEffectShader when a class name has no table row. It suits
// that role because it declares no uniforms beyond those of the common head.
const char* const kThrowInText = R"(//
vec4 FUNCNAME_second(vec2 tc) {
  vec2 q = PREFIX_placed(vec2(tc.x, 1.0 - tc.y));
  if (PREFIX_outside(q)) return vec4(0.0);
  return PREFIX_directionBlur(q);
}
)";

// The turn is strongest near the centre and fades to nothing at PREFIX_radius. With radius 0.4 and
// angle 2, a point 0.2 from the centre has f = 0.5 and turns by 0.5 * 2 * 1.6 = 1.6 radians. x is
// multiplied by the aspect ratio first and divided afterwards, so the swirl is round on outputs
// that are not square.
const char* const kSwirlOutText = R"(//
uniform float PREFIX_radius;
uniform float PREFIX_angle;
vec4 FUNCNAME_second(vec2 tc) {
  vec2 q = PREFIX_placed(vec2(tc.x, 1.0 - tc.y));
  if (PREFIX_outside(q)) return vec4(0.0);
  float aspect = PREFIX_width / PREFIX_height;
  vec2 v = q - 0.5;
  v.x *= aspect;
  // A radius of 0 (the start of the curve) turns nothing.
  if (PREFIX_radius != 0.0) {
    float f = (PREFIX_radius - length(v)) / PREFIX_radius;
    if (f >= 0.0 && f < 1.0) {
      float theta = f * PREFIX_angle * 1.6;
      float c = cos(theta);
      float s = sin(theta);
      v = vec2(v.x * c - v.y * s, v.x * s + v.y * c);
    }
  }
  v.x /= aspect;
  return PREFIX_getColorSrc(PREFIX_fold(v + 0.5));
}
)";

// Scale 1 is passed to mvp_new and the real scale is divided out after the rotation, so the clip
// is stretched along its own axes and not along those of the output. The noScale test has to come
// before that division, since a flip passes through a scale of 0.
const char* const kMirrorRotateText = R"(//
vec4 FUNCNAME_second(vec2 tc) {
  vec2 uv = vec2(tc.x, 1.0 - tc.y);
  vec2 q = PREFIX_mvp_new(uv, PREFIX_adjusted(), PREFIX_rotate(), vec2(1.0), PREFIX_who(),
                          PREFIX_centre());
  if (PREFIX_noScale(PREFIX_scale())) return vec4(0.0);
  q = 0.5 + (q - 0.5) / PREFIX_scale();
  return PREFIX_directionBlur(q);
}
)";

// Four black bands end at q.y = 0.25, 0.5, 0.75 and 1. A shade width of 0.25 makes them cover the
// picture, and a width of 0 removes them. They take the alpha of the blurred picture, so
// transparent parts of the clip stay transparent.
const char* const kWindowsShadeText = R"(//
uniform float PREFIX_shade_width;
vec4 FUNCNAME_second(vec2 tc) {
  vec2 q = PREFIX_placed(vec2(tc.x, 1.0 - tc.y));
  if (PREFIX_outside(q)) return vec4(0.0);
  vec4 r = PREFIX_directionBlur(q);
  for (int k = 1; k <= 4; ++k) {
    float edge = 0.25 * float(k);
    if (q.y > edge - PREFIX_shade_width && q.y < edge) return vec4(0.0, 0.0, 0.0, r.a);
  }
  return r;
}
)";

// One program serves both halves of the two-part animations: is_zoom is 0 for motion type 4 and 1
// for type 5, and comparing with 0.5 avoids testing floats for equality. The zoom branch passes
// false, so taps beyond the edge do not blank the pixel.
const char* const kThrowInZoomOutText = R"(//
uniform float PREFIX_is_zoom;
vec4 FUNCNAME_second(vec2 tc) {
  vec2 q = PREFIX_placed(vec2(tc.x, 1.0 - tc.y));
  if (PREFIX_is_zoom < 0.5) {
    if (PREFIX_outside(q)) return vec4(0.0);
    return PREFIX_directionBlur(q);
  }
  return PREFIX_zoomBlur(q, false);
}
)";

template <class C>
TYXBaseEffect* makeAnima() {
  // Gives every class a plain function of the same signature, which a constant table can hold. The
  // object is a bare new, so ownership passes to whoever called createAnimaEffect.
  return new C();
}

}  // namespace

// Declared outside the unnamed namespace because the header forward-declares it for the m_info
// pointer.
struct AnimaClassInfo {
  const char* name;
  // Motion type for a single item or for the first of two; inTypeB applies to the second.
  // get_image_paras_proc switches on it to choose the extra record slots.
  int inTypeA;
  int inTypeB;
  // Must define FUNCNAME_second, because the common tail calls it.
  const char* second;
  TYXBaseEffect* (*make)();
};

namespace {

// Types 4 and 5 are swapped in the last two rows, so the same shader text runs throw then zoom, or
// zoom then throw.
const AnimaClassInfo kAnimaClasses[] = {
    {"animation_zoom_in", 1, 1, kZoomInText, makeAnima<animation_zoom_in>},
    {"animation_exit_out", 6, 6, kExitOutText, makeAnima<animation_exit_out>},
    {"animation_throw_in", 0, 0, kThrowInText, makeAnima<animation_throw_in>},
    {"animation_swirl_out", 8, 8, kSwirlOutText, makeAnima<animation_swirl_out>},
    {"animation_mirror_rotate", 3, 3, kMirrorRotateText, makeAnima<animation_mirror_rotate>},
    {"animation_windows_shade", 2, 2, kWindowsShadeText, makeAnima<animation_windows_shade>},
    {"animation_throw_in_zoom_out", 4, 5, kThrowInZoomOutText,
     makeAnima<animation_throw_in_zoom_out>},
    {"animation_zoom_in_throw_out", 5, 4, kThrowInZoomOutText,
     makeAnima<animation_zoom_in_throw_out>},
};

// The result points into the static table, so it stays valid and can be kept in m_info. Names must
// match exactly; null and unknown names give null.
const AnimaClassInfo* findClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (const AnimaClassInfo& info : kAnimaClasses) {
    if (std::strcmp(info.name, name) == 0) return &info;
  }
  return nullptr;
}

// The uniforms in lookup order, with the record value each extra one takes.
enum Uniform {
  // These values index both kUniformNames and m_locations, so a new entry goes at the same
  // position in the name list, and both array sizes of 12 grow with it.
  kWidth,
  kHeight,
  kOffsetScale,
  kRotateBlur,
  kCenterAlpha,
  kIsZoom,
  kShadeWidth,
  kRadius,
  kAngle,
  kBgType,
  kBgTexture,
  kBgColor,
};
const char* const kUniformNames[12] = {"width",        "height",  "offset_scale", "rotate_blur",
                                       "center_alpha", "is_zoom", "shade_width",  "radius",
                                       "angle",        "bgType",  "bgTexture",    "bgColor"};
struct ExtraUniform {
  Uniform uniform;
  int index;
};
// Each pair links a uniform to the record slot that get_image_paras_proc fills for it: is_zoom
// comes from v[14], angle from v[15], radius from v[16] and shade_width from v[18].
const ExtraUniform kExtraUniforms[] = {
    {kIsZoom, 14}, {kShadeWidth, 18}, {kRadius, 16}, {kAngle, 15}};

#define ANIMA_LOG(level, ...) TYX_LOG(level, formatModuleLog("Filter", "json_parse", __VA_ARGS__))

// Parses `text` with a default-configured reader; logs the reader's error.
bool parseText(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  // newCharReader hands over a bare pointer that the caller must delete, hence the unique_ptr.
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const bool ok = reader->parse(text.data(), text.data() + text.size(), root, &errors);
  // Stricter than the return value alone: any text left in errors counts as failure, even if parse
  // reported success.
  if (!ok || !errors.empty()) {
    ANIMA_LOG(4, "json error. %s ", errors.c_str());
    return false;
  }
  return true;
}

bool readRemote(const std::string& originalPath, const std::string& path, Json::Value* root) {
  FileReader reader;
  int64_t size = 0;
  if (!reader.querySize(path, size)) {
    ANIMA_LOG(4, "json url open failed! path:%s", path.c_str());
    return false;
  }
  ANIMA_LOG(1, "fileSize:%lld jsonPath:%s", static_cast<long long>(size), path.c_str());
  // readContent takes no path, so it relies on querySize having been called on this same reader.
  const std::string text = reader.readContent();
  ANIMA_LOG(1, "json_parse-1  json_str:%s ", text.c_str());
  if (text.empty()) {
    ANIMA_LOG(4, "json empty! path:%s", originalPath.c_str());
    return false;
  }
  return parseText(text, root);
}

bool readLocal(const std::string& path, Json::Value* root) {
  // Bounded like every other resource the engine reads into memory.
  struct stat st;
  // A failing stat is not treated as an error here. The stream then cannot open either, and
  // parseFromStream reports the failure.
  if (::stat(path.c_str(), &st) == 0 && st.st_size > FileReader::kMaxContentBytes) {
    ANIMA_LOG(4, "json error. %s ", "file larger than the 64 MiB limit");
    return false;
  }
  std::ifstream stream(path);
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, stream, root, &errors)) {
    ANIMA_LOG(4, "json error. %s ", errors.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool animation_base::json_parse(const std::string& originalPath, AnimaFilter* out) {
  std::string path = originalPath;
  static const char kWasmPrefix[] = "wasmhttp://";
  // Only the prefix is removed. What remains decides the route: text starting with "http" goes to
  // readRemote, anything else is opened as a local file.
  if (path.compare(0, sizeof(kWasmPrefix) - 1, kWasmPrefix) == 0) {
    path.erase(0, sizeof(kWasmPrefix) - 1);
  }
  ANIMA_LOG(1, "start load json:%s ", path.c_str());
  Json::Value root;
  const bool read = path.compare(0, 4, "http") == 0 ? readRemote(originalPath, path, &root)
                                                    : readLocal(path, &root);
  // The object test must come before root["filter"], because JsonCpp does not allow a member
  // lookup by name on an array or a scalar.
  if (!read || !root.isObject()) return false;
  const Json::Value& filter = root["filter"];
  if (!filter.isObject() || filter["name"].isNull() || filter["items"].isNull()) return false;
  AnimaFilter parsed;
  const Json::Value& name = filter["name"];
  // A name that cannot become a string, such as an object, leaves parsed.name empty and does not
  // fail the load.
  if (name.isConvertibleTo(Json::stringValue)) parsed.name = name.asString();
  // The number of items is not limited here, but get_image_paras_proc plays only one or two.
  for (const Json::Value& element : filter["items"]) {
    AnimaItem item;
    for (const char* property : kAnimaPropertyNames) {
      const EasingSpec spec = parseEasing(element, property);
      // An unknown kind is only logged and the record is still stored, so AnimaItem::get finds all
      // seven names.
      if (spec.easyfun < 0 || spec.easyfun > 9) {
        ANIMA_LOG(3, "%s easyfun %d is not a known easing, eased linearly", property, spec.easyfun);
      }
      item.properties[property] = std::make_shared<EasingSpec>(spec);
    }
    parsed.items.push_back(std::move(item));
  }
  ANIMA_LOG(1, "json_parse  st_filter->name:%s ", parsed.name.c_str());
  *out = std::move(parsed);
  return true;
}

animation_base::animation_base(const char* className)
    : m_info(findClass(className)), m_properties(std::make_unique<AnimaProperties>()) {
  _jsonAnima = true;
  // OpenGL silently ignores uploads to location -1, whereas 0 could be a real uniform. This covers
  // the time before initAttributes runs.
  m_locations.fill(-1);
}

animation_base::~animation_base() = default;

std::string animation_base::real_name() const { return m_info != nullptr ? m_info->name : ""; }

std::string animation_base::getEffectShader() {
  static const std::string head = kHeadText;
  static const std::string tail = kTailText;
  // The order is fixed by GLSL, where a function must be declared before it is called: the class
  // text uses helpers from the head, and the tail calls the class text.
  return head + (m_info != nullptr ? m_info->second : kThrowInText) + tail;
}

void animation_base::initAttributes() {
  for (size_t i = 0; i < m_locations.size(); ++i) {
    m_locations[i] = TYXFilterUtils::getUniformLocation(_program, getPrefix(), kUniformNames[i]);
  }
  TYX_MLOG(1, "Filter", "%s program[%u]", real_name().c_str(), _program);
}

// Only stores the target. It takes effect when get_image_paras_proc next builds a record, which
// also converts the rotation from degrees.
void animation_base::setRenderRectInfo(float translationX, float translationY, float scaleX,
                                       float scaleY, float rotation) {
  m_translationXTarget = translationX;
  m_translationYTarget = translationY;
  m_scaleXTarget = scaleX;
  m_scaleYTarget = scaleY;
  m_rotationTarget = rotation;
}

void animation_base::processParams(TYXEffectParams* current, TYXEffectParams* next, float, int) {
  TYXEffectParams* set = current != nullptr ? current : next;
  const char* update = set != nullptr ? set->getParam("update") : nullptr;
  const bool asked = update != nullptr && std::strcmp(update, "true") == 0;
  // m_animation is set even when a load fails, so a bad file is not read again on each frame. A
  // new attempt needs "update" set to "true" or a cleanup.
  if (m_animation != nullptr && !asked) return;
  if (set != nullptr) {
    // Clearing the flag makes one request cause one load.
    set->setParam("update", "false");
    const char* path = set->getParam("json_path");
    // A set without "json_path" keeps the earlier path, so an update then reloads the same file.
    if (path != nullptr) m_jsonPath = path;
  }
  m_animation = std::make_unique<AnimaFilter>();
  const bool loaded = !m_jsonPath.empty() && json_parse(m_jsonPath, m_animation.get());
  setAble(loaded);
}

void animation_base::cleanup() {
  TYXBaseEffect::cleanup();
  // A fresh zero record rather than none, so that a later draw stays safe.
  m_properties = std::make_unique<AnimaProperties>();
  // A null m_animation makes the next processParams call load again without an "update" request.
  m_animation.reset();
  m_jsonPath.clear();
}

void animation_base::get_image_paras_proc(AnimaProperties& record, const AnimaFilter& animation,
                                          int inTypeA, int inTypeB, int32_t e, int32_t n) const {
  // Progress reaches 1 on the last value of e: with n = 1001, e = 500 gives 0.5 and e = 1000 gives
  // 1. Spans below 2 stay at 0, which avoids dividing by zero.
  float r = n >= 2 ? static_cast<float>(e) / static_cast<float>(n - 1) : 0.0f;
  const AnimaItem* item = nullptr;
  int type = inTypeA;
  if (animation.items.size() == 1) {
    item = &animation.items[0];
  } else if (animation.items.size() == 2) {
    // Two items share the span equally, each with its own progress from 0 to 1. Overall 0.25 is
    // item 0 at 0.5, and overall 0.75 is item 1 at 0.5 with type inTypeB.
    if (r < 0.5f) {
      item = &animation.items[0];
      r = r + r;
    } else {
      item = &animation.items[1];
      r = static_cast<float>((static_cast<double>(r) - 0.5) * 2.0);
      type = inTypeB;
    }
  } else {
    // With no items or more than two, the record keeps its previous values.
    return;
  }
  const EasingPoint offset = evaluateEasing(item->get("offset"), r);
  const EasingPoint scale = evaluateEasing(item->get("scale"), r);
  const EasingSpec& rotateSpec = item->get("rotate");
  const float rot = evaluateEasing(rotateSpec, r).x;

  // Works on a copy, so the loaded curve is not divided again on the next frame. Longer spans blur
  // less: n = 1000 gives a divisor of 40, turning a start value of 80 into 2, while spans up to 25
  // are unchanged.
  EasingSpec blurSpec = item->get("blurIntensity");
  const float divisor = std::max(1.0f, static_cast<float>(n) / 25.0f);
  blurSpec.easyin.x /= divisor;
  blurSpec.easyin.y /= divisor;
  blurSpec.easyout.x /= divisor;
  blurSpec.easyout.y /= divisor;
  const float blur = evaluateEasing(blurSpec, r).x;

  // The target enlarges the animation but does not shrink it: targets 1.5 and 0.8 give 1.5 for
  // both axes, while 0.5 and 0.5 give 1.
  const float k = (m_scaleXTarget > 1.0f || m_scaleYTarget > 1.0f)
                      ? std::max(m_scaleXTarget, m_scaleYTarget)
                      : 1.0f;
  float q = r;
  // Type 6 holds the starting alpha for the first 80 percent and runs the whole alpha curve in the
  // rest: r = 0.9 gives q = 0.5.
  if (type == 6) q = r >= 0.8 ? static_cast<float>((static_cast<double>(r) - 0.8) * 5.0) : 0.0f;
  const EasingPoint alpha = evaluateEasing(item->get("alpha"), q);
  const EasingSpec& direction = item->get("blurDirection");

  float* v = record.v.data();
  // Slots 0 to 3, 4 to 7 and 10 to 13 are uploaded as three vec4 uniforms, so their order must
  // match the components the shader head reads.
  v[0] = offset.x;
  v[1] = offset.y;
  v[2] = k * scale.x;
  v[3] = k * scale.y;
  // Degrees become radians with the sign reversed: a curve value of 30 and a target of 60 give -90
  // degrees, about -1.571.
  v[4] = static_cast<float>((-static_cast<double>(rot) - m_rotationTarget) * 0.017453292519943);
  // The blur direction is not eased; its start value holds for the whole item.
  v[5] = direction.easyin.x;
  v[6] = direction.easyin.y;
  v[7] = blur;
  v[10] = m_translationXTarget;
  // The shaders work with y flipped (1.0 - tc.y), so the centre is flipped to match: 0.25 becomes
  // 0.75.
  v[11] = 1.0f - m_translationYTarget;
  v[12] = alpha.x;
  v[13] = alpha.y;

  // Extra curves follow the easing of "rotate" between fixed values.
  const auto curve = [&](float from, float to) {
    // Copying the rotate curve keeps its easing kind and controls while the end values are
    // replaced. Both components get the same numbers, so reading x is enough.
    EasingSpec spec = rotateSpec;
    spec.easyin = {from, from};
    spec.easyout = {to, to};
    return evaluateEasing(spec, r).x;
  };
  switch (type) {
    case 2:
      v[18] = curve(0.25f, 0.0f);
      break;
    case 4:
      // Types 4 and 5 both write slot 14, because the record outlives the frame and the other half
      // may have left its value there.
      v[14] = 0.0f;
      break;
    case 5:
      v[14] = 1.0f;
      break;
    case 8:
      // The two minus signs cancel, so the angle runs from 0 towards 2 while the radius runs from
      // 0 towards 0.4.
      v[15] = -curve(0.0f, -2.0f);
      v[16] = curve(0.0f, 0.4f);
      break;
    default:
      break;
  }
}

void animation_base::setAttributesValue() {
  m_elapsed = getElapsed();
  m_duration = getDuration();
  // Without an animation or a table row the stored record goes up as it is. A fresh record has
  // scale 0, which the shader texts treat as no clip, leaving just the background.
  if (m_animation != nullptr && m_info != nullptr) {
    get_image_paras_proc(*m_properties, *m_animation, m_info->inTypeA, m_info->inTypeB, m_elapsed,
                         m_duration);
  }
  setAttributesValue_next(*m_properties);
}

void animation_base::setAttributesValue_next(const AnimaProperties& record) {
  const float* v = record.v.data();
  glUniform1f(m_locations[kWidth], static_cast<float>(_outputWidth));
  glUniform1f(m_locations[kHeight], static_cast<float>(_outputHeight));
  glUniform4fv(m_locations[kOffsetScale], 1, v);
  glUniform4fv(m_locations[kRotateBlur], 1, v + 4);
  glUniform4fv(m_locations[kCenterAlpha], 1, v + 10);
  glUniform4fv(m_locations[kBgColor], 1, _bgColor);
  // A background picture replaces the colour in the shader, and type 1 selects the colour.
  // glBindTexture acts on the active unit, so glActiveTexture has to come first.
  if (_imageBgTex != 0) {
    glUniform1i(m_locations[kBgType], 2);
    glActiveTexture(getCurTextureIndexValue());
    glBindTexture(GL_TEXTURE_2D, _imageBgTex);
    TYXFilterUtils::setFboStateOfTexture(_imageBgTex, FboRecord::kInput);
    glUniform1i(m_locations[kBgTexture], useCurTextureIndexAndNext());
  } else {
    glUniform1i(m_locations[kBgType], 1);
  }
  // Classes whose text lacks an extra uniform have -1 there: no upload.
  for (const ExtraUniform& extra : kExtraUniforms) {
    glUniform1f(m_locations[extra.uniform], v[extra.index]);
  }
}

animation_zoom_in::animation_zoom_in() : animation_base("animation_zoom_in") {}
animation_exit_out::animation_exit_out() : animation_base("animation_exit_out") {}
animation_throw_in::animation_throw_in() : animation_base("animation_throw_in") {}
animation_swirl_out::animation_swirl_out() : animation_base("animation_swirl_out") {}
animation_mirror_rotate::animation_mirror_rotate() : animation_base("animation_mirror_rotate") {}
animation_windows_shade::animation_windows_shade() : animation_base("animation_windows_shade") {}
animation_throw_in_zoom_out::animation_throw_in_zoom_out()
    : animation_throw_in_zoom_out("animation_throw_in_zoom_out") {}
// Lets the derived class pass its own name. Through the public constructor it would get the row of
// throw_in_zoom_out and play its halves in the wrong order.
animation_throw_in_zoom_out::animation_throw_in_zoom_out(const char* className)
    : animation_base(className) {}
animation_zoom_in_throw_out::animation_zoom_in_throw_out()
    : animation_throw_in_zoom_out("animation_zoom_in_throw_out") {}

TYXBaseEffect* createAnimaEffect(const char* name) {
  const AnimaClassInfo* info = findClass(name);
  return info != nullptr ? info->make() : nullptr;
}

}  // namespace ZrFileAnimaStream
