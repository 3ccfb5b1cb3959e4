// Text helpers usable inside a signal handler: no allocation, no locale, no stdio.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tyxcrash {

// A zero-terminated text in a fixed buffer; appends cut at the capacity.
template <size_t N>
class FixedText {
 public:
  FixedText() { buf_[0] = 0; }
  // Replaces the text with `s` (null means empty), cut to N - 1 bytes.
  void assign(const char* s) {
    len_ = 0;
    buf_[0] = 0;
    append(s);
  }
  // Appends `s` (null appends nothing), cut at the capacity.
  void append(const char* s) {
    if (!s) return;
    while (*s && len_ + 1 < N) buf_[len_++] = *s++;
    buf_[len_] = 0;
  }
  void append(char c) {
    if (len_ + 1 < N) buf_[len_++] = c;
    buf_[len_] = 0;
  }
  void appendUnsigned(uint64_t v, unsigned base = 10, unsigned minDigits = 1, bool upper = false);
  void clear() { assign(nullptr); }
  const char* c_str() const { return buf_; }
  size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }

 private:
  char buf_[N];
  size_t len_ = 0;
};

// Writes the digits of `v` in `base` (2..16) into `out` (at least 65 bytes),
// padded with zeros to `minDigits`; returns the number of characters written.
size_t formatUnsigned(char* out, uint64_t v, unsigned base, unsigned minDigits, bool upper);

// Length of a zero-terminated text.
size_t safeLength(const char* s);

// Writes all of `len` bytes to `fd`, retrying on EINTR; false on error.
bool safeWriteAll(int fd, const void* data, size_t len);

// Writes a zero-terminated text to `fd`.
void safeWriteText(int fd, const char* s);

template <size_t N>
void FixedText<N>::appendUnsigned(uint64_t v, unsigned base, unsigned minDigits, bool upper) {
  char digits[72];
  size_t n = formatUnsigned(digits, v, base, minDigits, upper);
  digits[n] = 0;
  append(digits);
}

}  // namespace tyxcrash
