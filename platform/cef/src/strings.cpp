// CefString and the text fields of CEF's records.
#include <cstdlib>
#include <cstring>

#include "include/internal/cef_string.h"
#include "include/internal/cef_types_wrappers.h"
#include "win32.h"
#include "utf.h"

namespace {

// Keeps UTF-16 text in cef_string_t records and converts it to and from UTF-8 and wide strings. A
// record's dtor tells who owns the text: set, clearing frees it; null, the text is borrowed.
// CefString works through string_, which points either to its own record or to a caller's, and its
// changes end in Set or a clear. The macros further down build deep copy and clear functions for
// CEF's structs from lists of their text fields.
void FreeText(char16* p) { delete[] p; }

}  // namespace

// Without copy the record only borrows src, so the text has to outlive it. Empty or null text
// leaves a cleared record and still counts as success.
int cef_string_set(const char16* src, size_t src_len, cef_string_t* output, int copy) {
  if (!output) return 0;
  // Setting a record to its own text must not go on, since the clear below would free that text.
  if (output->str && output->str == src) return 1;
  cef_string_clear(output);
  if (!src || src_len == 0) return 1;
  if (copy) {
    char16* p = new char16[src_len + 1];
    std::memcpy(p, src, src_len * sizeof(char16));
    p[src_len] = 0;
    output->str = p;
    output->dtor = FreeText;
  } else {
    output->str = const_cast<char16*>(src);
    output->dtor = nullptr;
  }
  output->length = src_len;
  return 1;
}

void cef_string_clear(cef_string_t* str) {
  if (!str) return;
  if (str->str && str->dtor) str->dtor(str->str);
  str->str = nullptr;
  str->length = 0;
  str->dtor = nullptr;
}

CefString::CefString() : string_(&own_), owner_(true), own_{nullptr, 0, nullptr} {}
// Copies the text into a record of its own; a memberwise copy would leave string_ pointing into
// the other object.
CefString::CefString(const CefString& other) : CefString() { Set(other.c_str(), other.length()); }
CefString::CefString(const std::string& utf8) : CefString() { FromString(utf8); }
CefString::CefString(const char* utf8) : CefString() {
  if (utf8) FromString(utf8);
}
CefString::CefString(const std::u16string& utf16) : CefString() { FromString16(utf16); }
CefString::CefString(const char16* utf16) : CefString() {
  if (utf16) FromString16(utf16);
}
CefString::CefString(const std::wstring& wide) : CefString() { FromWString(wide); }
CefString::CefString(const wchar_t* wide) : CefString() {
  if (wide) FromWString(wide);
}
// Wraps the caller's record: later assignments write into it, and the destructor leaves it alone,
// so its owner has to clear it. Null falls back to an own, empty record.
CefString::CefString(const cef_string_t* str) : string_(const_cast<cef_string_t*>(str)), owner_(false), own_{} {
  if (!string_) {
    string_ = &own_;
    owner_ = true;
  }
}
CefString::~CefString() {
  if (owner_) cef_string_clear(&own_);
}

// Writes into the record string_ already points to and never rebinds it, so assigning to a wrapper
// changes the caller's struct.
CefString& CefString::operator=(const CefString& other) {
  if (this != &other) Set(other.c_str(), other.length());
  return *this;
}
CefString& CefString::operator=(const std::string& utf8) {
  FromString(utf8);
  return *this;
}
CefString& CefString::operator=(const char* utf8) {
  FromString(utf8 ? utf8 : "");
  return *this;
}
CefString& CefString::operator=(const std::u16string& utf16) {
  FromString16(utf16);
  return *this;
}
CefString& CefString::operator=(const char16* utf16) {
  FromString16(utf16 ? utf16 : u"");
  return *this;
}
CefString& CefString::operator=(const std::wstring& wide) {
  FromWString(wide);
  return *this;
}
CefString& CefString::operator=(const wchar_t* wide) {
  FromWString(wide ? wide : L"");
  return *this;
}

// Never null, even for a cleared record. The pointer holds only until the text is next changed.
const char16* CefString::c_str() const { return string_->str ? string_->str : u""; }
size_t CefString::length() const { return string_->length; }
void CefString::clear() { cef_string_clear(string_); }

// Orders by UTF-16 code units, not by locale or code point; if one text begins with the other, the
// shorter comes first, so "ab" is below "abc".
int CefString::compare(const CefString& other) const {
  const size_t a = length(), b = other.length();
  const size_t n = a < b ? a : b;
  const char16 *p = c_str(), *q = other.c_str();
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  }
  return a == b ? 0 : (a < b ? -1 : 1);
}

// The length is passed along, so zeros inside the text survive.
std::string CefString::ToString() const { return cefimpl::Utf16ToUtf8(std::u16string(c_str(), length())); }
std::u16string CefString::ToString16() const { return std::u16string(c_str(), length()); }
std::wstring CefString::ToWString() const {
  std::u32string u = cefimpl::Utf16ToUtf32(ToString16());
  // One wchar_t per code point, which relies on a 32-bit wchar_t: a character stored as two UTF-16
  // units becomes a single element.
  return std::wstring(u.begin(), u.end());
}

