/*
 * Looks up one value of an ini file, opening and reading the file anew on each call, so a changed
 * file is seen by the next call. ReadString and ReadInt both go through Lookup, which loads the
 * text as UTF-16 units, walks it line by line and stops at the first match. They differ only in
 * what they make of the value and in how they give back the default.
 */
#include "IniProfile.h"

#include <string>

namespace inifile {
namespace {

// Reads the file as UTF-16 (with its byte-order mark) or else as UTF-8.
bool ReadFileText(LPCWSTR path, std::u16string& text) {
  // The share mode admits other readers only: while another process has the file open for writing,
  // the open fails and the caller gets its default.
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buf[4096];
  DWORD n = 0;
  // Configuration files are small; a larger one is read only in part.
  while (bytes.size() < (1u << 20) && ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0)
    bytes.append(buf, n);
  CloseHandle(f);
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // Low byte first, so 41 00 gives "A". An odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
  } else {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    text = win32::Utf8ToUtf16(bytes);
  }
  return true;
}

bool Lookup(LPCWSTR section, LPCWSTR key, LPCWSTR path, CString& value) {
  std::u16string text;
  if (!section || !key || !path || !ReadFileText(path, text)) return false;
  bool inSection = false;
  size_t pos = 0;
  // A last line without a newline ends at text.size(), so pos becomes size + 1 and the loop ends.
  while (pos <= text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    CString line(text.substr(pos, end - pos));
    pos = end + 1;
    line.Trim();
    if (line.IsEmpty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      const int close = line.Find(u']');
      // "[ Main ]" has close = 7, so Mid(1, 6) gives " Main ", trimmed to "Main". Without a
      // closing bracket the rest of the line is the name.
      CString name = close > 0 ? line.Mid(1, close - 1) : line.Mid(1);
      name.Trim();
      inSection = name.CompareNoCase(section) == 0;
      continue;
    }
    if (!inSection) continue;
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const int eq = line.Find(u'=');
    if (eq < 0) continue;
    CString k = line.Left(eq);
    k.Trim();
    if (k.CompareNoCase(key) != 0) continue;
    value = line.Mid(eq + 1);
    value.Trim();
    return true;
  }
  return false;
}

}  // namespace

CString ReadString(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPCWSTR path, int maxUnits) {
  CString value;
  if (!Lookup(section, key, path, value)) value = fallback ? fallback : u"";
  // The limit applies to the fallback too; a negative maxUnits means no limit.
  if (maxUnits >= 0 && value.GetLength() > maxUnits) value.Truncate(maxUnits);
  return value;
}

UINT ReadInt(LPCWSTR section, LPCWSTR key, int fallback, LPCWSTR path) {
  CString value;
  if (!Lookup(section, key, path, value)) return static_cast<UINT>(fallback);
  int i = 0;
  bool negative = false;
  if (i < value.GetLength() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
  uint32_t n = 0;
  for (; i < value.GetLength() && value[i] >= u'0' && value[i] <= u'9'; ++i)
    n = n * 10 + static_cast<uint32_t>(value[i] - u'0');
  // "-12px" stops at "p" with n = 12 and gives 4294967284, which is -12 when read as an int.
  return negative ? 0u - n : n;
}

}  // namespace inifile
