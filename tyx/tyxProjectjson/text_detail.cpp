// The detail record of captions: text, style, placement, word effect and font.
#include "tyxProjectjson/detail_fields.h"
#include "tyxProjectjson/json_value.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/file_utils.h"

namespace {

using PC = ProjectClip;

// Read before the style table, because readTextDetail rewrites the animation fields filled from
// here.
const DetailField kPlacementFields[] = {
    doubleKey("translateX", 0, &PC::translateX),
    doubleKey("translateY", 0, &PC::translateY),
    doubleKey("no_padding_width", 0, &PC::noPaddingWidth),
    doubleKey("no_padding_height", 0, &PC::noPaddingHeight),
    intKey("width", 0, &PC::width),
    intKey("height", 0, &PC::height),
    intKey("pngWidth", 0, &PC::pngWidth),
    intKey("pngHeight", 0, &PC::pngHeight),
    intKey("clip_anmia_time_type", 0, &PC::animInType),
    intKey("clip_anmia_type_out", 0, &PC::animOutType),
    intKey("clip_anmia_type_loop", 0, &PC::animLoopType),
    doubleKey("clip_anmia_time", 0, &PC::animInTime),
    doubleKey("clip_anmia_time_out", 0, &PC::animOutTime),
    doubleKey("clip_anmia_frame", 0, &PC::animFrame),
    doubleKey("clip_anmia_speed", 0, &PC::animSpeed),
    doubleKey("camber", 0, &PC::camber),
};

// A key may fill more than one field: "text" goes to both text and textContent.
const DetailField kStyleFields[] = {
    textKey("text", &PC::text),
    textKey("textAlign", &PC::textAlign),
    boolKey("textBold", &PC::textBold),
    boolKey("textItalic", &PC::textItalic),
    boolKey("textUnderline", &PC::textUnderline),
    intKey("fontOutlineSize", 0, &PC::fontOutlineSize),
    textKey("fontOutlineColor", &PC::fontOutlineColor),
    textKey("fontColor", &PC::fontColor),
    intKey("fontSize", 0, &PC::fontSize),
    doubleKey("backgroundAlpha", 0, &PC::backgroundAlpha),
    intKey("backgroundRadius", 0, &PC::backgroundRadius),
    textKey("backgroundColor", &PC::backgroundColor),
    textKey("fontProjectionColor", &PC::fontProjectionColor),
    doubleKey("fontProjectionAlpha", 0, &PC::fontProjectionAlpha),
    textKey("text", &PC::textContent),
    textKey("textJsonPropertyPath", &PC::textJsonPropertyPath),
    intKey("fontProjectionWidth", 0, &PC::fontProjectionWidth),
    intKey("fontProjectionX", 0, &PC::fontProjectionX),
    intKey("fontProjectionY", 0, &PC::fontProjectionY),
    doubleKey("letterSpacing", 0, &PC::letterSpacing),
    doubleKey("lineHeight", 0, &PC::lineHeight),
    doubleKey("fontAlpha", 0, &PC::fontAlpha),
};

// In-animation presets 1 to 5 and the in/out codes they stand for.
const int32_t kPresetCodes[5][2] = {{11, 12}, {15, 16}, {17, 18}, {21, 22}, {25, 26}};

// Case-sensitive and without the dot: "a.ttf" passes, "a.TTF" does not.
bool isTrueTypePath(const std::string& path) {
  return path.size() > 3 && path.compare(path.size() - 3, 3, "ttf") == 0;
}

// Appends every entry of `array` that is a number, boolean or null, as an integer.
void appendIntegers(const Json::Value& array, std::vector<int32_t>& out) {
  for (const Json::Value& v : array) {
    // A null counts as 0 and true as 1, while texts, arrays and objects are left out: [3, null,
    // true, "4"] gives 3, 0, 1. A number outside int32 throws.
    if (v.isNumeric() || v.isBool() || v.isNull()) out.push_back(v.asInt());
  }
}

}  // namespace

