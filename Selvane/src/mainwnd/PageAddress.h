// The base addresses of the main window's pages: settings under the current
// user's "Software\Lumetra", "PageUrl" for production and "TestPageUrl" for
// the test servers ("/debug"), each an absolute address of a site root.
#pragma once

#include "win32.h"

// MainPageAddress: the stored address for the mode when it is an absolute
// http(s) or file address ending with "/", else the mode's default.
CString MainPageAddress(bool debugMode);
// DefaultPageAddress: the built-in address of the mode.
CString DefaultPageAddress(bool debugMode);
// IsPageAddress: an absolute http, https or file address that ends with "/".
bool IsPageAddress(const CString& address);
