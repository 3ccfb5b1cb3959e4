/*
 * Gives the processes of one session a shared directory with names derived from it, and holds
 * small helpers for folders, name folding, record files and process identity. SessionDir is
 * settled on first use; SessionPath and SessionTag build on it, so later changes to the
 * environment have no effect on them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "internal.h"
#include "win32/text.h"

namespace win32 {
namespace detail {

void MakeDirs(const std::string& path) {
  for (size_t p = 1; p <= path.size(); ++p) {
    // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Errors are not reported, so a
    // caller notices them when it opens a file there.
    if (p == path.size() || path[p] == '/') {
      std::string part = path.substr(0, p);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

std::u16string FoldAscii(const std::u16string& text) {
  std::u16string l = text;
  for (auto& c : l) {
    // Touches A to Z only, so the result depends on no locale and keeps its length.
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
  }
  return l;
}

const std::string& SessionDir() {
  static const std::string dir = [] {
    std::string d;
    if (const char* s = std::getenv("WIN32_SESSION_DIR"); s && *s) {
      d = s;
    } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
      d = std::string(x) + "/win32";
    } else {
      d = "/tmp/win32-" + std::to_string(getuid());
    }
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    MakeDirs(d);
    return d;
  }();
  return dir;
}

std::string SessionPath(const std::string& sub) {
  std::string full = SessionDir() + "/" + sub;
  std::string folder = full.substr(0, full.rfind('/'));
  static std::mutex m;
  static std::set<std::string>* made = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(m);
  // Runs under the lock, so a second thread asking for the same folder returns only after the
  // attempt to create it. Each folder is tried once per process.
  if (made->insert(folder).second) MakeDirs(folder);
  return full;
}

const std::string& SessionTag() {
  static const std::string tag = [] {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : SessionDir()) {
      h ^= c;
      h *= 1099511628211ull;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "%012llx",
                  static_cast<unsigned long long>(h & 0xFFFFFFFFFFFFull));
    return std::string(buf);
  }();
  return tag;
}

std::string SafeName(const std::u16string& name) {
  std::string u = Utf16ToUtf8(name);
  std::string out;
  for (unsigned char c : u) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-' || c == '.' || c >= 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  // "a/b" has become "a%2Fb" by now; the prefix turns ".." into "%..", so no result is a dot entry
  // or empty.
  if (out.empty() || out[0] == '.') out.insert(0, "%");
  return out;
}

bool ReadSessionFile(const std::string& path, size_t limit, std::string& out) {
  out.clear();
  // Never blocks on a FIFO put in place of a record, never follows a link.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= limit;
  char buf[4096];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Checked again while reading, because the file can grow after fstat.
    ok = out.size() <= limit;
  }
  close(fd);
  if (!ok) out.clear();
  return ok;
}

uint64_t ProcessStartTime(int pid) {
  if (pid <= 0) return 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return 0;
  // Field 22 (starttime) comes after the command name in parentheses.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  char state = 0;
  rest >> state;
  // A zombie or dead process counts as gone.
  if (state == 'Z' || state == 'X') return 0;
  for (int i = 4; i <= 21; ++i) rest >> field;
  uint64_t start = 0;
  rest >> start;
  return start;
}

bool ProcessAlive(int pid, uint64_t startTime) {
  uint64_t now = ProcessStartTime(pid);
  // The start time tells a process from a later one that got the same pid; a startTime of 0
  // accepts whichever is running.
  return now != 0 && (startTime == 0 || now == startTime);
}

}  // namespace detail
}  // namespace win32
