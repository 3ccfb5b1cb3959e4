/*
 * Keeps two process-wide strings as function-local statics, built on first use. The getters return
 * references to the live strings, so a later set shows through a reference already held.
 */
#include "module/tyx_settings.h"

namespace {

std::string& blackPictureUrlSetting() {
  static std::string url;
  return url;
}

std::string& blackPictureFileSetting() {
  static std::string path;
  return path;
}

}  // namespace

const std::string& blackPictureUrl() { return blackPictureUrlSetting(); }

void setBlackPictureUrl(const std::string& url) { blackPictureUrlSetting() = url; }

const std::string& blackPictureFile() { return blackPictureFileSetting(); }

void setBlackPictureFile(const std::string& path) { blackPictureFileSetting() = path; }
