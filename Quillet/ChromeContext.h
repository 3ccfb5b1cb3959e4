// The view context JSON as a record, and the new-window context made from one.
#pragma once

#include "win32.h"

struct CChromeContext {
  int browserId = 0;
  CString cookieId;
  int browserMode = 0;
  bool activable = true;
  CString target;
  bool fastDocument = true;
  // Parse: the record of a view context text; defaults where a key is
  // missing or of another JSON type, all defaults for text that is no object.
  static CChromeContext Parse(const CString& context);
  // ToJson: "browserid", "browsermode", "cookieid", "target", styled over
  // several lines, through the ANSI code page.
  CString ToJson() const;
};
