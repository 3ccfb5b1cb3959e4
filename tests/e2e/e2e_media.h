// The media of an export test binary, made once before its first test in a
// folder of its own and removed after its last; and project records and text.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

#include "e2e_util.h"

namespace e2e {

class SharedMedia : public ::testing::Environment {
 public:
  // `make` writes the files through file(); its failed ASSERTs fail the binary.
  explicit SharedMedia(std::function<void(const SharedMedia&)> make) : m_make(std::move(make)) {}
  void SetUp() override {
    m_dir = std::make_unique<TempDir>();
    m_make(*this);
  }
  void TearDown() override { m_dir.reset(); }
  const std::string& path() const { return m_dir->path(); }
  std::string file(const std::string& name) const { return m_dir->file(name); }

 private:
  std::function<void(const SharedMedia&)> m_make;
  std::unique_ptr<TempDir> m_dir;
};

// AddSharedMedia: registers the binary's media with GoogleTest (which owns it).
inline SharedMedia* AddSharedMedia(std::function<void(const SharedMedia&)> make) {
  auto* media = new SharedMedia(std::move(make));
  ::testing::AddGlobalTestEnvironment(media);
  return media;
}

// pipSticker: a picture-in-picture video clip record, a quarter of the frame
// centred on the top-left quarter, at full intensity.
inline Json::Value pipSticker(const std::string& path, int start, int end) {
  Json::Value s;
  s["type"] = "com.media.editor.video.data.PIPVideoSticker";
  s["sourceType"] = 0;
  s["path"] = path;
  s["startTime"] = start;
  s["endTime"] = end;
  s["clipWidth"] = 0.5;
  s["clipHeight"] = 0.5;
  s["transform_clip_center_x"] = 0.25;
  s["transform_clip_center_y"] = 0.25;
  s["layerIntensity"] = 100;
  return s;
}

// toText: the project as JSON text.
inline std::string toText(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  return Json::writeString(writer, value);
}

}  // namespace e2e
