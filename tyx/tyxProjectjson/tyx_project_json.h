// The project model of one export and its readers.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "defs/tyx_project_defs.h"
#include "tyxProjectjson/network_cache.h"

class CHTTPClient;

class TyxProjectJson {
 public:
  // Stores both paths; reads nothing.
  TyxProjectJson(const std::string& projectPath, const std::string& fontsDir);
  // Runs clear(), then releases the rest.
  ~TyxProjectJson();
  TyxProjectJson(const TyxProjectJson&) = delete;
  TyxProjectJson& operator=(const TyxProjectJson&) = delete;

  // Reads the project file into the model, appending to the lists. False when the
  // document cannot be read or the output settings fail their check; whatever was
  // read stays in the model.
  bool load();
  // Empties clips, audios, pips and stickers and ends and releases the HTTP client.
  void clear();

  // Fills the header from the project object.
  void readHeader(const Json::Value& root);
  // Appends the main clips of `array`; `duration` gets the span of the last one appended.
  void readPlaylist(const Json::Value& array, int32_t& duration);
  // Appends pictures-in-picture, captions and effect stickers, shifted by `offset` ms.
  void readStickers(const Json::Value& array, int32_t offset);
  // Appends the audio items, shifted by `offset` ms.
  void readAudioList(const Json::Value& array, int32_t offset);
  // The timing keys of a sticker or audio element; false (outputs untouched) when
  // "startTime" and "endTime" are both 0.
  bool readTimeRange(const Json::Value& element, int32_t& start, int32_t& end, int32_t& in,
                     int32_t& out);

  // Resets `detail` and fills it from `element` for `kind`; kinds above 4 only reset.
  void readClipDetail(const Json::Value& element, ClipDetailKind kind, ProjectClip& detail);
  // The colour adjustment of a "frame_adjust1" text, or null when it has none.
  static std::shared_ptr<TyxFrameAdjust> readFrameAdjust(const std::string& text);
  // The frame effect of an effect sticker, or null when `value` is no object.
  std::shared_ptr<TyxFrameEffect> readFrameEffect(const Json::Value& value);

  // A "https://file/?" local-file URL decoded to its path; any other text unchanged.
  static std::string localPathFromUrl(const std::string& text);
  // Whether the item is a video with its alpha channel packed beside the colour.
  static bool isAlphaClip(const TyxClipItem& item);
  // Writes "id:%d  status:%d" at error severity.
  static void logStatus(int32_t id, int32_t status);

  std::string projectPath;
  std::string fontsDir;
  std::list<TyxClipItem> clips;
  std::list<TyxClipItem> audios;
  std::list<TyxClipItem> pips;
  std::list<TyxClipItem> texts;
  std::vector<TyxClipItem> textItems;
  std::list<TyxStickerItem> stickers;
  std::list<TyxFontRecord> fonts;
  TyxProjectHeader header;
  std::string cacheDir;
  std::unique_ptr<CHTTPClient> httpClient;
  // Shared by every network fetch of load().
  NetworkBudget networkBudget;

 private:
  void readPlaylistElement(const Json::Value& element, int32_t& duration);
  void readAudioElement(const Json::Value& element, int32_t offset);
  void readStickerElement(const Json::Value& element, int32_t offset);
  void readPipSticker(const Json::Value& element, int32_t offset, bool dynamic);
  void readCaptionSticker(const Json::Value& element, int32_t offset);
  void readEffectSticker(const Json::Value& element, int32_t offset, bool mosaic);
  void readTextDetail(const Json::Value& element, ProjectClip& detail);
  void readAnimation(const std::string& text, bool isClip, ProjectClip& detail);
};
