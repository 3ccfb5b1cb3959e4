/*
 * Finds processes by the text of their command lines in /proc, and moves TMPDIR for the programs a
 * test starts. ProcessesWith lists the candidates and ProcessAlive drops those that ended
 * meanwhile or are zombies. ChildTempFolder changes the environment of the whole process until it
 * is destroyed.
 */
#include "process_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

std::string ReadProcFile(int pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0) text.clear();
    break;
  }
  close(fd);
  return text;
}

bool ProcessAlive(int pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  const std::string stat = ReadProcFile(pid, "stat");
  // The state letter follows the name in parentheses, and the name may hold ")" itself: in "42 (a)
  // b) S" the last one is at 8, the state at 10.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;  // gone while looked at
  return close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

std::vector<int> ProcessesWith(const std::string& text) {
  std::vector<int> pids;
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Entries that are not plain numbers leave characters at end and are skipped.
    if (*end || pid <= 0 || pid == getpid()) continue;
    const std::string command = ReadProcFile(static_cast<int>(pid), "cmdline");
    if (command.find(text) != std::string::npos && ProcessAlive(static_cast<int>(pid)))
      pids.push_back(static_cast<int>(pid));
  }
  closedir(d);
  return pids;
}

ChildTempFolder::ChildTempFolder(const std::string& folder) {
  if (const char* tmp = getenv("TMPDIR")) {
    had_ = true;
    // Copied, because setenv below may invalidate getenv's pointer.
    old_ = tmp;
  }
  mkdir(folder.c_str(), 0700);
  setenv("TMPDIR", folder.c_str(), 1);
}

ChildTempFolder::~ChildTempFolder() {
  if (had_) {
    setenv("TMPDIR", old_.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace testsupport
