// Text conversions between wide text and a code page, in the class library's
// names. The default code page is the ANSI one (CP_ACP, GBK here), as on the
// original platform; CP_UTF8 gives UTF-8.
#pragma once

#include <string>

#include "atlbase.h"

namespace ATL {

// CW2A: narrow text of a wide one, owned by the object.
class CW2A {
 public:
  explicit CW2A(LPCWSTR text, UINT codePage = CP_ACP) {
    if (!text) return;
    const int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    m_text.resize(static_cast<size_t>(n));
    WideCharToMultiByte(codePage, 0, text, -1, &m_text[0], n, nullptr, nullptr);
    m_text.resize(static_cast<size_t>(n - 1));
    m_valid = true;
  }
  // The text; null when the input was null or could not be converted.
  operator LPSTR() { return m_valid ? &m_text[0] : nullptr; }
  operator LPCSTR() const { return m_valid ? m_text.c_str() : nullptr; }

 private:
  std::string m_text;
  bool m_valid = false;
};

// CA2W: wide text of a narrow one, owned by the object.
class CA2W {
 public:
  explicit CA2W(LPCSTR text, UINT codePage = CP_ACP) {
    if (!text) return;
    const int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 0) return;
    m_text.resize(static_cast<size_t>(n));
    MultiByteToWideChar(codePage, 0, text, -1, &m_text[0], n);
    m_text.resize(static_cast<size_t>(n - 1));
    m_valid = true;
  }
  // The text; null when the input was null or could not be converted.
  operator LPWSTR() { return m_valid ? &m_text[0] : nullptr; }
  operator LPCWSTR() const { return m_valid ? m_text.c_str() : nullptr; }

 private:
  std::u16string m_text;
  bool m_valid = false;
};

typedef CW2A CT2A;
typedef CA2W CA2T;

}  // namespace ATL
