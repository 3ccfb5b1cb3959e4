/*
 * Gathers the process's ids, supplementary groups, open descriptors, two environment variables and
 * arguments into a single flushed line, so a reader can tell processes apart by counting newlines.
 */
#include "relaunch_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void PrintIdentity(int argc, char** argv, int skip) {
  std::printf("%u %u %u %u groups=", getuid(), geteuid(), getgid(), getegid());
  gid_t groups[64];
  const int n = getgroups(64, groups);
  // Groups 5 and 7 print as "5,7", with no trailing comma.
  for (int i = 0; i < n; ++i) std::printf(i ? ",%u" : "%u", groups[i]);
  // Asked of the descriptors themselves: an ordinary user may open nothing here.
  std::printf(" fds=");
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != skip && fcntl(fd, F_GETFD) != -1) std::printf("%d,", fd);
  const char* home = std::getenv("HOME");
  const char* user = std::getenv("USER");
  std::printf(" home=%s user=%s args=", home ? home : "", user ? user : "");
  for (int i = 1; i < argc; ++i) std::printf(i > 1 ? "|%s" : "%s", argv[i]);
  std::printf("\n");
  std::fflush(stdout);
}
