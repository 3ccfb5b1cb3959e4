/*
 * Turns a project file into the in-memory model. load() parses the text, unwraps it until the
 * project object is reached, and reads the header before the lists, since the header's addCover
 * flag decides whether cover clips and cover stickers are read. The span of the cover playlist
 * then becomes the offset of the main stickers and audio items, so the cover has to come first.
 * The output settings are checked last, after the lists have been filled.
 */
#include "tyxProjectjson/tyx_project_json.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "helper/tyx_logger.h"
#include "http/http_client.h"
#include "tyxProjectjson/json_value.h"
#include "utils/string_utils.h"

namespace {

// As text in the file these are \\" and \", so a quote escaped twice goes back to being escaped
// once.
constexpr const char* kDoubledEscape = "\\\\\"";
constexpr const char* kSingleEscape = "\\\"";

// The whole file; empty when it cannot be read. Paths are UTF-8 on this system.
std::string readProjectText(const std::string& path) {
  if (!isValidUtf8(path)) return std::string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parses `text`, retrying once with doubled escapes undone.
bool parseWithRetry(std::string& text, Json::Value& root, const char* warning) {
  std::string errors;
  if (parseJsonText(text, root, errors)) return true;
  TYX_LOG(3, warning);
  replaceSubstring(text, kDoubledEscape, kSingleEscape);
  // A failed parse may leave part of a document in `root`, so the second try starts from an empty
  // value. The edit of `text` is made in place and the caller sees it.
  root = Json::Value();
  if (parseJsonText(text, root, errors)) return true;
  TYX_LOG(4, formatLog("json 1 error. %s", errors.c_str()));
  return false;
}

// JsonCpp gives size 0 for numbers, strings and booleans, so a scalar under `key` counts as
// absent, just like null, [] or {}.
bool presentAndNotEmpty(const Json::Value& root, const char* key) {
  const Json::Value* v = findMember(root, key);
  return v != nullptr && !v->isNull() && v->size() > 0;
}

// A leading run of digits as an unsigned 32-bit number (saturated); 0 without digits.
uint32_t versionField(const std::string& field) {
  uint64_t n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so `n` is at most UINT32_MAX before the next multiplication and
    // cannot overflow its 64 bits.
    if (n > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(n);
}

std::vector<uint32_t> versionFields(const std::string& version) {
  std::vector<uint32_t> fields;
  size_t from = 0;
  while (true) {
    const size_t dot = version.find('.', from);
    // At the last field `dot` is npos and the length becomes huge; substr cuts it to the end of
    // the text. "2..1" gives 2, 0, 1, and an empty text gives a single 0.
    fields.push_back(versionField(version.substr(from, dot - from)));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return fields;
}

// 1 when `version` is lower than 2.0.1, else 0.
int32_t legacyVersionFlag(const std::string& version) {
  static const std::vector<uint32_t> kCurrent = {2, 0, 1};
  const std::vector<uint32_t> fields = versionFields(version);
  const size_t count = std::max(fields.size(), kCurrent.size());
  for (size_t i = 0; i < count; ++i) {
    const uint32_t a = i < fields.size() ? fields[i] : 0;
    const uint32_t b = i < kCurrent.size() ? kCurrent[i] : 0;
    if (a != b) return a < b ? 1 : 0;
  }
  return 0;
}

}  // namespace

TyxProjectJson::TyxProjectJson(const std::string& projectPath, const std::string& fontsDir)
    : projectPath(projectPath), fontsDir(fontsDir) {}

TyxProjectJson::~TyxProjectJson() { clear(); }

void TyxProjectJson::clear() {
  clips.clear();
  audios.clear();
  pips.clear();
  stickers.clear();
  // The session is ended while the client still exists. After that the pointer is null, so a later
  // call, such as the destructor's, skips this step.
  if (httpClient) {
    httpClient->CleanupSession();
    httpClient.reset();
  }
}

void TyxProjectJson::logStatus(int32_t id, int32_t status) {
  TYX_LOG(4, formatLog("id:%d  status:%d", id, status));
}

bool TyxProjectJson::load() {
  TYX_LOG(2, formatLog("start load json path:%s", projectPath.c_str()));
  networkBudget.start();
  std::string text = readProjectText(projectPath);
  Json::Value root;
  if (!parseWithRetry(text, root, "json parse 1 error, try to remove translation")) return false;
  // [[{...}]] is reduced to its innermost first element. That element is copied out before the
  // swap because the array being replaced owns it. An empty array ends the loop and fails the
  // object check below.
  while (root.isArray() && root.size() > 0) {
    Json::Value first = root[0];
    root.swap(first);
  }
  // "content" may hold the project as JSON inside a string. `content` points into `root`, so its
  // text is copied before `root` is reset. The inner document has to be an object itself, since
  // arrays are not unwrapped again.
  if (root.isObject()) {
    const Json::Value* content = findMember(root, "content");
    if (content != nullptr && content->isString()) {
      text = content->asString();
      root = Json::Value();
      if (!parseWithRetry(text, root, "json parse 2 error, try to remove translation")) {
        return false;
      }
    }
  }
  if (!root.isObject()) {
    TYX_LOG(4, formatLog("json 1 error. %s", "the project is not a JSON object"));
    return false;
  }
  try {
    readHeader(root);
  } catch (const std::exception& e) {
    TYX_LOG(4, formatLog("json header error. %s", e.what()));
    return false;
  }

  // Stays 0 without a cover, so nothing is shifted. Cover stickers get offset 0 because they run
  // on the cover's own time.
  int32_t coverOffset = 0;
  if (header.addCover) {
    if (presentAndNotEmpty(root, "coverPlayList")) readPlaylist(root["coverPlayList"], coverOffset);
    if (presentAndNotEmpty(root, "coverStickers")) readStickers(root["coverStickers"], 0);
  }
  if (presentAndNotEmpty(root, "stickerlist")) readStickers(root["stickerlist"], coverOffset);
  if (presentAndNotEmpty(root, "playlist")) {
    // A separate variable keeps coverOffset intact for the audio items read after the main clips.
    int32_t duration = 0;
    readPlaylist(root["playlist"], duration);
  }
  if (presentAndNotEmpty(root, "audioList")) readAudioList(root["audioList"], coverOffset);

  if (header.draftSource != "mask" && header.draftSource != "cutMode") {
    if (header.outputWidth <= 0 || header.outputHeight <= 0 || header.outputBitrate <= 0 ||
        header.outputFps <= 0) {
      TYX_LOG(4, "output info incorrect value.");
      return false;
    }
    // Clearing the lowest bit rounds an odd size down to an even one: 1081 becomes 1080.
    if ((header.outputWidth & 1) || (header.outputHeight & 1)) {
      header.outputWidth &= ~1;
      header.outputHeight &= ~1;
    }
  }
  return true;
}

void TyxProjectJson::readHeader(const Json::Value& root) {
  // Without a "templatetype" of 0 or more, these header fields keep the values they already had.
  if (jsonInt(root, "templatetype", -1) >= 0) {
    header.surfaceWidth = jsonInt(root, "width_surfaceView", 0);
    header.surfaceHeight = jsonInt(root, "height_surfaceView", 0);
    header.outputWidth = jsonInt(root, "outputWidth", 0);
    header.outputHeight = jsonInt(root, "outputHeight", 0);
    header.videoWidth = jsonInt(root, "videoWidth", 0);
    header.videoHeight = jsonInt(root, "videoHight", 0);
    if (header.videoHeight == 0) header.videoHeight = jsonInt(root, "videoHeight", 0);
    header.outputBitrate = jsonInt(root, "outputBitrate", 0);
    header.outputFps = jsonInt(root, "outputFPS", 0);
    header.isBusiness = jsonBool(root, "is_business", false) ? 1 : 0;
    int64_t audioBitrate = jsonInt(root, "outputABitrate", 128000);
    // Values below 1000 are taken as thousands: 128 becomes 128000, while 1000 stays as it is. The
    // product is formed in 64 bits before it is narrowed.
    if (audioBitrate < 1000) audioBitrate *= 1000;
    header.outputAudioBitrate = checkedInt32(audioBitrate, "outputABitrate");
    header.outputSampleRate = jsonInt(root, "outputASamplerate", 44100);
    const std::string version = jsonString(root, "version", "");
    header.legacyVersion = version.empty() ? 1 : legacyVersionFlag(version);
    header.outputPath = jsonString(root, "outputPath", "");
    header.addCover = jsonBool(root, "addCover", false);
  }
  // Read for every project, because load() uses it to decide whether the output settings are
  // checked.
  header.draftSource = jsonString(root, "draft_source", "");
}
