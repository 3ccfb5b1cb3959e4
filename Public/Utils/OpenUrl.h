// Opening a web address in the user's browser.
#pragma once

#include "win32/cstring.h"

struct VS_FIXEDFILEINFO;

// OpenUrlInBrowser: true when the utility library opened the address. Without
// a usable library an http or https address goes to the desktop's opener
// (xdg-open) and the result is false; other addresses are not opened.
bool OpenUrlInBrowser(const CString& url);

namespace openurl {
// LibraryCanOpenUrls: false for a utility library of version 1.x.x.1012 or
// older (and for one without a version), which cannot open addresses.
bool LibraryCanOpenUrls(const VS_FIXEDFILEINFO* version);
// IsWebAddress: true for an http or https address without control characters.
bool IsWebAddress(const CString& url);
// OpenWithDesktop: starts the desktop's opener on the address (no shell);
// false when it could not be started or the address is not a web address.
bool OpenWithDesktop(const CString& url);
}  // namespace openurl
