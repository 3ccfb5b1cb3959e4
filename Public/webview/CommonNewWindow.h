// The request for a web pop-up window, made by the page command
// "OpenNewWindow" and handed to the main window with message 4075; the
// pop-up keeps its own copy by shared ownership.
#pragma once

#include <cstdint>

#include "win32/cstring.h"

struct CommonNewWindow {
  CString url;         // address of the page; empty: no page
  CString title;       // shown in the pop-up's title line
  int32_t width = 0;   // window size in unscaled pixels
  int32_t height = 0;
};
