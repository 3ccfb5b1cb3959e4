// Local files for pages: "https://file/?" + base64 of the path's UTF-8
// bytes, served from disk with a byte range for media seeking.
#pragma once

#include "include/cef_request_context.h"
#include "include/cef_resource_handler.h"
#include "include/cef_scheme.h"
#include "include/cef_stream.h"
#include "win32.h"

namespace client_scheme_file {

class ClientFileSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  // Create: a handler for a local-file URL naming an existing file, else null.
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme_name,
                                       CefRefPtr<CefRequest> request) override;

 private:
  IMPLEMENT_REFCOUNTING(ClientFileSchemeHandlerFactory);
};

// Serves one file from a start offset to its end (status 206, or 416).
class MyClientSchemeHandler : public CefResourceHandler {
 public:
  MyClientSchemeHandler(const CString& path, const CefString& mimeType);
  ~MyClientSchemeHandler() override;

  // GetHeaderRange: true with the start of a "Range: bytes=N-" header.
  static bool GetHeaderRange(CefRefPtr<CefRequest> request, int64_t& start);

  bool Open(CefRefPtr<CefRequest> request, bool& handle_request,
            CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirectUrl) override;
  bool Skip(int64_t bytes_to_skip, int64_t& bytes_skipped,
            CefRefPtr<CefResourceSkipCallback> callback) override;
  bool Read(void* data_out, int bytes_to_read, int& bytes_read,
            CefRefPtr<CefResourceReadCallback> callback) override;
  void Cancel() override;

 private:
  CefRefPtr<CefStreamReader> m_stream;
  CefString m_mimeType;
  CString m_path;
  int64_t m_start = 0;
  int64_t m_end = -1;
  char* m_buffer = nullptr;
  int m_bufferSize = 0;
  IMPLEMENT_REFCOUNTING(MyClientSchemeHandler);
};

}  // namespace client_scheme_file

// RegisterFileSchemeHandlerFactory: the factory for "https" and the domain "file".
void RegisterFileSchemeHandlerFactory();
