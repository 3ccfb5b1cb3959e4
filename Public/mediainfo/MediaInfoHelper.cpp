/*
 * Describes one media file as JSON by opening it through a library handle, counting the streams of
 * each kind, and copying a fixed list of parameters from stream 0 of each kind present. Video,
 * audio and image facts become nested objects, while general facts go straight into the root. When
 * the library did not load, the counts are 0, so only the root members remain, each holding the
 * load-error text.
 */
#include "MediaInfoHelper.h"

#include <json/json.h>

#include "MediaInfoLoader.h"

namespace MediaInfoHelper {
namespace {

struct Member {
  const char* key;
  const char16_t* parameter;
};

void AddMembers(MediaInfoHandle& mi, MediaInfoStreamKind kind,
                std::initializer_list<Member> members, Json::Value& out) {
  for (const Member& m : members) out[m.key] = mi.Get(kind, 0, m.parameter);
}

}  // namespace

std::string GetMediaInfoJson(const CString& path) {
  MediaInfoHandle mi;
  mi.Open(path);
  Json::Value root(Json::objectValue);
  if (mi.Count(MediaInfo_Stream_Video) > 0) {
    Json::Value v(Json::objectValue);
    AddMembers(mi, MediaInfo_Stream_Video,
               {{"Format", u"Format"},
                {"Duration", u"Duration"},
                {"Width", u"Width"},
                {"Height", u"Height"},
                {"BitRate", u"BitRate"},
                {"FrameRate", u"FrameRate"}},
               v);
    root["video"] = v;
  }
  if (mi.Count(MediaInfo_Stream_Audio) > 0) {
    Json::Value a(Json::objectValue);
    AddMembers(mi, MediaInfo_Stream_Audio, {{"Format", u"Format"}, {"Duration", u"Duration"}}, a);
    root["audio"] = a;
  }
  if (mi.Count(MediaInfo_Stream_Image) > 0) {
    Json::Value i(Json::objectValue);
    AddMembers(mi, MediaInfo_Stream_Image,
               {{"Format", u"Format"}, {"Width", u"Width"}, {"Height", u"Height"}}, i);
    root["image"] = i;
  }
  // No count guards this group, so its five members appear even when the file could not be opened.
  AddMembers(mi, MediaInfo_Stream_General,
             {{"FileSize", u"FileSize"},
              {"Format", u"Format"},
              {"Duration", u"Duration"},
              {"FrameRate", u"FrameRate"},
              {"BitRate", u"BitRate"}},
             root);
  mi.Close();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root) + "\n";
}

}  // namespace MediaInfoHelper
