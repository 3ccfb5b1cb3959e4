// libRuvex64.so: the crash reporter. "Initialize" installs the crash hook
// and, on a crash, writes a minidump of the crashing thread to
// <cache>/Ruvex64/<program>-<pid>.dmp (the cache folder is $XDG_CACHE_HOME,
// else ~/.cache). "OnExiting" withdraws it at a normal end. Nothing is sent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crash/crash_hook.h"
#include "crash/minidump_writer.h"

namespace {

// The dump's path, made before any crash: the handler may not allocate.
char g_dumpPath[4096];

std::string CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') return cache;
  const char* home = std::getenv("HOME");
  return std::string(home && *home == '/' ? home : "/tmp") + "/.cache";
}

std::string ProgramName() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "program";
  std::string p(exe, static_cast<size_t>(n));
  return p.substr(p.rfind('/') + 1);
}

int WriteDump(const tyxcrash::CrashContext* crash) {
  const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  tyxcrash::writeMinidump(fd, *crash, 0, nullptr, 0);
  close(fd);
  return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Initialize() {
  const std::string folder = CacheFolder() + "/Ruvex64";
  mkdir(CacheFolder().c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  const std::string path =
      folder + "/" + ProgramName() + "-" + std::to_string(static_cast<long>(getpid())) + ".dmp";
  if (path.size() >= sizeof g_dumpPath) return 0;
  std::memcpy(g_dumpPath, path.c_str(), path.size() + 1);
  if (!tyxcrash::installCrashHook()) return 0;
  return tyxcrash::setUnhandledCrashFilter(&WriteDump) != nullptr || !tyxcrash::crashFilterLocked()
             ? 1
             : 0;
}

extern "C" __attribute__((visibility("default"))) void OnExiting() {
  if (!tyxcrash::crashFilterLocked()) tyxcrash::setUnhandledCrashFilter(nullptr);
}
