// What is being dragged.
#pragma once

#include <vector>

#include "include/cef_base.h"

class CefDragData : public virtual CefBaseRefCounted {
 public:
  virtual bool IsReadOnly() = 0;
  virtual bool IsLink() = 0;
  virtual bool IsFragment() = 0;
  virtual bool IsFile() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual CefString GetLinkTitle() = 0;
  virtual CefString GetFragmentText() = 0;
  // GetFileNames: the dragged files' names; false when there are none.
  virtual bool GetFileNames(std::vector<CefString>& names) = 0;
};
