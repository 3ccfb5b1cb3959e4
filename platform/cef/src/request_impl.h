// Requests made from intercepted ones.
#pragma once

#include "include/cef_request.h"

namespace cefimpl {

class RequestImpl : public CefRequest {
 public:
  // Fill: sets every field and makes the request read-only.
  virtual void Fill(const CefString& url, const CefString& method, const CefString& referrer,
                    const HeaderMap& headers, uint64_t id) = 0;
};

// NewRequest: a writable request to Fill.
CefRefPtr<RequestImpl> NewRequest();

}  // namespace cefimpl
