// One page tab as the page manager keeps it: what "InsertTab" hands over.
#pragma once

#include "win32.h"

class WebViewBase;

struct WebPageItem {
  int index = 0;
  CString url;
  CString title;
  int value1 = 0;
  int value2 = 0;
  CString key;
  WebViewBase* view = nullptr;
};
