// The detail record of clip, filter, audio and picture-in-picture elements.
#include "utils/fileReader.h"
#include "helper/tyx_logger.h"
#include "http/address_log.h"
#include "tyxProjectjson/detail_fields.h"
#include "tyxProjectjson/frame_effect.h"
#include "tyxProjectjson/json_value.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/file_utils.h"

namespace {

using PC = ProjectClip;

// Kind 0, up to the colour adjustment.
const DetailField kClipFieldsHead[] = {
    intKey("frame_width", 0, &PC::frameWidth),
    intKey("frame_height", 0, &PC::frameHeight),
    doubleKey("clipWidth", 0, &PC::clipWidth),
    doubleKey("clipHeight", 0, &PC::clipHeight),
    doubleKey("transform_clip_left", 0, &PC::clipLeft),
    doubleKey("transform_clip_right", 0, &PC::clipRight),
    doubleKey("transform_clip_top", 0, &PC::clipTop),
    doubleKey("transform_clip_bottom", 0, &PC::clipBottom),
    doubleKey("transform_clip_center_x", 0, &PC::centerX),
    doubleKey("transform_clip_center_y", 0, &PC::centerY),
    boolKey("frame_adjust_exist", &PC::frameAdjustExist),
};

// Kind 0, after the animation descriptor.
const DetailField kClipFieldsTail[] = {
    intKey("bgType", -1, &PC::bgType),
    textKey("bgColor", &PC::bgColor),
    intKey("cutToType", -1, &PC::cutToType),
    intKey("cutToTime", 0, &PC::cutToTime),
    intKey("video_volume", 100, &PC::volume),
    doubleKey("speed", 1, &PC::speed),
    intKey("fadeInTime", 0, &PC::fadeInTime),
    intKey("fadeOutTime", 0, &PC::fadeOutTime),
    intKey("inflexionType", -1, &PC::inflexionType),
    doubleKey("pitchshift", 0, &PC::pitchShift),
    nonZeroKey("speedOriginTone", &PC::keepTone),
    textKey("mirrorDirection", &PC::mirrorDirection),
    doubleKey("mAngle", 0, &PC::angle),
    intKey("clip_anmia_time_type", -1, &PC::animInType),
    intKey("clip_anmia_type_out", -1, &PC::animOutType),
    intKey("clip_anmia_type_loop", -1, &PC::animLoopType),
    doubleKey("clip_anmia_time", 0, &PC::animInTime),
};

// A filter record supplies only the box of the clip; all other fields keep what reset() gave them.
const DetailField kFilterFields[] = {
    doubleKey("transform_clip_left", 0, &PC::clipLeft),
    doubleKey("transform_clip_right", 0, &PC::clipRight),
    doubleKey("transform_clip_top", 0, &PC::clipTop),
    doubleKey("transform_clip_bottom", 0, &PC::clipBottom),
    doubleKey("transform_clip_center_x", 0, &PC::centerX),
    doubleKey("transform_clip_center_y", 0, &PC::centerY),
    doubleKey("clipWidth", 0, &PC::clipWidth),
    doubleKey("clipHeight", 0, &PC::clipHeight),
};

// Key names and types differ between the kinds although the fields are shared: volume is "volume"
// here but "video_volume" for clips, and speedOriginTone is a boolean here but an integer there.
const DetailField kAudioFields[] = {
    intKey("volume", 100, &PC::volume),          doubleKey("dbSpeed", 1, &PC::dbSpeed),
    boolKey("speedOriginTone", &PC::keepTone),   intKey("fadeInTime", 0, &PC::fadeInTime),
    intKey("fadeOutTime", 0, &PC::fadeOutTime),  intKey("inflexionType", -1, &PC::inflexionType),
    doubleKey("pitchshift", 0, &PC::pitchShift),
};

// The defaults differ from those of the clip table: a missing volume gives 0 instead of 100, and
// missing animation types give 0 instead of -1.
const DetailField kPipFields[] = {
    nonZeroKey("watermark", &PC::watermark),
    intKey("frame_width", 0, &PC::frameWidth),
    intKey("frame_height", 0, &PC::frameHeight),
    textKey("mirrorDirection", &PC::mirrorDirection),
    doubleKey("transform_clip_center_x", 0, &PC::centerX),
    doubleKey("transform_clip_center_y", 0, &PC::centerY),
    doubleKey("clipWidth", 0, &PC::clipWidth),
    doubleKey("clipHeight", 0, &PC::clipHeight),
    doubleKey("transform_clip_left", 0, &PC::clipLeft),
    doubleKey("transform_clip_right", 0, &PC::clipRight),
    doubleKey("transform_clip_top", 0, &PC::clipTop),
    doubleKey("transform_clip_bottom", 0, &PC::clipBottom),
    doubleKey("rotateDeg", 0, &PC::rotateDeg),
    intKey("fadeInTime", 0, &PC::fadeInTime),
    intKey("fadeOutTime", 0, &PC::fadeOutTime),
    intKey("inflexionType", -1, &PC::inflexionType),
    doubleKey("pitchshift", 0, &PC::pitchShift),
    intKey("Volume", 0, &PC::volume),
    intKey("layerIntensity", 0, &PC::layerIntensity),
    intKey("layerCombine", 0, &PC::layerCombine),
    intKey("clip_anmia_time_type", 0, &PC::animInType),
    intKey("clip_anmia_type_out", 0, &PC::animOutType),
    intKey("clip_anmia_type_loop", 0, &PC::animLoopType),
    doubleKey("clip_anmia_time", 0, &PC::animInTime),
    doubleKey("clip_anmia_time_out", 0, &PC::animOutTime),
    doubleKey("clip_anmia_frame", 0, &PC::animFrame),
    doubleKey("clip_anmia_speed", 0, &PC::animSpeed),
    intKey("left_alpha", 0, &PC::leftAlpha),
};

// Indexed by ClipDetailKind, so the order must follow the enum, and a new kind needs its own line.
const char* const kInformationLines[] = {"clip", "filterT", "audioT", "pipT", "textT"};

// The filter name inside an animation descriptor file, or empty.
std::string descriptorFilterName(const std::string& content) {
  Json::Value root;
  std::string errors;
  // Text that does not parse, or has no name inside "filter", yields an empty string. A name that
  // is found goes through normaliseEffectName, so it compares equal to names read elsewhere in
  // lower case and without the prefix.
  if (!parseJsonText(content, root, errors)) return std::string();
  const Json::Value* filter = findMember(root, "filter");
  if (filter == nullptr || findMember(*filter, "name") == nullptr) return std::string();
  return normaliseEffectName(jsonString(*filter, "name", ""));
}

}  // namespace

