// Reading page command parameters, and the checks that keep what a page
// names inside what a command may reach. Everything a page sends is outside
// input.
#pragma once

#include <json/json.h>

#include <string>

#include "win32.h"

namespace pagecmd {

// ParamText: the member read as text (JsonHelper::GetString); empty when
// the parameters are no object or the member cannot be read.
CString ParamText(const Json::Value& params, const char* name);
// Utf8: the text in UTF-8.
std::string Utf8(const CString& text);
std::string Utf8(LPCWSTR text);
// IsPlainFileName: a name that stays in the folder it is joined to: not
// empty, at most 255 units, no '/', '\', ':' or NUL, neither "." nor "..".
bool IsPlainFileName(const CString& name);
// IsLocalPath: an absolute path (either separator) of at most maxUnits
// units with no "." or ".." component and no NUL.
bool IsLocalPath(const CString& path, int maxUnits);
// IsWebAddress: an http or https address of at most 8192 units, with no
// blank or control character.
bool IsWebAddress(const CString& url);
// FileNamePart: the text after the last separator (either kind).
CString FileNamePart(const CString& path);

}  // namespace pagecmd
