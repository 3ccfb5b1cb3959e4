#include "FileScheme.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "include/cef_parser.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "xLogger.h"

namespace {

const char16_t kPrefix[] = u"https://file/?";

CxLogger* Log() { return CxLogger::Instance(); }

CString Decimal(int64_t v) { return CString(win32::Utf8ToUtf16(std::to_string(v))); }

}  // namespace

namespace client_scheme_file {

CefRefPtr<CefResourceHandler> ClientFileSchemeHandlerFactory::Create(
    CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, CefRefPtr<CefRequest> request) {
  const CString url(request->GetURL().ToString16());
  Log()->Log(TESSARA_LOG_TAG, u"ClientFileSchemeHandlerFactory,%s", url.GetString());
  CefURLParts parts;
  if (!CefParseURL(url.Str(), parts)) return nullptr;

  CString text;
  // Find looks for the first occurrence and rfind for the last; both at 0 means that the URL
  // begins with the prefix and holds it just once. Otherwise text stays empty and the request is
  // declined below.
  if (url.Find(kPrefix) == 0 && url.Str().rfind(kPrefix) == 0)
    text = CString(CefURIDecode(url.Mid(lstrlenW(kPrefix)).Str(), true, UU_NONE).ToString16());
  CefRefPtr<CefBinaryValue> bytes = text.IsEmpty() ? nullptr : CefBase64Decode(text.Str());
  Log()->Log(TESSARA_LOG_TAG, u"ClientFileSchemeHandlerFactory,%s",
             bytes ? u"url decode ok" : u"url decode error");
  std::string utf8;
  if (bytes && bytes->GetSize()) {
    utf8.resize(bytes->GetSize());
    bytes->GetData(&utf8[0], utf8.size(), 0);
  }
  const CString path(win32::Utf8ToUtf16(utf8));
  Log()->Log(TESSARA_LOG_TAG, u"ClientFileSchemeHandlerFactory url:%s", path.GetString());
  // A NUL inside the decoded bytes would name another file than the text says.
  if (!bytes || path.IsEmpty() || utf8.find('\0') != std::string::npos ||
      GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    Log()->Log(TESSARA_LOG_TAG, u"ClientFileSchemeHandlerFactory url invalid");
    return nullptr;
  }
  // The type comes from the text after the last dot, "mp4" for "clip.mp4"; without a dot an empty
  // extension is looked up.
  const int dot = path.ReverseFind(u'.');
  const CefString mimeType = CefGetMimeType(dot >= 0 ? path.Mid(dot + 1).Str() : std::u16string());

  // This start is not passed on: the call just picks the handler, and Open reads the header again
  // for m_start.
  int64_t start = 0;
  if (MyClientSchemeHandler::GetHeaderRange(request, start))
    return new MyClientSchemeHandler(path, mimeType);
  CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForFile(path.Str());
  if (!reader) return nullptr;
  return new CefStreamResourceHandler(mimeType, reader);
}

// The stream is null when the file cannot be opened, which is why the later steps test m_stream
// before using it.
MyClientSchemeHandler::MyClientSchemeHandler(const CString& path, const CefString& mimeType)
    : m_stream(CefStreamReader::CreateForFile(path.Str())), m_mimeType(mimeType), m_path(path) {}

MyClientSchemeHandler::~MyClientSchemeHandler() {
  delete[] m_buffer;
  m_stream = nullptr;
}

bool MyClientSchemeHandler::GetHeaderRange(CefRefPtr<CefRequest> request, int64_t& start) {
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  bool found = false;
  for (const auto& h : headers) {
    if (h.first.ToString16() != u"Range") continue;
    const std::string value = h.second.ToString();
    if (value.compare(0, 6, "bytes=") == 0) {
      const std::string rest = value.substr(6);
      // A value such as "bytes=-500" names no start and is not taken as a range. "bytes=500-"
      // gives 500, as the digit loop stops at the hyphen.
      if (!rest.empty() && rest[0] != '-') {
        // Blanks, a sign, then digits up to the first other character; a
        // start that is no number, negative or beyond 64 bits is no range.
        size_t i = 0;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
        bool negative = false;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
        int64_t v = 0;
        bool digits = false, overflow = false;
        for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
          digits = true;
          // Tests before multiplying, so v never overflows. With v at 922337203685477580 a next
          // digit 7 just reaches INT64_MAX, while an 8 sets the flag, which then stays set.
          if (v > (INT64_MAX - (rest[i] - '0')) / 10) overflow = true;
          else v = v * 10 + (rest[i] - '0');
        }
        if (digits && !overflow && !negative) {
          start = v;
          found = true;
        }
      }
    }
    break;  // the first "Range" decides
  }
  Log()->Log(TESSARA_LOG_TAG, u"GetHeaderRange:%d", found ? 1 : 0);
  return found;
}