// The read tag says which one of the four member pointers is set; the others are null and must not
// be used, so tag and pointer have to agree. The key helpers in the header guarantee this. Each
// entry assigns its field, so a table read later overrides an earlier one where both name the same
// field.
void readDetailFields(const Json::Value& element, const DetailField* fields, size_t count,
                      ProjectClip& detail) {
  for (size_t i = 0; i < count; ++i) {
    const DetailField& f = fields[i];
    switch (f.read) {
      case DetailField::INT:
        // Defaults travel as double for every type; a double holds each int32_t exactly, so the
        // cast gives back the number passed to intKey.
        detail.*f.intField = jsonInt(element, f.key, static_cast<int32_t>(f.def));
        break;
      case DetailField::DOUBLE:
        detail.*f.doubleField = jsonDouble(element, f.key, f.def);
        break;
      case DetailField::TEXT:
        detail.*f.textField = jsonString(element, f.key, "");
        break;
      case DetailField::BOOLEAN:
        detail.*f.boolField = jsonBool(element, f.key, false);
        break;
      case DetailField::NON_ZERO:
        // Negative numbers count as true as well: -1 and 2 both set the flag.
        detail.*f.boolField = jsonInt(element, f.key, 0) != 0;
        break;
    }
  }
}

// Fills the shared record from the table of the given kind. The record is reset first, so nothing
// from a previously read element survives, even when the kind is not handled.
void TyxProjectJson::readClipDetail(const Json::Value& element, ClipDetailKind kind,
                                    ProjectClip& detail) {
  detail.reset();
  // Also protects the lookup in kInformationLines, which has no line for a kind beyond the text
  // one.
  if (kind > CLIP_DETAIL_TEXT) return;
  TYX_LOG(2, kInformationLines[kind]);
  switch (kind) {
    case CLIP_DETAIL_CLIP: {
      readDetailFields(element, kClipFieldsHead, detail);
      detail.frameAdjust = readFrameAdjust(jsonString(element, "frame_adjust1", ""));
      // Has to follow the head table, which writes the same flag. An adjustment that was read sets
      // it even if frame_adjust_exist is false or absent; without one, the flag stays as read.
      if (detail.frameAdjust) detail.frameAdjustExist = true;
      readAnimation(jsonString(element, "video_anim", ""), true, detail);
      readDetailFields(element, kClipFieldsTail, detail);
      break;
    }
    case CLIP_DETAIL_FILTER:
      readDetailFields(element, kFilterFields, detail);
      break;
    case CLIP_DETAIL_AUDIO:
      readDetailFields(element, kAudioFields, detail);
      break;
    case CLIP_DETAIL_PIP:
      readDetailFields(element, kPipFields, detail);
      // Passing false only silences the log lines about the descriptor file; the fields are filled
      // as for a clip.
      readAnimation(jsonString(element, "video_anim", ""), false, detail);
      break;
    case CLIP_DETAIL_TEXT:
      readTextDetail(element, detail);
      break;
  }
}

