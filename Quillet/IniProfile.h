// Values of an ini file in the manner of the profile functions: sections in
// brackets, "key=value" lines, names compared without regard to case; a
// missing file, section or key gives the default.
#pragma once

#include "win32.h"

namespace inifile {
// ReadString: the value (blanks around it removed), at most maxUnits units.
CString ReadString(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPCWSTR path, int maxUnits);
// ReadInt: the leading decimal number of the value (optional sign); no digits give 0.
UINT ReadInt(LPCWSTR section, LPCWSTR key, int fallback, LPCWSTR path);
}  // namespace inifile