bool CefString::FromString(const std::string& utf8) {
  std::u16string u = cefimpl::Utf8ToUtf16(utf8);
  Set(u.data(), u.size());
  return true;
}
bool CefString::FromString16(const std::u16string& utf16) {
  Set(utf16.data(), utf16.size());
  return true;
}
bool CefString::FromWString(const std::wstring& wide) {
  std::u32string u(wide.begin(), wide.end());
  std::u16string t = cefimpl::Utf32ToUtf16(u);
  Set(t.data(), t.size());
  return true;
}

void CefString::Set(const char16* text, size_t len) {
  // Empty text is kept as a null pointer, which c_str turns into u"".
  if (len == 0) {
    cef_string_clear(string_);
    return;
  }
  // Copy first: text may point into the record being replaced.
  char16* p = new char16[len + 1];
  std::memcpy(p, text, len * sizeof(char16));
  p[len] = 0;
  cef_string_clear(string_);
  string_->str = p;
  string_->length = len;
  // The deleter has to match the new[] above.
  string_->dtor = FreeText;
}

namespace {

void CopyText(const cef_string_t& src, cef_string_t* dst) { cef_string_set(src.str, src.length, dst, 1); }

// Copies the plain fields, then gives the destination its own texts.
template <class T>
void CopyPlain(const T* src, T* dst, void (*clear)(T*)) {
  // Has to come before the copy, which overwrites the destination's text pointers and would leak
  // them. It reads those fields, so the destination must be initialised.
  clear(dst);
  std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T));
}

}  // namespace

// The lists must name each text field of their struct. One left out would be copied as a bare
// pointer, and both records would then free the same text.
#define CEF_TEXT_FIELDS_SETTINGS(X) \
  X(browser_subprocess_path) X(cache_path) X(root_cache_path) X(user_agent) X(locale) X(log_file) \
  X(resources_dir_path) X(locales_dir_path) X(accept_language_list)
#define CEF_TEXT_FIELDS_BROWSER(X) X(default_encoding) X(accept_language_list)
#define CEF_TEXT_FIELDS_CONTEXT(X) X(cache_path) X(accept_language_list)
#define CEF_TEXT_FIELDS_COOKIE(X) X(name) X(value) X(domain) X(path)
#define CEF_TEXT_FIELDS_URLPARTS(X) \
  X(spec) X(scheme) X(username) X(password) X(host) X(port) X(origin) X(path) X(query) X(fragment)
#define CEF_TEXT_FIELDS_WINDOW(X) X(window_name)

// After the plain copy the fields still point to the source's texts. Unless they are zeroed,
// cef_string_set would find the same pointer and return early, leaving the text shared.
#define CEF_ZERO_FIELD(f) dst->f = cef_string_t{nullptr, 0, nullptr};
#define CEF_COPY_FIELD(f) CopyText(src->f, &dst->f);
#define CEF_CLEAR_FIELD(f) cef_string_clear(&s->f);

// The field macros refer to s, src and dst, so the parameters here need these names. Copying a
// record onto itself is stopped first, because clearing the destination would free the source.
#define CEF_RECORD_FUNCS(T, copyName, clearName, FIELDS) \
  void clearName(T* s) { FIELDS(CEF_CLEAR_FIELD) }       \
  void copyName(const T* src, T* dst) {                  \
    if (src == dst) return;                              \
    CopyPlain(src, dst, clearName);                      \
    FIELDS(CEF_ZERO_FIELD)                               \
    FIELDS(CEF_COPY_FIELD)                               \
  }

// The clear functions free only the texts; numbers and flags keep their values.
CEF_RECORD_FUNCS(cef_settings_t, cef_internal_copy_settings, cef_internal_clear_settings,
                 CEF_TEXT_FIELDS_SETTINGS)
CEF_RECORD_FUNCS(cef_browser_settings_t, cef_internal_copy_browser_settings, cef_internal_clear_browser_settings,
                 CEF_TEXT_FIELDS_BROWSER)
CEF_RECORD_FUNCS(cef_request_context_settings_t, cef_internal_copy_context_settings,
                 cef_internal_clear_context_settings, CEF_TEXT_FIELDS_CONTEXT)
CEF_RECORD_FUNCS(cef_cookie_t, cef_internal_copy_cookie, cef_internal_clear_cookie, CEF_TEXT_FIELDS_COOKIE)
CEF_RECORD_FUNCS(cef_urlparts_t, cef_internal_copy_urlparts, cef_internal_clear_urlparts, CEF_TEXT_FIELDS_URLPARTS)
CEF_RECORD_FUNCS(cef_window_info_t, cef_internal_copy_window_info, cef_internal_clear_window_info,
                 CEF_TEXT_FIELDS_WINDOW)

void CefWindowInfo::SetAsChild(cef_window_handle_t parent, const CefRect& windowBounds) {
  // Replaces the whole style, so flags set earlier are lost.
  style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE | 0x00010000u /* WS_TABSTOP */;
  parent_window = parent;
  bounds = windowBounds;
}

void CefWindowInfo::SetAsPopup(cef_window_handle_t parent, const CefString& windowName) {
  style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
  parent_window = parent;
  // Leaves position and size to the window system.
  bounds = cef_rect_t{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  cef_string_set(windowName.c_str(), windowName.length(), &window_name, 1);
}

// Sets only the flag and the parent; style, bounds and name stay as they were.
void CefWindowInfo::SetAsWindowless(cef_window_handle_t parent) {
  windowless_rendering_enabled = 1;
  parent_window = parent;
}