// Takes two independent parts from the animation text: the descriptor file with its filter name,
// and the time. Text that is empty, broken or not an object leaves the record untouched.
void TyxProjectJson::readAnimation(const std::string& text, bool isClip, ProjectClip& detail) {
  if (text.empty()) return;
  Json::Value anim;
  std::string errors;
  if (!parseJsonText(text, anim, errors)) {
    TYX_LOG(4, "video_anim json error.");
    return;
  }
  if (!anim.isObject()) return;
  if (findMember(anim, "jsonSrc") != nullptr) {
    detail.animJsonSrc = jsonString(anim, "jsonSrc", "");
    detail.animType = jsonString(anim, "type", "");
    // Cleared before the file is tried, so every failure below leaves the source and type stored
    // next to an empty filter name.
    detail.animFilterName.clear();
    FileReader reader;
    int64_t size = 0;
    // An existing local path wins over the address prefixes. rfind with position 0 can match only
    // at the start, which makes it a prefix test.
    const bool remote = !pathExists(detail.animJsonSrc) &&
                        (detail.animJsonSrc.rfind("http://", 0) == 0 ||
                         detail.animJsonSrc.rfind("https://", 0) == 0);
    // The budget is asked only for remote sources, since the left side is tested first; local
    // files use none of it. A result of 0 means that the descriptor is not fetched.
    if (remote && networkBudget.take(detail.animJsonSrc) == 0) {
      if (isClip) {
        TYX_LOG(4, formatLog("video_anim json string open failed=<%s>",
                             addressForLog(detail.animJsonSrc).c_str()));
      }
    } else if (!reader.querySize(detail.animJsonSrc, size)) {
      if (isClip) {
        TYX_LOG(4, formatLog("video_anim json string open failed=<%s>",
                             addressForLog(detail.animJsonSrc).c_str()));
      }
    } else {
      // readContent takes no path and depends on the querySize call made just before on the same
      // reader, so the two must stay in this order.
      const std::string content = reader.readContent();
      if (content.empty()) {
        if (isClip) {
          TYX_LOG(4, formatLog("video_anim json string read failed=<%s>",
                               addressForLog(detail.animJsonSrc).c_str()));
        }
      } else {
        detail.animFilterName = descriptorFilterName(content);
      }
    }
  }
  // Read even when the descriptor could not be opened. Without a "time" key, animTime keeps its
  // earlier value.
  if (findMember(anim, "time") != nullptr) detail.animTime = jsonDouble(anim, "time", 0);
}

// Returns an adjustment only if at least one value differs from 0. Callers can therefore take a
// non-null result as a real change to the picture, and readClipDetail sets its flag on that basis.
std::shared_ptr<TyxFrameAdjust> TyxProjectJson::readFrameAdjust(const std::string& text) {
  Json::Value root;
  std::string errors;
  // CONTRAST marks a complete record and must be present, even as 0: a text with only HUE 5 gives
  // null, while CONTRAST 0 with HUE 5 gives an adjustment.
  if (!parseJsonText(text, root, errors) || findMember(root, "CONTRAST") == nullptr) {
    return nullptr;
  }
  TyxFrameAdjust adjust;
  adjust.brightness = jsonDouble(root, "BRIGHTNESS", 0);
  adjust.contrast = jsonDouble(root, "CONTRAST", 0);
  adjust.exposure = jsonDouble(root, "EXPOSURE", 0);
  adjust.offset = jsonDouble(root, "OFFSET", 0);
  adjust.saturation = jsonDouble(root, "SATURATION", 0);
  adjust.vibrance = jsonDouble(root, "VIBRANCE", 0);
  adjust.temperature = jsonDouble(root, "TEMPERATURE", 0);
  adjust.hue = jsonDouble(root, "HUE", 0);
  adjust.tint = jsonDouble(root, "TINT", 0);
  adjust.dispersion = jsonDouble(root, "DISPERSION", 0);
  adjust.vignette = jsonDouble(root, "VIGNETTE", 0);
  adjust.fade = jsonDouble(root, "FADE", 0);
  adjust.shadow = jsonDouble(root, "SHADOW", 0);
  // Every field read above must be listed here too; a value left out would be lost whenever it is
  // the only one that is not 0.
  const double values[] = {adjust.brightness, adjust.contrast,   adjust.exposure,    adjust.offset,
                           adjust.saturation, adjust.vibrance,   adjust.temperature, adjust.hue,
                           adjust.tint,       adjust.dispersion, adjust.vignette,    adjust.fade,
                           adjust.shadow};
  bool any = false;
  for (double v : values) any = any || v != 0;
  if (!any) return nullptr;
  return std::make_shared<TyxFrameAdjust>(adjust);
}
