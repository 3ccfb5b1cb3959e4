// Typed IPC parameters: one value each, turned into a parameter text and back.
#pragma once

#include "win32.h"

// The family's base over the value kind: to text (slot 0), from text (slot 1).
template <typename T>
class CLASS_DATATYPE_BASE {
 public:
  virtual ~CLASS_DATATYPE_BASE() = default;
  // ToString: the parameter text of the value.
  virtual CString ToString() const = 0;
  // FromString: sets the value from a parameter text.
  virtual void FromString(const CString& text) = 0;
};

// A signed 32-bit number written in decimal.
class CLASS_DATATYPE_BASE_Long : public CLASS_DATATYPE_BASE<LONG> {
 public:
  explicit CLASS_DATATYPE_BASE_Long(LONG value = 0) : m_value(value) {}
  // ToString: signed decimal, no leading zeros, "-" for negative values.
  CString ToString() const override;
  // FromString: skips leading blanks, reads a sign and digits up to the first
  // other character (modulo 2^32); no digits give 0.
  void FromString(const CString& text) override;
  // Raw: the held 32-bit value.
  LONG Raw() const { return m_value; }

 protected:
  LONG m_value;
};

class C_BOOL : public CLASS_DATATYPE_BASE_Long {
 public:
  explicit C_BOOL(BOOL value = FALSE) : CLASS_DATATYPE_BASE_Long(value ? 1 : 0) {}
  // operator=: holds 1 for any non-zero flag.
  C_BOOL& operator=(BOOL value);
  BOOL Value() const { return m_value; }
};

// A 32-bit number held as signed: values from 2^31 up print negative.
class C_DWORD : public CLASS_DATATYPE_BASE_Long {
 public:
  explicit C_DWORD(DWORD value = 0) : CLASS_DATATYPE_BASE_Long(static_cast<LONG>(value)) {}
  C_DWORD& operator=(DWORD value);
  DWORD Value() const { return static_cast<DWORD>(m_value); }
};

class C_int : public CLASS_DATATYPE_BASE_Long {
 public:
  explicit C_int(int value = 0) : CLASS_DATATYPE_BASE_Long(value) {}
  C_int& operator=(int value);
  int Value() const { return m_value; }
};

class C_LONG : public CLASS_DATATYPE_BASE_Long {
 public:
  explicit C_LONG(LONG value = 0) : CLASS_DATATYPE_BASE_Long(value) {}
  C_LONG& operator=(LONG value);
  LONG Value() const { return m_value; }
};

// A window handle held as its low 32 bits, signed.
class C_HWND : public CLASS_DATATYPE_BASE_Long {
 public:
  explicit C_HWND(HWND value = nullptr) : CLASS_DATATYPE_BASE_Long(Low32(value)) {}
  C_HWND& operator=(HWND value);
  // Value: the number widened with its sign to a handle.
  HWND Value() const;

 private:
  static LONG Low32(HWND value);
};

// A text written as itself.
class CLASS_DATATYPE_BASE_CString : public CLASS_DATATYPE_BASE<CString> {
 public:
  explicit CLASS_DATATYPE_BASE_CString(const CString& value = CString()) : m_value(value) {}
  // ToString: a copy of the text.
  CString ToString() const override { return m_value; }
  // FromString: assigns the text.
  void FromString(const CString& text) override { m_value = text; }
  const CString& Value() const { return m_value; }

 protected:
  CString m_value;
};

class C_CString : public CLASS_DATATYPE_BASE_CString {
 public:
  explicit C_CString(const CString& value = CString()) : CLASS_DATATYPE_BASE_CString(value) {}
  C_CString& operator=(const CString& value);
};

// A text made from a zero-terminated wide string (null gives the empty text).
class C_LPCTSTR : public CLASS_DATATYPE_BASE_CString {
 public:
  explicit C_LPCTSTR(LPCTSTR value = nullptr);
  C_LPCTSTR& operator=(LPCTSTR value);
};
