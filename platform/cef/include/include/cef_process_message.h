// A named message with arguments between the browser side and the page side.
#pragma once

#include "include/cef_values.h"

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  // Create: a new message with an empty, writable argument list.
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);
  virtual bool IsValid() = 0;
  // IsReadOnly: true once the message has been sent.
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  // GetArgumentList: the message's own list.
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};
