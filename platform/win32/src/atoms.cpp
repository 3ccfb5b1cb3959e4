// Registered window messages: the session's atom table, one name a line.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "internal.h"
#include "win32/text.h"
#include "win32/window.h"

namespace {

// Names are at most 255 units, as atom names are; the table holds 0x4000 of them.
constexpr size_t kMaxAtomUnits = 255;
constexpr size_t kMaxAtomsFile = 0x4000 * (kMaxAtomUnits * 3 + 1);

// The numbers this process has looked up already.
struct KnownAtoms {
  std::mutex m;
  std::map<std::string, UINT> numbers;
};

KnownAtoms& Known() {
  static auto* k = new KnownAtoms;  // outlives static destructors
  return *k;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string key = win32::Utf16ToUtf8(win32::detail::FoldAscii(name));
  if (std::char_traits<char16_t>::length(name) > kMaxAtomUnits ||
      key.find('\n') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& known = Known();
  {
    std::lock_guard<std::mutex> lock(known.m);
    auto it = known.numbers.find(key);
    if (it != known.numbers.end()) return it->second;
  }
  // The session's atom table: one name a line, the number is 0xC000 + line.
  int fd = open(win32::detail::SessionPath("atoms").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  flock(fd, LOCK_EX);
  std::string all;
  char buf[4096];
  ssize_t n;
  while (all.size() <= kMaxAtomsFile &&
         (n = pread(fd, buf, sizeof buf, static_cast<off_t>(all.size()))) > 0)
    all.append(buf, n);
  if (all.size() > kMaxAtomsFile) {
    close(fd);  // not a table any process of the layer writes
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  UINT number = 0, index = 0;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    if (nl == std::string::npos) break;  // a torn last line is ignored and overwritten
    if (all.compare(pos, nl - pos, key) == 0) {
      number = 0xC000 + index;
      break;
    }
    ++index;
    pos = nl + 1;
  }
  if (!number) {
    if (index > 0x3FFF) {
      close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::string line = key + "\n";
    if (pwrite(fd, line.data(), line.size(), static_cast<off_t>(pos)) !=
        static_cast<ssize_t>(line.size())) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    number = 0xC000 + index;
  }
  close(fd);
  std::lock_guard<std::mutex> lock(known.m);
  known.numbers[key] = number;
  return number;
}
