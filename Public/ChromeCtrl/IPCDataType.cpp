/*
 * Converts typed parameters to text and back. Numbers, flags and window handles share one signed
 * 32-bit value and its decimal form, so their classes differ only in the casts around it.
 */
#include "IPCDataType.h"

#include <cstdint>

CString CLASS_DATATYPE_BASE_Long::ToString() const {
  CString text;
  text.Format(u"%d", static_cast<int>(m_value));
  return text;
}

void CLASS_DATATYPE_BASE_Long::FromString(const CString& text) {
  const char16_t* p = text.GetString();
  while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  // Unsigned so that long input wraps instead of overflowing: "4294967295" and "-1" both end as
  // -1, which C_DWORD reads back as 4294967295.
  uint32_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - u'0');
  if (negative) value = 0u - value;
  m_value = static_cast<LONG>(value);
}

C_BOOL& C_BOOL::operator=(BOOL value) {
  m_value = value ? 1 : 0;
  return *this;
}

C_DWORD& C_DWORD::operator=(DWORD value) {
  m_value = static_cast<LONG>(value);
  return *this;
}

C_int& C_int::operator=(int value) {
  m_value = value;
  return *this;
}

C_LONG& C_LONG::operator=(LONG value) {
  m_value = value;
  return *this;
}

C_HWND& C_HWND::operator=(HWND value) {
  m_value = Low32(value);
  return *this;
}

// Window handles have 32 significant bits, so the low half suffices. In a 64-bit process
// 0x80000001 is held as -2147483647 and widens to 0xFFFFFFFF80000001.
HWND C_HWND::Value() const { return reinterpret_cast<HWND>(static_cast<intptr_t>(m_value)); }

LONG C_HWND::Low32(HWND value) {
  return static_cast<LONG>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}

C_CString& C_CString::operator=(const CString& value) {
  m_value = value;
  return *this;
}

C_LPCTSTR::C_LPCTSTR(LPCTSTR value)
    : CLASS_DATATYPE_BASE_CString(value ? CString(value) : CString()) {}

C_LPCTSTR& C_LPCTSTR::operator=(LPCTSTR value) {
  m_value = value ? CString(value) : CString();
  return *this;
}
