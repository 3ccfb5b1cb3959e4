#include "module/tyx_settings.h"

namespace {

std::string& blackPictureUrlSetting() {
  static std::string url = "https://static.tyx.example/editor/black.png";
  return url;
}

}  // namespace

const std::string& blackPictureUrl() { return blackPictureUrlSetting(); }

void setBlackPictureUrl(const std::string& url) { blackPictureUrlSetting() = url; }
