/*
 * Turns page parameters into text and judges names, paths and addresses before a command uses
 * them. The checks work on the text alone, touch no disk or network and keep no state between
 * calls.
 */
#include "PageCommandChecks.h"

#include "JsonHelper.h"
#include "TextConvert.h"

namespace pagecmd {

CString ParamText(const Json::Value& params, const char* name) {
  CString text;
  // jsoncpp may index a value by name only when it is an object or null, so a number or a plain
  // string yields the empty text here.
  if (params.isObject()) JsonHelper::GetString(params[name], text);
  return text;
}

std::string Utf8(const CString& text) { return CStringToUtf8(text).Str(); }
std::string Utf8(LPCWSTR text) { return text ? Utf8(CString(text)) : std::string(); }

bool IsPlainFileName(const CString& name) {
  if (name.IsEmpty() || name.GetLength() > 255 || name == u"." || name == u"..") return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const char16_t c = name[i];
    if (c == u'/' || c == u'\\' || c == u':' || c == 0) return false;
  }
  return true;
}

bool IsLocalPath(const CString& path, int maxUnits) {
  if (path.IsEmpty() || path.GetLength() > maxUnits) return false;
  if (path[0] != u'/' && path[0] != u'\\') return false;
  int start = 0;
  // One step past the last unit closes the final component: in "/a/.." the units end at 4, and at
  // i = 5 Mid(3, 2) gives "..", which is refused.
  for (int i = 0; i <= path.GetLength(); ++i) {
    const bool end = i == path.GetLength();
    if (!end && path[i] == 0) return false;
    if (end || path[i] == u'/' || path[i] == u'\\') {
      const CString part = path.Mid(start, i - start);
      if (part == u"." || part == u"..") return false;
      start = i + 1;
    }
  }
  return true;
}

bool IsWebAddress(const CString& url) {
  if (url.GetLength() > 8192) return false;
  CString lower = url.Left(8);
  lower.MakeLower();
  if (lower.Find(u"http://") != 0 && lower.Find(u"https://") != 0) return false;
  for (int i = 0; i < url.GetLength(); ++i)
    if (url[i] <= u' ' || url[i] == 0x7F) return false;
  return true;
}

CString FileNamePart(const CString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (path[i] == u'\\' || path[i] == u'/') return path.Mid(i + 1);
  return path;
}

}  // namespace pagecmd
