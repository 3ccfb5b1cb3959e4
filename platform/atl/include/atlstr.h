// Strings of the class library: CString (UTF-16), CStringA and CStringW come
// from the Win32 subset (win32/cstring.h).
#pragma once

#include "atlbase.h"
