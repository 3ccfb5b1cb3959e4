/*
 * Formats numbers and writes text to a file descriptor with stack buffers and plain write calls.
 */
#include "crash/safe_text.h"

#include <unistd.h>

#include <cerrno>

namespace tyxcrash {

// Digits are produced lowest first and then reversed: 255 in base 16 with minDigits 4 gives
// "00ff". No terminator is added; the caller uses the returned length.
size_t formatUnsigned(char* out, uint64_t v, unsigned base, unsigned minDigits, bool upper) {
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  if (base < 2 || base > 16) base = 10;
  if (minDigits > 64) minDigits = 64;
  char rev[64];
  size_t n = 0;
  do {
    rev[n++] = digitSet[v % base];
    v /= base;
  } while (v != 0 && n < sizeof(rev));
  while (n < minDigits) rev[n++] = '0';
  for (size_t i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  return n;
}

size_t safeLength(const char* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

bool safeWriteAll(int fd, const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t w = ::write(fd, p, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    // A write may take only part of the data, so the loop goes on with the rest.
    p += w;
    len -= static_cast<size_t>(w);
  }
  return true;
}

void safeWriteText(int fd, const char* s) { safeWriteAll(fd, s, safeLength(s)); }

}  // namespace tyxcrash
