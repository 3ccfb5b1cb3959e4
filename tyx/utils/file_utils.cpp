#include "utils/file_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helper/tyx_logger.h"
#include "utils/string_utils.h"

namespace {

constexpr size_t kMaxPath = 260;

bool existsPosix(const std::string& posixPath) {
  struct stat info;
  return ::stat(posixPath.c_str(), &info) == 0;
}

}  // namespace

std::string toPosixSeparators(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool pathExists(const std::string& path) {
  if (!isValidUtf8(path)) return false;
  return existsPosix(toPosixSeparators(path));
}

int createDirectories(const char* path) {
  if (path == nullptr) return 0;
  const size_t length = std::strlen(path);
  if (length > kMaxPath) return -1;
  std::string prefix;
  prefix.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char c = path[i];
    prefix.push_back(c == '\\' ? '/' : c);
    if (c != '\\' && c != '/') continue;
    if (!isValidUtf8(prefix)) return -1;
    if (existsPosix(prefix)) continue;
    // Another process may have made it meanwhile: that is success too.
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

bool removeOldFile(const std::string& path, bool remove) {
  if (!pathExists(path)) return false;
  if (!remove) return true;
  if (::unlink(toPosixSeparators(path).c_str()) != 0) {
    TYX_LOG(4, formatLog("failed remove old file:%s", path.c_str()));
  } else {
    TYX_LOG(4, formatLog("remove old file:%s", path.c_str()));
  }
  return true;
}
