/* Preloaded into a child: reads of one file fail with a chosen errno past a
 * given offset, as a failing disk or share would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*real_read)(int, void*, size_t);

static int is_target(int fd) {
  const char* target = getenv("TYX_TEST_FAIL_PATH");
  if (target == NULL) return 0;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return strcmp(path, target) == 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (real_read == NULL) real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (is_target(fd)) {
    const char* after = getenv("TYX_TEST_FAIL_AFTER");
    const char* code = getenv("TYX_TEST_FAIL_ERRNO");
    if (after != NULL && lseek(fd, 0, SEEK_CUR) >= atoll(after)) {
      errno = code != NULL ? atoi(code) : EIO;
      return -1;
    }
  }
  return real_read(fd, buffer, count);
}
