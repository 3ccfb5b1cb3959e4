/* Preloaded into a child: each open of a media input and each read of its
 * stream facts appends a line ("open <url>" or "info <url>") to the file
 * named by TYX_TEST_OPEN_LOG, then goes on to FFmpeg. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <libavformat/avformat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void note(const char* what, const char* url) {
  const char* log = getenv("TYX_TEST_OPEN_LOG");
  if (log == NULL) return;
  char line[4200];
  const int n = snprintf(line, sizeof line, "%s %s\n", what, url != NULL ? url : "");
  if (n <= 0 || (size_t)n >= sizeof line) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  /* One write per line: lines of threads never interleave. */
  if (write(fd, line, (size_t)n) != n) {
  }
  close(fd);
}

int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt,
                        AVDictionary** options) {
  static int (*real)(AVFormatContext**, const char*, const AVInputFormat*, AVDictionary**);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "avformat_open_input");
  note("open", url);
  return real(ps, url, fmt, options);
}

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
  static int (*real)(AVFormatContext*, AVDictionary**);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "avformat_find_stream_info");
  note("info", ic != NULL ? ic->url : NULL);
  return real(ic, options);
}
