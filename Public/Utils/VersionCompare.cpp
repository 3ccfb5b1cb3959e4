/*
 * Compares dotted version texts as numbers, part by part. Each text becomes a list of parts, the
 * shorter list is padded with zeros, and the first unequal pair decides, so 1.2 equals 1.2.0 and
 * 1.2.10 beats 1.2.9 by 1.
 */
#include "VersionCompare.h"

#include <vector>

namespace {

// Each "."-separated part's leading decimal digits (0 without any).
std::vector<long long> PartsOf(const CString& text) {
  std::vector<long long> parts;
  long long value = 0;
  bool digits = true;
  const int n = text.GetLength();
  for (int i = 0; i <= n; ++i) {
    // A virtual dot past the end flushes the last part, so empty text yields a single 0.
    const char16_t c = i < n ? text[i] : u'.';
    if (c == u'.') {
      parts.push_back(value);
      value = 0;
      digits = true;
    } else if (digits && c >= u'0' && c <= u'9') {
      // Saturate rather than overflow on absurdly long numbers.
      if (value < 100000000000LL) value = value * 10 + (c - u'0');
    } else {
      digits = false;
    }
  }
  return parts;
}

}  // namespace

int CompareVersions(const CString& a, const CString& b) {
  std::vector<long long> x = PartsOf(a), y = PartsOf(b);
  if (x.size() < y.size()) x.resize(y.size(), 0);
  if (y.size() < x.size()) y.resize(x.size(), 0);
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] == y[i]) continue;
    // Saturated parts have at most 12 digits, so this cannot overflow; clamping below keeps the
    // sign.
    const long long d = x[i] - y[i];
    if (d > INT32_MAX) return INT32_MAX;
    if (d < INT32_MIN) return INT32_MIN;
    return static_cast<int>(d);
  }
  return 0;
}
