// The session's directory of windows.
#include "window_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "internal.h"
#include "token_internal.h"
#include "win32/text.h"

namespace win32 {
namespace detail {
namespace {

constexpr uint32_t kFirstHandle = 0x10010;
constexpr uint32_t kLastHandle = 0x7FFF0000;
// Other processes see at most this much of a class name and a title.
constexpr size_t kRecordClassUnits = 1024, kRecordTitleUnits = 8192;
// A record holds three short lines; anything longer is not one of ours.
constexpr size_t kMaxWindowRecord = 64u << 10;

std::string RecordPath(uint32_t h) { return SessionDir() + "/wnd/" + std::to_string(h); }

bool ReadWindowRecord(uint32_t h, WindowRecord& out) {
  std::string text;
  if (!ReadSessionFile(RecordPath(h), kMaxWindowRecord, text)) return false;
  std::istringstream f(text);
  int kind = 0;
  f >> out.pid >> out.startTime >> out.tid >> kind;
  out.messageOnly = kind == 1;
  out.child = kind == 2;
  std::string line;
  // The extractions stop right after the kind, so this first getline only eats the rest of that
  // line. Without it the class name would be read as empty.
  std::getline(f, line);
  std::getline(f, line);
  out.className = Utf8ToUtf16(line);
  std::getline(f, line);
  out.title = Utf8ToUtf16(line);
  return out.pid > 0;
}

// Records that LookupRemoteWindow has found, guarded by m. A miss is not kept here, so asking
// again for an unknown handle goes back to the directory.
struct RemoteCache {
  std::mutex m;
  std::unordered_map<uint32_t, WindowRecord> windows;
};

RemoteCache& Cache() {
  static auto* c = new RemoteCache;  // outlives static destructors
  return *c;
}

}  // namespace

uint64_t OwnStartTime() {
  static const uint64_t t = ProcessStartTime(getpid());
  return t;
}

uint32_t AllocateWindowHandle() {
  static std::mutex m;
  static uint32_t next = 0, last = 0;
  std::lock_guard<std::mutex> lock(m);
  if (next == 0 || next >= last) {
    // Take a block of 256 handles from the session counter.
    int fd = open(SessionPath("wnd/.next").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    uint32_t first = kFirstHandle;
    if (fd >= 0) {
      // The lock is held from the read to the write of the counter, so two processes cannot take
      // the same block. Closing the descriptor releases it.
      flock(fd, LOCK_EX);
      char buf[32] = {};
      ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
      if (n > 0) first = static_cast<uint32_t>(std::strtoul(buf, nullptr, 10));
      // Text without digits parses as 0, so a damaged counter restarts at the first handle, as
      // does one that has run past the range. A fresh session stores 65808 and hands out 65552 to
      // 65807 here.
      if (first < kFirstHandle || first >= kLastHandle) first = kFirstHandle;
      std::string s = std::to_string(first + 256);
      // The old text goes first because a restart writes a shorter number: 65808 written over
      // 2147418128 would otherwise read back as 6580818128.
      if (ftruncate(fd, 0) == 0) {
        ssize_t w = pwrite(fd, s.data(), s.size(), 0);
        (void)w;
      }
      close(fd);
    }
    next = first;
    last = first + 256;
  }
  return next++;
}

void WriteWindowRecord(uint32_t handle, const WindowRecord& r) {
  const std::string path = SessionPath("wnd/" + std::to_string(handle));
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    // messageOnly wins when both flags are set, so such a record reads back with child false.
    const int kind = r.messageOnly ? 1 : (r.child ? 2 : 0);  // top-level, message-only, child
    f << r.pid << ' ' << r.startTime << ' ' << r.tid << ' ' << kind << '\n'
      << Utf16ToUtf8(r.className.substr(0, kRecordClassUnits)) << '\n'
      << Utf16ToUtf8(r.title.substr(0, kRecordTitleUnits)) << '\n';
  }
  // The stream's scope has ended, so the text is flushed before the rename puts it under the name
  // that readers open.
  chmod(tmp.c_str(), 0600);
  rename(tmp.c_str(), path.c_str());
}

void RemoveWindowRecord(uint32_t handle) { unlink(RecordPath(handle).c_str()); }

bool WindowRecordExists(uint32_t handle) { return access(RecordPath(handle).c_str(), F_OK) == 0; }

bool LookupRemoteWindow(uint32_t h, WindowRecord& out) {
  if (ShellWindowRecord(h, out)) return true;
  if (h == 0 || !ReadWindowRecord(h, out)) return false;
  if (out.pid == getpid() && out.startTime == OwnStartTime()) return false;  // ours, but gone
  // The pid is checked together with its start time, so a new process that got the same pid does
  // not keep a dead window's record alive.
  if (!ProcessAlive(out.pid, out.startTime)) {
    RemoveWindowRecord(h);
    return false;
  }
  return true;
}

std::vector<uint32_t> RecordedWindows() {
  std::vector<uint32_t> ids;
  if (DIR* d = opendir((SessionDir() + "/wnd").c_str())) {
    while (dirent* e = readdir(d)) {
      char* end = nullptr;
      unsigned long v = std::strtoul(e->d_name, &end, 10);
      // Only names that are a number to their last character count, which skips "65552.tmp",
      // ".next" and the dot entries.
      if (end && *end == 0 && v > 0 && v <= 0xFFFFFFFFul) ids.push_back(static_cast<uint32_t>(v));
    }
    closedir(d);
  }
  // Added before the sort, so that the shell's handle lands in its place in the order.
  if (const uint32_t shell = ShellWindowHandle()) ids.push_back(shell);
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool ResolveRemoteWindow(uint32_t h, WindowRecord& rw, bool fresh) {
  auto& c = Cache();
  // A cached hit returns without reading the record or checking that its process still lives, so a
  // caller that needs the current state must pass fresh.
  if (!fresh) {
    std::lock_guard<std::mutex> lock(c.m);
    auto it = c.windows.find(h);
    if (it != c.windows.end()) {
      rw = it->second;
      return true;
    }
  }
  // The lookup runs without the lock, so file access does not hold up other threads. Two threads
  // may look up the same handle at once, and the later one to finish sets the entry.
  const bool found = LookupRemoteWindow(h, rw);
  std::lock_guard<std::mutex> lock(c.m);
  if (found) {
    c.windows[h] = rw;
  } else {
    c.windows.erase(h);
  }
  return found;
}

void ForgetRemoteWindow(uint32_t h) {
  auto& c = Cache();
  std::lock_guard<std::mutex> lock(c.m);
  c.windows.erase(h);
}

}  // namespace detail
}  // namespace win32
