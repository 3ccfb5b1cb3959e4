// CString (UTF-16) and CStringA (narrow, UTF-8) stand-ins.
// Narrow <-> wide conversions inside these classes use UTF-8, not a code page.
// Pass a CString to a printf-style function as str.GetString() or (LPCWSTR)str.
#pragma once

#include <cstdarg>
#include <string>

#include "win32/base.h"

template <typename Ch>
class CStringT {
 public:
  typedef Ch XCHAR;
  typedef typename std::conditional<sizeof(Ch) == 1, char16_t, char>::type YCHAR;

  CStringT() = default;
  CStringT(const Ch* text);
  CStringT(const Ch* text, int length);
  CStringT(const YCHAR* text);  // converted through UTF-8
  CStringT(Ch c, int repeat = 1);
  CStringT(const std::basic_string<Ch>& text) : s_(text) {}
  CStringT(const CStringT<YCHAR>& other);
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) = default;
  CStringT& operator=(const Ch* text);
  CStringT& operator=(const YCHAR* text);
  CStringT& operator=(Ch c);

  // Length in code units; IsEmpty when 0; Empty clears.
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // GetString: NUL-terminated text, valid until the next change.
  const Ch* GetString() const { return s_.c_str(); }
  operator const Ch*() const { return s_.c_str(); }
  // Str: the underlying standard string.
  const std::basic_string<Ch>& Str() const { return s_; }
  Ch GetAt(int index) const;
  Ch operator[](int index) const { return GetAt(index); }
  void SetAt(int index, Ch c);

  CStringT& operator+=(const CStringT& other);
  CStringT& operator+=(const Ch* text);
  CStringT& operator+=(Ch c);
  void Append(const Ch* text);
  void Append(const Ch* text, int length);
  void AppendChar(Ch c) { s_.push_back(c); }

  // Format / AppendFormat: Microsoft printf rules (win32/text.h).
  void Format(const Ch* format, ...);
  void FormatV(const Ch* format, va_list args);
  void AppendFormat(const Ch* format, ...);
  void AppendFormatV(const Ch* format, va_list args);

  int Compare(const Ch* other) const;
  int CompareNoCase(const Ch* other) const;  // ASCII letters folded

  // Find: index of the first match at or after start, -1 when none.
  int Find(const Ch* sub, int start = 0) const;
  int Find(Ch c, int start = 0) const;
  int ReverseFind(Ch c) const;
  int FindOneOf(const Ch* set) const;
  CStringT Mid(int first) const;
  CStringT Mid(int first, int count) const;
  CStringT Left(int count) const;
  CStringT Right(int count) const;
  // Replace: replaces every occurrence; returns how many were replaced.
  int Replace(const Ch* from, const Ch* to);
  int Replace(Ch from, Ch to);
  int Remove(Ch c);
  int Insert(int index, const Ch* text);
  int Insert(int index, Ch c);
  int Delete(int index, int count = 1);
  CStringT& Trim();
  CStringT& Trim(const Ch* set);
  CStringT& TrimLeft();
  CStringT& TrimLeft(const Ch* set);
  CStringT& TrimRight();
  CStringT& TrimRight(const Ch* set);
  CStringT& MakeLower();
  CStringT& MakeUpper();
  CStringT& MakeReverse();
  // Tokenize: next token delimited by any of the set, from pos; pos becomes -1 at the end.
  CStringT Tokenize(const Ch* set, int& pos) const;
  CStringT SpanIncluding(const Ch* set) const;
  CStringT SpanExcluding(const Ch* set) const;

  // GetBuffer: writable buffer of at least minLength units; ReleaseBuffer
  // ends the text at length, or at the first NUL when length is -1.
  Ch* GetBuffer(int minLength = 0);
  Ch* GetBufferSetLength(int length);
  void ReleaseBuffer(int length = -1);
  void Truncate(int length);
  void Preallocate(int length) { s_.reserve(length); }

 private:
  std::basic_string<Ch> s_;
};

template <typename Ch>
CStringT<Ch> operator+(const CStringT<Ch>& a, const CStringT<Ch>& b) {
  CStringT<Ch> r(a);
  r += b;
  return r;
}
template <typename Ch>
CStringT<Ch> operator+(const CStringT<Ch>& a, const Ch* b) {
  CStringT<Ch> r(a);
  r += b;
  return r;
}
template <typename Ch>
CStringT<Ch> operator+(const Ch* a, const CStringT<Ch>& b) {
  CStringT<Ch> r(a);
  r += b;
  return r;
}
template <typename Ch>
CStringT<Ch> operator+(const CStringT<Ch>& a, Ch b) {
  CStringT<Ch> r(a);
  r += b;
  return r;
}
template <typename Ch>
bool operator==(const CStringT<Ch>& a, const CStringT<Ch>& b) {
  return a.Str() == b.Str();
}
template <typename Ch>
bool operator==(const CStringT<Ch>& a, const Ch* b) {
  return a.Compare(b) == 0;
}
template <typename Ch>
bool operator==(const Ch* a, const CStringT<Ch>& b) {
  return b.Compare(a) == 0;
}
template <typename Ch>
bool operator!=(const CStringT<Ch>& a, const CStringT<Ch>& b) {
  return !(a == b);
}
template <typename Ch>
bool operator!=(const CStringT<Ch>& a, const Ch* b) {
  return !(a == b);
}
template <typename Ch>
bool operator<(const CStringT<Ch>& a, const CStringT<Ch>& b) {
  return a.Str() < b.Str();
}

typedef CStringT<char16_t> CStringW;
typedef CStringT<char> CStringA;
typedef CStringW CString;

extern template class CStringT<char16_t>;
extern template class CStringT<char>;
