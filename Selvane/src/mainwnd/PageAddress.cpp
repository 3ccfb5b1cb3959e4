/*
 * Chooses the root address the main window loads its pages from. A value in the user's registry
 * wins if it passes the address check; a missing, unreadable or malformed one falls back to the
 * built-in address of the same mode, so callers always get a usable root.
 */
#include "PageAddress.h"

#include "CxLogger.h"

namespace {
const char16_t kKey[] = u"Software\\Lumetra";
}  // namespace

CString DefaultPageAddress(bool debugMode) {
  return debugMode ? CString(u"https://test-editor.lumetra.example/")
                   : CString(u"https://editor.lumetra.example/");
}

bool IsPageAddress(const CString& address) {
  if (address.IsEmpty() || address[address.GetLength() - 1] != u'/') return false;
  for (const char16_t* scheme : {u"https://", u"http://", u"file:///"}) {
    const int n = static_cast<int>(std::char_traits<char16_t>::length(scheme));
    if (address.GetLength() > n && address.Left(n).CompareNoCase(scheme) == 0) return true;
  }
  return false;
}

CString MainPageAddress(bool debugMode) {
  const char16_t* name = debugMode ? u"TestPageUrl" : u"PageUrl";
  char16_t text[2084] = {};
  // One character is held back from the zeroed buffer, so the text is terminated even if the
  // registry data is not. A longer value makes the query fail and the default is used.
  DWORD size = sizeof text - sizeof(char16_t);
  DWORD type = 0;
  HKEY key = nullptr;
  CString stored;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
      stored = CString(text);
    RegCloseKey(key);
  }
  if (stored.IsEmpty()) return DefaultPageAddress(debugMode);
  if (!IsPageAddress(stored)) {
    CXLOG(3, u"%s is not a site address; the default is used", name);
    return DefaultPageAddress(debugMode);
  }
  return stored;
}
