// CEF's string: UTF-16 text. A CefString either owns its text or is attached
// to a cef_string_t (a settings field) and writes through to it.
#pragma once

#include <cstddef>
#include <string>

typedef char16_t char16;

// The C string record used inside settings and cookie structures.
typedef struct _cef_string_utf16_t {
  char16* str;
  size_t length;
  void (*dtor)(char16* str);
} cef_string_utf16_t;
typedef cef_string_utf16_t cef_string_t;

// cef_string_set: copies (copy != 0) or adopts the text into output; returns 1.
int cef_string_set(const char16* src, size_t src_len, cef_string_t* output, int copy);
// cef_string_clear: frees the text of the record and empties it.
void cef_string_clear(cef_string_t* str);

class CefString {
 public:
  typedef char16 char_type;

  CefString();
  CefString(const CefString& other);
  CefString(const std::string& utf8);
  CefString(const char* utf8);
  CefString(const std::u16string& utf16);
  CefString(const char16* utf16);
  CefString(const std::wstring& wide);
  CefString(const wchar_t* wide);
  // Attaches to a record without owning it: assignments write into it.
  CefString(const cef_string_t* str);
  ~CefString();

  CefString& operator=(const CefString& other);
  CefString& operator=(const std::string& utf8);
  CefString& operator=(const char* utf8);
  CefString& operator=(const std::u16string& utf16);
  CefString& operator=(const char16* utf16);
  CefString& operator=(const std::wstring& wide);
  CefString& operator=(const wchar_t* wide);

  // c_str: the UTF-16 text, never null; valid until the string changes.
  const char16* c_str() const;
  size_t length() const;
  size_t size() const { return length(); }
  bool empty() const { return length() == 0; }
  void clear();
  int compare(const CefString& other) const;

  // Conversions: UTF-8, UTF-16, and the platform's wide text.
  std::string ToString() const;
  std::u16string ToString16() const;
  std::wstring ToWString() const;
  operator std::string() const { return ToString(); }
  operator std::u16string() const { return ToString16(); }

  // FromString / FromString16 / FromWString: replace the text; return true.
  bool FromString(const std::string& utf8);
  bool FromString16(const std::u16string& utf16);
  bool FromWString(const std::wstring& wide);

  // GetStruct: the record behind the string (the attached one or its own).
  const cef_string_t* GetStruct() const { return string_; }
  cef_string_t* GetWritableStruct() { return string_; }

 private:
  void Set(const char16* text, size_t len);
  cef_string_t* string_;
  bool owner_;
  cef_string_t own_;
};

inline bool operator<(const CefString& a, const CefString& b) { return a.compare(b) < 0; }
inline bool operator<=(const CefString& a, const CefString& b) { return a.compare(b) <= 0; }
inline bool operator>(const CefString& a, const CefString& b) { return a.compare(b) > 0; }
inline bool operator>=(const CefString& a, const CefString& b) { return a.compare(b) >= 0; }
inline bool operator==(const CefString& a, const CefString& b) { return a.compare(b) == 0; }
inline bool operator!=(const CefString& a, const CefString& b) { return a.compare(b) != 0; }
