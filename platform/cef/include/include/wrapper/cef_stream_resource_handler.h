// A resource handler that answers from a stream: status 200 (or the given
// one) with the whole stream as the body.
#pragma once

#include "include/cef_resource_handler.h"
#include "include/cef_response.h"
#include "include/cef_stream.h"

// Adapts a CefStreamReader to CEF's resource interface. CEF calls Open first, then
// GetResponseHeaders, and then Read for the body, with Skip to pass over bytes and Cancel to end
// early. The status, type and headers are fixed at construction, so what changes during a request
// is the position in the stream.
class CefStreamResourceHandler : public CefResourceHandler {
 public:
  CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream);
  CefStreamResourceHandler(int status_code, const CefString& status_text, const CefString& mime_type,
                           CefResponse::HeaderMap header_map, CefRefPtr<CefStreamReader> stream);

  bool Open(CefRefPtr<CefRequest> request, bool& handle_request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirectUrl) override;
  bool Skip(int64_t bytes_to_skip, int64_t& bytes_skipped, CefRefPtr<CefResourceSkipCallback> callback) override;
  bool Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback> callback) override;
  void Cancel() override;

 private:
  const int status_code_;
  const CefString status_text_;
  const CefString mime_type_;
  const CefResponse::HeaderMap header_map_;
  // The const fixes which stream is held, not its state: reading still advances it. The counted
  // reference keeps it alive as long as the handler.
  const CefRefPtr<CefStreamReader> stream_;

  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
  DISALLOW_COPY_AND_ASSIGN(CefStreamResourceHandler);
};