bool MyClientSchemeHandler::Open(CefRefPtr<CefRequest> request, bool& handle_request,
                                 CefRefPtr<CefCallback> callback) {
  Log()->Log(TESSARA_LOG_TAG, u"MyClientSchemeHandler Open:[%ld] %s",
             static_cast<long>(GetCurrentThreadId()), m_path.GetString());
  int64_t start = 0;
  if (GetHeaderRange(request, start)) m_start = start;
  if (m_stream) {
    m_stream->Seek(0, SEEK_END);
    // The position at the end is the file size, so 1000 bytes give an m_end of 999. An empty file
    // gives -1, below any start, and so leads to the 416 answer.
    m_end = m_stream->Tell() - 1;
    m_stream->Seek(0, SEEK_SET);
  }
  Log()->Log(TESSARA_LOG_TAG, u"MyClientSchemeHandler Open:%s start:%d end:%d ", m_path.GetString(),
             static_cast<int>(m_start), static_cast<int>(m_end));
  // Continue lets CEF go on to the response headers, so m_start and m_end must be final before it
  // is called.
  callback->Continue();
  handle_request = false;
  return true;
}

void MyClientSchemeHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                               int64_t& response_length, CefString&) {
  response->SetMimeType(m_mimeType);
  CefResponse::HeaderMap headers;
  headers.insert({"Date", Decimal(static_cast<int64_t>(std::time(nullptr))).Str()});
  headers.insert({"Content-Type", m_mimeType});
  if (m_stream && m_start <= m_end) {
    // Puts the stream on the first requested byte, where Read begins. For start 500 of 1000 bytes
    // the length is 500 and Content-Range reads "bytes 500-999/1000".
    if (m_stream->Tell() != m_start) m_stream->Seek(m_start, SEEK_SET);
    const int64_t length = m_end - m_start + 1;
    headers.insert({"Content-Length", Decimal(length).Str()});
    headers.insert({"Content-Range", (CString(u"bytes ") + Decimal(m_start) + u"-" + Decimal(m_end) +
                                      u"/" + Decimal(m_end + 1)).Str()});
    response_length = length;
    response->SetStatus(206);
    response->SetStatusText("Partial Content");
  } else {
    // -1 tells CEF that the length is unknown; Read then ends the body at once.
    response_length = -1;
    response->SetStatus(416);
    response->SetStatusText("Requested Range Not Satisfiable");
  }
  response->SetHeaderMap(headers);
}

bool MyClientSchemeHandler::Skip(int64_t bytes_to_skip, int64_t& bytes_skipped,
                                 CefRefPtr<CefResourceSkipCallback> callback) {
  Log()->Log(TESSARA_LOG_TAG, u"MyClientSchemeHandler Skip:[%d] %s %d %d ",
             static_cast<int>(GetCurrentThreadId()), m_path.GetString(),
             static_cast<int>(bytes_to_skip), static_cast<int>(bytes_skipped));
  if (!m_stream) return false;
  bytes_skipped = 0;
  const int64_t before = m_stream->Tell();
  if (before != m_end) {
    m_stream->Seek(bytes_to_skip, SEEK_SET);
    callback->Continue(m_stream->Tell() - before);
    Log()->Log(TESSARA_LOG_TAG, u"MyClientSchemeHandler Skip:[%d] %s",
               static_cast<int>(GetCurrentThreadId()), m_path.GetString());
  } else {
    callback->Continue(0);
  }
  return true;
}

bool MyClientSchemeHandler::Read(void* data_out, int bytes_to_read, int& bytes_read,
                                 CefRefPtr<CefResourceReadCallback> callback) {
  bytes_read = 0;
  // An unsatisfiable range (416) has no body.
  if (!m_stream || m_start > m_end || bytes_to_read <= 0) return false;
  Log()->Log(TESSARA_LOG_TAG, u"MyClientSchemeHandler Read:[%d] %s",
             static_cast<int>(GetCurrentThreadId()), m_path.GetString());
  // The buffer is kept between calls and replaced just when a larger read comes: after 32768
  // bytes, a request for 65536 allocates anew and a smaller one reuses it.
  if (m_buffer && m_bufferSize < bytes_to_read) {
    Log()->Log(TESSARA_LOG_TAG, u"MyClientSchemeHandler tempBuffer != nullptr");
    delete[] m_buffer;
    m_buffer = nullptr;
  }
  if (!m_buffer) {
    m_buffer = new char[static_cast<size_t>(bytes_to_read)];
    m_bufferSize = bytes_to_read;
  }
  // No count against m_end is needed, because the range runs to the end of the file, where the
  // stream returns 0.
  const size_t got = m_stream->Read(m_buffer, 1, static_cast<size_t>(bytes_to_read));
  // False with bytes_read at 0 tells CEF that the body is complete.
  if (got == 0) return false;
  std::memcpy(data_out, m_buffer, got);
  bytes_read = static_cast<int>(got);
  if (callback) callback->Continue(bytes_read);
  return true;
}

// Only logs; the stream and the buffer stay until the destructor releases them.
void MyClientSchemeHandler::Cancel() {
  Log()->Log(TESSARA_LOG_TAG, u"MyClientSchemeHandler Cancel:[%d] %s",
             static_cast<int>(GetCurrentThreadId()), m_path.GetString());
}

}  // namespace client_scheme_file

void RegisterFileSchemeHandlerFactory() {
  // The domain "file" limits the factory to that host, so requests to other https hosts do not
  // reach it. CEF keeps a reference to the factory.
  CefRegisterSchemeHandlerFactory("https", "file",
                                  new client_scheme_file::ClientFileSchemeHandlerFactory());
}
