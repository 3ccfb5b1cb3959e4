/*
 * Implements a string class template over one std::basic_string, s_, and instantiates it for
 * char16_t and char. Text of the other width is converted between UTF-8 and UTF-16 on its way in,
 * and formatting is handed to the win32 text helpers. Positions and counts are ints, checked or
 * clamped before they reach s_, and searches report -1 when nothing is found. Direct writing goes
 * through GetBuffer or GetBufferSetLength, followed by ReleaseBuffer to settle the length.
 */
#include "win32/cstring.h"

#include <algorithm>

#include "win32/text.h"

namespace {

// Length up to the first NUL; a null pointer counts as empty.
template <typename Ch>
size_t Len(const Ch* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Changes ASCII letters only. Anything else, including the bytes of multi-byte UTF-8 characters,
// passes through, so the length never changes.
template <typename Ch>
Ch Lower(Ch c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c + 32) : c;
}
template <typename Ch>
Ch Upper(Ch c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Ch>(c - 32) : c;
}

// A fixed ASCII list, independent of the locale; a no-break space, for example, is not trimmed.
template <typename Ch>
bool IsSpace(Ch c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A null set behaves like an empty one. The NUL that ends the set is not a member, so a NUL
// character is never found in it.
template <typename Ch>
bool InSet(Ch c, const Ch* set) {
  for (const Ch* p = set; p && *p; ++p) {
    if (*p == c) return true;
  }
  return false;
}

// The argument type selects the direction: char is taken as UTF-8 and becomes UTF-16, and the
// overload below does the reverse. Null gives an empty string.
std::u16string Convert(const char* s) { return win32::Utf8ToUtf16(s ? s : ""); }
std::string Convert(const char16_t* s) {
  return win32::Utf16ToUtf8(s ? std::u16string(s) : std::u16string());
}

std::basic_string<char16_t> FormatV(const char16_t* f, va_list ap) {
  return win32::FormatWideV(f, ap);
}
std::basic_string<char> FormatV(const char* f, va_list ap) { return win32::FormatNarrowV(f, ap); }

}  // namespace

template <typename Ch>
CStringT<Ch>::CStringT(const Ch* text) : s_(text ? text : std::basic_string<Ch>()) {}

// Copies exactly `length` units, embedded NULs included, so the caller must supply that many. Null
// or a length of 0 or less gives an empty string.
template <typename Ch>
CStringT<Ch>::CStringT(const Ch* text, int length) {
  if (text && length > 0) s_.assign(text, length);
}

template <typename Ch>
CStringT<Ch>::CStringT(const YCHAR* text) : s_(Convert(text)) {}

template <typename Ch>
CStringT<Ch>::CStringT(Ch c, int repeat) : s_(repeat > 0 ? repeat : 0, c) {}

template <typename Ch>
CStringT<Ch>::CStringT(const CStringT<YCHAR>& other) : s_(Convert(other.GetString())) {}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(const Ch* text) {
  // Both branches have the type std::basic_string, so the text is first copied into a temporary;
  // `text` may therefore point into this string's own buffer.
  s_ = text ? text : std::basic_string<Ch>();
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(const YCHAR* text) {
  s_ = Convert(text);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator=(Ch c) {
  s_.assign(1, c);
  return *this;
}

// An index outside the text yields NUL instead of failing; SetAt ignores such an index and does
// not lengthen the string.
template <typename Ch>
Ch CStringT<Ch>::GetAt(int index) const {
  return (index >= 0 && static_cast<size_t>(index) < s_.size()) ? s_[index] : Ch(0);
}

template <typename Ch>
void CStringT<Ch>::SetAt(int index, Ch c) {
  if (index >= 0 && static_cast<size_t>(index) < s_.size()) s_[index] = c;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(const CStringT& other) {
  s_ += other.s_;
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(const Ch* text) {
  if (text) s_ += text;
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::operator+=(Ch c) {
  s_.push_back(c);
  return *this;
}

template <typename Ch>
void CStringT<Ch>::Append(const Ch* text) {
  if (text) s_ += text;
}

template <typename Ch>
void CStringT<Ch>::Append(const Ch* text, int length) {
  // Stops at the first NUL even if `length` is larger: "abc" with 10 appends 3 units. Len scans
  // the whole text, so it must be NUL-terminated even when `length` is short.
  if (text && length > 0) s_.append(text, std::min<size_t>(length, Len(text)));
}

template <typename Ch>
void CStringT<Ch>::Format(const Ch* format, ...) {
  va_list ap;
  va_start(ap, format);
  FormatV(format, ap);
  va_end(ap);
}

template <typename Ch>
void CStringT<Ch>::FormatV(const Ch* format, va_list args) {
  // The :: is needed because the member of the same name hides the helper. The result is complete
  // before s_ changes, so the arguments may point into this string.
  s_ = ::FormatV(format, args);
}

template <typename Ch>
void CStringT<Ch>::AppendFormat(const Ch* format, ...) {
  va_list ap;
  va_start(ap, format);
  AppendFormatV(format, ap);
  va_end(ap);
}

template <typename Ch>
void CStringT<Ch>::AppendFormatV(const Ch* format, va_list args) {
  // Formats into a temporary first, so the string's own text can be among the arguments.
  s_ += ::FormatV(format, args);
}

// Compares code units without any locale and reduces the result to -1, 0 or 1. Null compares as an
// empty string.
template <typename Ch>
int CStringT<Ch>::Compare(const Ch* other) const {
  int c = s_.compare(other ? other : std::basic_string<Ch>());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <typename Ch>
int CStringT<Ch>::CompareNoCase(const Ch* other) const {
  const Ch* a = s_.c_str();
  // For null, b points at this string's own terminator, which reads as an empty text.
  const Ch* b = other ? other : s_.c_str() + s_.size();
  for (;; ++a, ++b) {
    Ch x = Lower(*a), y = Lower(*b);
    if (x != y) return x < y ? -1 : 1;
    // x equals y here, so both texts ended together. The loop stops at the first NUL, so text
    // after an embedded NUL is not compared.
    if (!x) return 0;
  }
}

template <typename Ch>
int CStringT<Ch>::Find(const Ch* sub, int start) const {
  // A start equal to the length is allowed, so an empty `sub` is found at the very end. The
  // single-character version below rejects that start, as no character is left there.
  if (!sub || start < 0 || static_cast<size_t>(start) > s_.size()) return -1;
  size_t p = s_.find(sub, start);
  return p == std::basic_string<Ch>::npos ? -1 : static_cast<int>(p);
}

template <typename Ch>
int CStringT<Ch>::Find(Ch c, int start) const {
  if (start < 0 || static_cast<size_t>(start) >= s_.size()) return -1;
  size_t p = s_.find(c, start);
  return p == std::basic_string<Ch>::npos ? -1 : static_cast<int>(p);
}

template <typename Ch>
int CStringT<Ch>::ReverseFind(Ch c) const {
  size_t p = s_.rfind(c);
  return p == std::basic_string<Ch>::npos ? -1 : static_cast<int>(p);
}

template <typename Ch>
int CStringT<Ch>::FindOneOf(const Ch* set) const {
  if (!set) return -1;
  size_t p = s_.find_first_of(set);
  return p == std::basic_string<Ch>::npos ? -1 : static_cast<int>(p);
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Mid(int first) const {
  // The whole length is more than can remain after `first`; substr cuts it to what is there.
  return Mid(first, GetLength());
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Mid(int first, int count) const {
  // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcde" is "abc".
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  // substr throws when the start lies beyond the end, so this case returns early.
  if (static_cast<size_t>(first) >= s_.size()) return CStringT();
  return CStringT(s_.substr(first, count));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Left(int count) const {
  if (count <= 0) return CStringT();
  return CStringT(s_.substr(0, count));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Right(int count) const {
  if (count <= 0) return CStringT();
  // Keeps the subtraction below from wrapping around when more is asked for than the string holds.
  if (static_cast<size_t>(count) >= s_.size()) return *this;
  return CStringT(s_.substr(s_.size() - count));
}

template <typename Ch>
int CStringT<Ch>::Replace(const Ch* from, const Ch* to) {
  size_t fl = Len(from);
  // An empty pattern matches at every position, and the loop below would not end.
  if (fl == 0) return 0;
  // Copied first because `to` may point into s_, whose buffer changes with each replacement.
  std::basic_string<Ch> rep = to ? to : std::basic_string<Ch>();
  int n = 0;
  // The search resumes behind the inserted text, so a replacement that contains the pattern is not
  // replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
  for (size_t p = s_.find(from); p != std::basic_string<Ch>::npos;
       p = s_.find(from, p + rep.size())) {
    s_.replace(p, fl, rep);
    ++n;
  }
  return n;
}

template <typename Ch>
int CStringT<Ch>::Replace(Ch from, Ch to) {
  int n = 0;
  for (auto& c : s_) {
    if (c == from) {
      c = to;
      ++n;
    }
  }
  return n;
}

template <typename Ch>
int CStringT<Ch>::Remove(Ch c) {
  size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), c), s_.end());
  return static_cast<int>(before - s_.size());
}

// Clamps the index to the ends of the string, so a position that is too large appends. Returns the
// new length, also when null inserts nothing.
template <typename Ch>
int CStringT<Ch>::Insert(int index, const Ch* text) {
  if (index < 0) index = 0;
  if (static_cast<size_t>(index) > s_.size()) index = GetLength();
  if (text) s_.insert(index, text);
  return GetLength();
}

template <typename Ch>
int CStringT<Ch>::Insert(int index, Ch c) {
  // Goes through a one-unit C string, so inserting a NUL character adds nothing.
  Ch t[2] = {c, 0};
  return Insert(index, t);
}

template <typename Ch>
int CStringT<Ch>::Delete(int index, int count) {
  if (index < 0) index = 0;
  // erase cuts the count at the end of the string, but would throw for an index beyond it, hence
  // the test.
  if (count > 0 && static_cast<size_t>(index) < s_.size()) s_.erase(index, count);
  return GetLength();
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::Trim() {
  // Trimming the right end first leaves fewer characters to move when the front is erased.
  return TrimRight().TrimLeft();
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::Trim(const Ch* set) {
  return TrimRight(set).TrimLeft(set);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && IsSpace(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}

// With a null set InSet finds nothing, so the string stays as it is; the same holds for TrimRight.
template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft(const Ch* set) {
  size_t i = 0;
  while (i < s_.size() && InSet(s_[i], set)) ++i;
  s_.erase(0, i);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight() {
  while (!s_.empty() && IsSpace(s_.back())) s_.pop_back();
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight(const Ch* set) {
  while (!s_.empty() && InSet(s_.back(), set)) s_.pop_back();
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeLower() {
  for (auto& c : s_) c = Lower(c);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeUpper() {
  for (auto& c : s_) c = Upper(c);
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

// Returns the next token and moves `pos` behind the delimiter after it; start with 0 and stop when
// `pos` is -1. On "a,b" with ",", the calls give "a" with pos 2, "b" with pos 3, then an empty
// string with -1. Runs of delimiters are skipped, so no empty token appears between them.
template <typename Ch>
CStringT<Ch> CStringT<Ch>::Tokenize(const Ch* set, int& pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= s_.size()) {
    pos = -1;
    return CStringT();
  }
  size_t i = pos;
  while (i < s_.size() && InSet(s_[i], set)) ++i;
  if (i >= s_.size()) {
    pos = -1;
    return CStringT();
  }
  size_t j = i;
  while (j < s_.size() && !InSet(s_[j], set)) ++j;
  pos = static_cast<int>(j < s_.size() ? j + 1 : j);
  return CStringT(s_.substr(i, j - i));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::SpanIncluding(const Ch* set) const {
  size_t i = 0;
  while (i < s_.size() && InSet(s_[i], set)) ++i;
  return Left(static_cast<int>(i));
}

// The leading part before the first character of the set; with a null or empty set that is the
// whole string.
template <typename Ch>
CStringT<Ch> CStringT<Ch>::SpanExcluding(const Ch* set) const {
  size_t i = 0;
  while (i < s_.size() && !InSet(s_[i], set)) ++i;
  return Left(static_cast<int>(i));
}

// Gives writable room for at least `minLength` units. The string really grows, padded with NULs,
// so ReleaseBuffer must follow to cut it back. The pointer holds only until the string is next
// changed.
template <typename Ch>
Ch* CStringT<Ch>::GetBuffer(int minLength) {
  if (minLength > GetLength()) {
    size_t old = s_.size();
    s_.resize(minLength);
    std::fill(s_.begin() + old, s_.end(), Ch(0));
  }
  return &s_[0];
}

template <typename Ch>
Ch* CStringT<Ch>::GetBufferSetLength(int length) {
  // Sets the length exactly, so a smaller value cuts the text, unlike GetBuffer.
  s_.resize(length > 0 ? length : 0);
  return &s_[0];
}

template <typename Ch>
void CStringT<Ch>::ReleaseBuffer(int length) {
  // A negative length means that the text written to the buffer ends at its first NUL. An explicit
  // length beyond the current size is ignored.
  if (length < 0) {
    s_.resize(Len(s_.c_str()));
  } else if (static_cast<size_t>(length) <= s_.size()) {
    s_.resize(length);
  }
}

template <typename Ch>
void CStringT<Ch>::Truncate(int length) {
  if (length >= 0 && static_cast<size_t>(length) < s_.size()) s_.resize(length);
}

// The member bodies live in this source file, so other sources can link only against the widths
// instantiated here. These lines must follow all the definitions.
template class CStringT<char16_t>;
template class CStringT<char>;
