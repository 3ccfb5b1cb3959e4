// Reading another process's files under /proc in the tests. A stream would
// throw from inside the library when the process ends during the read (the
// kernel answers ESRCH), so these read with read(2) and give what they got.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// ReadProcFile: the file's bytes; "" when it cannot be opened.
inline std::string ReadProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// ProcessAlive: the process exists and has not ended (an ended child not yet
// reaped counts as gone).
inline bool ProcessAlive(int pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

}  // namespace testsupport
