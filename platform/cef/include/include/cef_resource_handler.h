// A handler that answers one request itself.
//
// Called on the UI thread in this order: Open (or ProcessRequest), then
// GetResponseHeaders, then Skip when the request asked for a range the
// handler answered with 200, then Read until it returns false or the
// response length is reached; Cancel when the request goes away first.
#pragma once

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

class CefResourceSkipCallback : public virtual CefBaseRefCounted {
 public:
  // Continue: bytes skipped, or a negative error code.
  virtual void Continue(int64_t bytes_skipped) = 0;
};

class CefResourceReadCallback : public virtual CefBaseRefCounted {
 public:
  // Continue: bytes read into the buffer Read was given; 0 ends, negative fails.
  virtual void Continue(int bytes_read) = 0;
};

class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // Open: true with handle_request true to go on now; true with
  // handle_request false to go on when callback->Continue() is called;
  // false with handle_request true cancels; false with handle_request false
  // falls back to ProcessRequest.
  virtual bool Open(CefRefPtr<CefRequest> request, bool& handle_request, CefRefPtr<CefCallback> callback) {
    handle_request = false;
    return false;
  }
  // ProcessRequest: older form of Open; true and callback->Continue() when the headers are ready.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) { return false; }
  // GetResponseHeaders: fill response (status 0 means 200); response_length
  // is the body size or -1 when unknown; a redirectUrl redirects.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                  CefString& redirectUrl) = 0;
  // Skip: skip bytes_to_skip bytes of the body; set bytes_skipped or answer
  // through the callback; false ends the request with an error.
  virtual bool Skip(int64_t bytes_to_skip, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback> callback) {
    bytes_skipped = -2;
    return false;
  }
  // Read: copy up to bytes_to_read bytes to data_out; true with bytes_read >
  // 0 for data now, true with 0 to answer through the callback later, false
  // at the end.
  virtual bool Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback> callback) {
    bytes_read = -2;
    return false;
  }
  // ReadResponse: older form of Read.
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) {
    bytes_read = -2;
    return false;
  }
  // Cancel: the request was given up.
  virtual void Cancel() = 0;
};
