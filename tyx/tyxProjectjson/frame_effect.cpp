// Frame effects of effect stickers and the local-file URLs of the web pages.
#include "tyxProjectjson/frame_effect.h"

#include "tyxProjectjson/json_value.h"
#include "tyxProjectjson/network_cache.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/base64.h"
#include "utils/string_utils.h"

namespace {

constexpr const char* kLocalFileUrl = "https://file/?";
// The lengths are written by hand and must match their strings, 14 and 6 characters, because the
// prefix tests and the cuts after them use these numbers.
constexpr size_t kLocalFileUrlLength = 14;
constexpr const char* kFactoryPrefix = "movit.";
constexpr size_t kFactoryPrefixLength = 6;

}  // namespace

std::string normaliseEffectName(const std::string& name) {
  // The prefix is matched before lowering the case: "movit.Blur" and "BLUR" both give "blur", but
  // "Movit.Blur" keeps its prefix as "movit.blur".
  if (name.compare(0, kFactoryPrefixLength, kFactoryPrefix) == 0) {
    return toLowerCopy(name.substr(kFactoryPrefixLength));
  }
  return toLowerCopy(name);
}

bool isNonEmptyText(const std::string& text) { return !text.empty(); }

std::string TyxProjectJson::localPathFromUrl(const std::string& text) {
  // Needs at least one character after the prefix; the bare prefix and any other text are returned
  // unchanged.
  if (text.size() > kLocalFileUrlLength &&
      text.compare(0, kLocalFileUrlLength, kLocalFileUrl) == 0) {
    return base64Decode(text.substr(kLocalFileUrlLength));
  }
  return text;
}

// Null comes back only for a value that is not an object. Otherwise the name and intensity are
// always delivered, with whatever lists the project bean holds.
std::shared_ptr<TyxFrameEffect> TyxProjectJson::readFrameEffect(const Json::Value& value) {
  if (!value.isObject()) return nullptr;
  auto effect = std::make_shared<TyxFrameEffect>();
  effect->effectName = normaliseEffectName(jsonString(value, "effect", ""));
  effect->intensity = jsonDouble(value, "dbIntensity", 0);

  const Json::Value* bean = findMember(value, "effectProjectBean");
  if (bean == nullptr || !bean->isObject()) return effect;

  const Json::Value* playList = findMember(*bean, "play_list");
  if (playList != nullptr && playList->isArray()) {
    for (const Json::Value& entry : *playList) {
      // Only objects describe an entry; nulls and stray values are passed over.
      if (!entry.isObject()) continue;
      TyxEffectPlayItem play;
      play.item = jsonInt(entry, "item", -1);
      const Json::Value* filter = findMember(entry, "filter");
      if (filter != nullptr && filter->isObject()) {
        play.filterName = normaliseEffectName(jsonString(*filter, "name", ""));
      }
      // An entry without a filter is kept as well, so the list has one item for each object in the
      // array.
      effect->playItems.push_back(play);
    }
  }

  const Json::Value* pipList = findMember(*bean, "pipList");
  if (pipList != nullptr && pipList->isArray()) {
    for (const Json::Value& entry : *pipList) {
      if (!entry.isObject()) continue;
      TyxEffectItem pip;
      pip.item = jsonInt(entry, "item", -1);
      const Json::Value* loop = findMember(entry, "loop");
      // Only a JSON true counts; the number 1 or a text leaves the loop off.
      pip.loop = loop != nullptr && loop->isBool() && loop->asBool();
      pip.clipHeight = jsonInt(entry, "clipHeight", -1);
      pip.clipWidth = jsonInt(entry, "clipWidth", -1);
      const std::string path = localPathFromUrl(jsonString(entry, "path", ""));
      std::string alignName;
      const Json::Value* align = findMember(entry, "attachment_align");
      if (align != nullptr && align->isObject()) alignName = jsonString(*align, "name", "");
      const Json::Value* blend = findMember(entry, "layer_blend");
      if (blend != nullptr && blend->isObject()) {
        // The defaults "0" and "100" apply when layer_blend is an object that lacks the key;
        // without that object both fields stay as constructed.
        pip.blendType = jsonString(*blend, "type", "0");
        pip.blendIntensity = jsonString(*blend, "intensity", "100");
      }
      // path has already been through localPathFromUrl, so the cache lookup sees the decoded path
      // and not the page address.
      pip.mediaPath = networkStreamToCached(*this, path);
      pip.alignName = normaliseEffectName(alignName);
      effect->effectItems.push_back(pip);
    }
  }
  return effect;
}
