/*
 * Path helpers on top of the POSIX file calls. The public functions turn '\' into '/' before a
 * path reaches the system, and those that look for an existing file use stat(), which follows
 * links; the output check uses lstat() to see the link itself. Nothing is locked or remembered, so
 * an answer holds only for the moment of the call.
 */
#include "utils/file_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "helper/tyx_logger.h"
#include "utils/string_utils.h"

namespace {

constexpr size_t kMaxPath = 260;

bool existsPosix(const std::string& posixPath) {
  struct stat info;
  return ::stat(posixPath.c_str(), &info) == 0;
}

// The absolute form of `path` with "." and ".." resolved in the text alone.
std::string lexicalAbsolute(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) full = std::string(cwd) + "/" + full;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= full.size()) {
    const size_t next = full.find('/', at);
    const std::string part = full.substr(at, next == std::string::npos ? std::string::npos
                                                                         : next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (next == std::string::npos) break;
    at = next + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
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
    // Each separator ends a prefix to check, so "a/b/c.txt" handles "a/" and then "a/b/", parents
    // before children. The text after the last separator never gets here.
    if (c != '\\' && c != '/') continue;
    if (!isValidUtf8(prefix)) return -1;
    if (existsPosix(prefix)) continue;
    // Another process may have made it meanwhile: that is success too.
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// The result tells whether something was there, not whether the deletion worked: a failed unlink()
// is logged and still gives true.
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

bool isWritableOutputPath(const std::string& path, std::string* why) {
  if (!isValidUtf8(path)) {
    if (why) *why = "it is not valid UTF-8";
    return false;
  }
  struct stat info;
  if (::lstat(toPosixSeparators(path).c_str(), &info) != 0) return true;
  // A link passes even when it points to a folder, since lstat() describes the link and not its
  // target.
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return true;
  if (why) {
    *why = S_ISDIR(info.st_mode)                            ? "it is a folder"
           : S_ISFIFO(info.st_mode)                         ? "it is a fifo"
           : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "it is a device"
                                                            : "it is not a regular file";
  }
  return false;
}

bool isSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string pa = toPosixSeparators(a);
  const std::string pb = toPosixSeparators(b);
  struct stat sa;
  struct stat sb;
  // Device and inode together identify a file, so two hard links to it count as the same. When
  // either path cannot be examined, the texts are compared instead.
  if (::stat(pa.c_str(), &sa) == 0 && ::stat(pb.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  return lexicalAbsolute(pa) == lexicalAbsolute(pb);
}