// Fills the caption part of `detail` and notes in `fonts` each typeface file that is not on disk
// yet. The word lists are appended to, so `detail` should come in with them empty.
void TyxProjectJson::readTextDetail(const Json::Value& element, ProjectClip& detail) {
  detail.fontFamily = jsonString(element, "fontFamily", "");
  detail.fontTypefacePath = localPathFromUrl(jsonString(element, "fontTypefacePath", ""));

  // A reference into `detail`, so fontTypefacePath must not change while the font is being looked
  // up.
  const std::string& typeface = detail.fontTypefacePath;
  bool known = false;
  // `fonts` outlives the single caption, so a typeface used by several captions is recorded once.
  for (const TyxFontRecord& font : fonts) known = known || font.typefacePath == typeface;
  if (isTrueTypePath(typeface) && !known) {
    const size_t slash = typeface.rfind('/');
    const std::string name = slash == std::string::npos ? typeface : typeface.substr(slash + 1);
    // Joined without a separator, so fontsDir has to end with one: "/a/b/x.ttf" becomes fontsDir
    // followed by "x.ttf".
    const std::string local = fontsDir + name;
    if (pathExists(local)) {
      detail.fontLocalPath = local;
    } else {
      // fontLocalPath stays unset for a file that is absent; the record keeps where it came from
      // and where it belongs.
      TyxFontRecord font;
      font.family = detail.fontFamily;
      font.typefacePath = typeface;
      font.localPath = local;
      fonts.push_back(font);
    }
  }

  readDetailFields(element, kPlacementFields, detail);
  // Has to follow the placement table, whose values it replaces. Type 2 becomes in code 15 and out
  // code 16, the loop type is cleared and the out time copies the in time. Types outside 1 to 5
  // keep everything as read.
  if (detail.animInType >= 1 && detail.animInType <= 5) {
    const int32_t* codes = kPresetCodes[detail.animInType - 1];
    detail.animInType = codes[0];
    detail.animOutType = codes[1];
    detail.animLoopType = 0;
    detail.animOutTime = detail.animInTime;
  }

  const Json::Value* wordEffect = findMember(element, "wordEffect");
  // The rows, sizes and boxes are read independently, so one that is missing or no array does not
  // stop the others.
  if (wordEffect != nullptr && wordEffect->isObject()) {
    const Json::Value* rows = findMember(*wordEffect, "row");
    if (rows != nullptr && rows->isArray()) appendIntegers(*rows, detail.wordRows);
    const Json::Value* sizes = findMember(*wordEffect, "size");
    if (sizes != nullptr && sizes->isArray()) appendIntegers(*sizes, detail.wordSizes);
    const Json::Value* data = findMember(*wordEffect, "data");
    if (data != nullptr && data->isArray()) {
      for (const Json::Value& box : *data) {
        if (!box.isObject()) continue;
        WordBox wordBox;
        // Coordinates go through jsonInt, so fractions are cut (2.7 gives 2) and a missing one is
        // 0.
        wordBox.x = static_cast<float>(jsonInt(box, "x", 0));
        wordBox.y = static_cast<float>(jsonInt(box, "y", 0));
        wordBox.w = static_cast<float>(jsonInt(box, "w", 0));
        wordBox.h = static_cast<float>(jsonInt(box, "h", 0));
        detail.wordBoxes.push_back(wordBox);
      }
    }
  }

  readDetailFields(element, kStyleFields, detail);
  // The style table stores this path as written in the project, so the conversion has to come
  // after it.
  detail.textJsonPropertyPath = localPathFromUrl(detail.textJsonPropertyPath);
  detail.isText = true;
  detail.rotateDeg = jsonDouble(element, "rotateDeg", 0);
  // A missing scale is stored as 0, not 1.
  detail.scaleFactor = jsonDouble(element, "scaleFactor", 0);
}
