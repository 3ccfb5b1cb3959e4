// The stock handler that answers from a stream.
#include "include/wrapper/cef_stream_resource_handler.h"

// Answers a request with a fixed status, headers and the bytes of a stream. Each step finishes
// within its own call, so the callbacks go unused. The stream is read from wherever it stands and
// is not rewound, so one stream serves one answer.
CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream)
    : status_code_(200), status_text_("OK"), mime_type_(mime_type), stream_(stream) {}

CefStreamResourceHandler::CefStreamResourceHandler(int status_code, const CefString& status_text,
                                                   const CefString& mime_type, CefResponse::HeaderMap header_map,
                                                   CefRefPtr<CefStreamReader> stream)
    : status_code_(status_code), status_text_(status_text), mime_type_(mime_type), header_map_(header_map),
      stream_(stream) {}

bool CefStreamResourceHandler::Open(CefRefPtr<CefRequest> request, bool& handle_request,
                                    CefRefPtr<CefCallback> callback) {
  handle_request = true;
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                                  CefString& redirectUrl) {
  response->SetStatus(status_code_);
  response->SetStatusText(status_text_);
  response->SetMimeType(mime_type_);
  if (!header_map_.empty()) response->SetHeaderMap(header_map_);
  // A negative length means unknown, so the reader goes on until Read returns false; without a
  // stream the length is 0 and no read is needed.
  response_length = stream_ ? -1 : 0;
}

bool CefStreamResourceHandler::Skip(int64_t bytes_to_skip, int64_t& bytes_skipped,
                                    CefRefPtr<CefResourceSkipCallback> callback) {
  // Skips by seeking, relative to the current position, without reading the bytes. A distance of
  // zero or less counts as a failure too.
  if (!stream_ || bytes_to_skip <= 0 || stream_->Seek(bytes_to_skip, SEEK_CUR) != 0) {
    bytes_skipped = -2;
    return false;
  }
  bytes_skipped = bytes_to_skip;
  return true;
}

bool CefStreamResourceHandler::Read(void* data_out, int bytes_to_read, int& bytes_read,
                                    CefRefPtr<CefResourceReadCallback> callback) {
  bytes_read = 0;
  if (!stream_ || bytes_to_read <= 0) return false;
  // Items of one byte make the result a byte count, so a short read at the end loses nothing. Zero
  // bytes returns false with bytes_read at 0, which marks the end of the body.
  size_t n = stream_->Read(data_out, 1, static_cast<size_t>(bytes_to_read));
  bytes_read = static_cast<int>(n);
  return n > 0;
}

void CefStreamResourceHandler::Cancel() {}
