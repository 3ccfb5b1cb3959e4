// Dotted version numbers such as 1.2.10.
#pragma once

#include "win32/cstring.h"

// CompareVersions: negative when a is older than b, 0 when equal, positive
// when newer: the difference of the first differing part (missing parts are 0).
int CompareVersions(const CString& a, const CString& b);
