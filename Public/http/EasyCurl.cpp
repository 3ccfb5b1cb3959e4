/*
 * Runs one HTTP transfer through libcurl functions looked up in the network table, and wraps it as
 * a request and a response. The request sets the URL, headers and body on a CEasyCurl; Perform
 * then installs the callbacks with the object itself as their context, and they fill the body or
 * file, the header text and the byte counters. The response shares that CEasyCurl and reads the
 * results from it, so they outlive the request. A transfer runs once per object, so its settings
 * must be made before Perform.
 */
#include "EasyCurl.h"

#include <limits>
#include <new>

#include "CxLogger.h"
#include "TextConvert.h"

namespace {

typedef CURL* (*EasyInitFunction)();
typedef void (*EasyCleanupFunction)(CURL*);
typedef CURLcode (*EasyPerformFunction)(CURL*);
typedef curl_slist* (*SlistAppendFunction)(curl_slist*, const char*);
typedef void (*SlistFreeAllFunction)(curl_slist*);

// Option numbers as libcurl defines them; the progress pair is given by
// number because its names are marked deprecated in the header.
constexpr int kOptProgressFunction = 20056;
constexpr int kOptProgressData = 10057;

// Converts libcurl's double counters without an out-of-range cast, which would be undefined. The
// negated test sends NaN to 0 along with zero and negative values; 2^64 and above clamps to the
// maximum. From 2^63 on, the half is taken off and added back as an integer: 2^63 + 2048 casts
// 2048, then adds 2^63.
uint64_t ToByteCount(double v) {
  const double half = 9223372036854775808.0;  // 2^63
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  if (v >= half) return static_cast<uint64_t>(v - half) + (uint64_t{1} << 63);
  return static_cast<uint64_t>(v);
}

}  // namespace

CEasyCurl::CEasyCurl() {
  auto init = EasyCurl::NetFunctionAt<EasyInitFunction>(EasyCurl::kNetEasyInit);
  CURL* h = init ? init() : nullptr;
  if (h == nullptr) return;
  // The deleter looks the cleanup function up only when the handle is released, so the table must
  // still be filled then for the handle to be freed.
  handle_.reset(h, [](CURL* p) {
    auto cleanup = EasyCurl::NetFunctionAt<EasyCleanupFunction>(EasyCurl::kNetEasyCleanup);
    if (cleanup) cleanup(p);
  });
  EasyCurl::SetOpt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  EasyCurl::SetOpt(h, CURLOPT_TIMEOUT_MS, 60000L);
}

CEasyCurl::~CEasyCurl() {
  if (headerList_) {
    auto freeAll = EasyCurl::NetFunctionAt<SlistFreeAllFunction>(EasyCurl::kNetSlistFreeAll);
    if (freeAll) freeAll(headerList_);
    headerList_ = nullptr;
  }
  CloseTarget();
  handle_.reset();
}

void CEasyCurl::CloseTarget() {
  if (file_ != nullptr) {
    CloseHandle(file_);
    file_ = nullptr;
  }
}

void CEasyCurl::SetProgressHook(ProgressHook hook, void* context) {
  hook_ = hook;
  hookContext_ = context;
}

int CEasyCurl::SetPostBody(const char* data, size_t length) {
  postBody_.assign(data, data + length);
  if (postBody_.empty()) postBody_.push_back('\0');  // a valid address for an empty body
  // The size is the caller's length, not the buffer's: an empty body sends 0 bytes although the
  // buffer holds one. libcurl keeps only the pointer given below, which is why the copy lives in
  // postBody_ until the transfer is over.
  int r = EasyCurl::SetOpt(GetHandle(), CURLOPT_POSTFIELDSIZE, static_cast<long>(length));
  if (r != CURLE_OK) return r;
  return EasyCurl::SetOpt(GetHandle(), CURLOPT_POSTFIELDS,
                          static_cast<const char*>(postBody_.data()));
}

bool CEasyCurl::AppendHeaderLine(const std::string& line) {
  auto append = EasyCurl::NetFunctionAt<SlistAppendFunction>(EasyCurl::kNetSlistAppend);
  if (append) {
    // A failed append returns null and leaves the old list intact, so the head is replaced only on
    // success; otherwise the earlier headers would be lost.
    curl_slist* next = append(headerList_, line.c_str());
    if (next) headerList_ = next;
  }
  return headerList_ != nullptr;
}

size_t CEasyCurl::WriteCallback(char* data, size_t size, size_t count, void* self) {
  CEasyCurl* c = static_cast<CEasyCurl*>(self);
  size_t bytes = size * count;
  if (bytes == 0) return 0;
  // An open target file takes the data; without one it collects in body_.
  if (c->file_ != nullptr) {
    DWORD written = 0;
    if (!WriteFile(c->file_, data, static_cast<DWORD>(bytes), &written, nullptr))
      return kEasyCurlWriteFailed;
    // libcurl compares this count with the bytes it passed, so a short write ends the transfer
    // with a write error.
    return written;
  }
  // Memory failure is caught here because a C++ exception must not unwind through libcurl's C
  // code.
  try {
    c->body_.insert(c->body_.end(), data, data + bytes);
  } catch (const std::bad_alloc&) {
    return kEasyCurlWriteFailed;
  }
  return bytes;
}

// Text is only ever appended, and Perform follows redirects, so a 302 followed by a 200 leaves
// both header blocks here, the final one last.
size_t CEasyCurl::HeaderCallback(char* data, size_t size, size_t count, void* self) {
  CEasyCurl* c = static_cast<CEasyCurl*>(self);
  size_t bytes = size * count;
  try {
    c->headerText_.append(data, bytes);
  } catch (const std::bad_alloc&) {
    return kEasyCurlWriteFailed;
  }
  return bytes;
}

// The counters are stored before the hook runs, so it sees current values. The abort flag is read
// after it, so a hook that calls SetAbort stops the transfer in the same call: a non-zero return
// makes libcurl end with 42.
int CEasyCurl::ProgressCallback(void* self, double downTotal, double downNow, double upTotal,
                                double upNow) {
  CEasyCurl* c = static_cast<CEasyCurl*>(self);
  c->totalBytes_ = ToByteCount(c->uploadProgress_ ? upTotal : downTotal);
  c->nowBytes_ = ToByteCount(c->uploadProgress_ ? upNow : downNow);
  if (c->hook_) c->hook_(c, c->hookContext_);
  return c->abort_.load() ? 90 : 0;
}

int CEasyCurl::Perform(const CString& targetPath, bool closeAfter) {
  // A repeated call returns 0 whatever the first run gave; CurlResult holds the real outcome.
  if (performed_) return 0;
  if (!handle_) return CURLE_FAILED_INIT;
  if (!targetPath.IsEmpty()) {
    // CREATE_ALWAYS empties an existing file before the transfer starts, so its old content is
    // gone even if the request then fails.
    HANDLE f = CreateFileW(targetPath.GetString(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    CloseTarget();
    file_ = f;
    targetPath_ = targetPath;
  }

  CURL* h = handle_.get();
  typedef size_t (*DataCallback)(char*, size_t, size_t, void*);
  typedef int (*ProgressFunction)(void*, double, double, double, double);
  int r = EasyCurl::SetOpt(h, CURLOPT_WRITEFUNCTION, static_cast<DataCallback>(&WriteCallback));
  if (r == 0) r = EasyCurl::SetOpt(h, CURLOPT_WRITEDATA, static_cast<void*>(this));
  if (r == 0)
    r = EasyCurl::SetOpt(h, CURLOPT_HEADERFUNCTION, static_cast<DataCallback>(&HeaderCallback));
  if (r == 0) r = EasyCurl::SetOpt(h, CURLOPT_HEADERDATA, static_cast<void*>(this));
  // libcurl leaves progress calls off by default; without this line neither the hook nor SetAbort
  // would have an effect.
  if (r == 0) r = EasyCurl::SetOpt(h, CURLOPT_NOPROGRESS, 0L);
  if (r == 0)
    r = EasyCurl::SetOpt(h, kOptProgressFunction, static_cast<ProgressFunction>(&ProgressCallback));
  if (r == 0) r = EasyCurl::SetOpt(h, kOptProgressData, static_cast<void*>(this));
  // libcurl keeps the list pointer without copying the list, so it must stay alive through the
  // transfer; the destructor frees it.
  if (r == 0) r = EasyCurl::SetOpt(h, CURLOPT_HTTPHEADER, headerList_);
  if (r == 0) r = EasyCurl::SetOpt(h, CURLOPT_FOLLOWLOCATION, 1L);
  if (r != 0) {
    handle_.reset();
    return r;
  }
  if (headOnly_) EasyCurl::SetOpt(h, CURLOPT_NOBODY, 1L);

  performed_ = true;
  auto perform = EasyCurl::NetFunctionAt<EasyPerformFunction>(EasyCurl::kNetEasyPerform);
  if (perform == nullptr) {
    CXLOG_MODULE(u"EasyCurl", 4, u"Curl_easy_perform return %d", CURLE_FAILED_INIT);
    return CURLE_FAILED_INIT;
  }
  r = perform(h);
  // The raw result is kept before 18 is turned into 0 below. A cut-short transfer thus returns 0
  // here and yields a response, while PerformToFile and PerformToBuffer see 18 in CurlResult and
  // return false.
  curlResult_ = r;
  if (r != 0) {
    CXLOG_MODULE(u"EasyCurl", 4, u"Curl_easy_perform return %d", r);
    if (r == CURLE_PARTIAL_FILE) r = 0;
  }
  if (closeAfter) CloseTarget();
  return r;
}

const unsigned char* CEasyCurl::GetResponseData(uint32_t* size) {
  if (size) *size = 0;
  if (!handle_) return nullptr;
  if (file_ != nullptr) {
    LARGE_INTEGER zero{};
    SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN);
  }
  // The empty path sends a transfer that has not run yet into memory; one that has run returns 0
  // at once.
  if (Perform(CString(), false) != 0) return nullptr;
  if (targetPath_.IsEmpty()) {
    if (body_.empty()) return nullptr;
    if (size) *size = static_cast<uint32_t>(body_.size());
    return body_.data();
  }
  // The body went into the file: read it back once and keep it.
  if (!fileBytesRead_) {
    // Set before the file is opened, so a failed read is not tried again and later calls return
    // null.
    fileBytesRead_ = true;
    HANDLE f = CreateFileW(targetPath_.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length{};
    // The size must fit the 32-bit counts of ReadFile and of the caller's size; an empty or larger
    // file gives null.
    if (GetFileSizeEx(f, &length) && length.QuadPart > 0 &&
        length.QuadPart < std::numeric_limits<uint32_t>::max()) {
      std::vector<unsigned char> bytes(static_cast<size_t>(length.QuadPart));
      DWORD read = 0;
      // The bytes are kept only after a complete read, so a partial one leaves fileBytes_ empty.
      if (ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
          read == bytes.size())
        fileBytes_.swap(bytes);
    }
    CloseHandle(f);
  }
  if (fileBytes_.empty()) return nullptr;
  if (size) *size = static_cast<uint32_t>(fileBytes_.size());
  return fileBytes_.data();
}

namespace EasyCurl {

CHttpRequest::CHttpRequest() : curl_(std::make_shared<CEasyCurl>()) {}

CHttpRequest::~CHttpRequest() = default;

void CHttpRequest::Release(CHttpRequest* request) { delete request; }

HRESULT CHttpRequest::SetUrl(const CString& url) {
  // The local text may go after this call, since libcurl copies URL strings.
  CStringA utf8 = CStringToUtf8(url);
  return SetOpt(GetHandle(), CURLOPT_URL, utf8.GetString()) == CURLE_OK ? S_OK : E_FAIL;
}

bool CHttpRequest::AppendHeader(const CString& line) {
  return curl_->AppendHeaderLine(CStringToUtf8(line).GetString());
}

bool CHttpRequest::AddHeader(const CString& name, const CString& value) {
  return AppendHeader(name + u":" + value);
}

HRESULT CHttpRequest::Perform(std::shared_ptr<CHttpResponse>& response, const CString& targetPath) {
  if (!curl_ || !curl_->HasHandle()) return E_FAIL;
  int r = curl_->Perform(targetPath, true);
  // An aborted transfer still gets a response, so the caller can read the status and headers that
  // arrived.
  if (r != CURLE_OK && r != CURLE_ABORTED_BY_CALLBACK) return E_FAIL;
  response = std::make_shared<CHttpResponse>(curl_);
  return S_OK;
}

bool CHttpRequest::PerformToFile(const CString& targetPath, CEasyCurl::ProgressHook hook,
                                 void* context, std::shared_ptr<CHttpResponse>& response) {
  curl_->SetProgressHook(hook, context);
  std::shared_ptr<CHttpResponse> r;
  bool ok = Perform(r, targetPath) == S_OK && r != nullptr;
  // The hook is removed on success and failure alike, because its context belongs to the caller
  // and may not outlive this call.
  curl_->SetProgressHook(nullptr, nullptr);
  if (!ok) return false;
  response = r;
  return curl_->HasHandle() && curl_->CurlResult() == CURLE_OK;
}

bool CHttpRequest::PerformToBuffer(std::vector<unsigned char>& body, CEasyCurl::ProgressHook hook,
                                   void* context, std::shared_ptr<CHttpResponse>& response) {
  curl_->SetProgressHook(hook, context);
  std::shared_ptr<CHttpResponse> r;
  bool ok = Perform(r, CString()) == S_OK && r != nullptr;
  curl_->SetProgressHook(nullptr, nullptr);
  if (!ok) return false;
  response = r;
  // The response is already stored here, so it reaches the caller even when this returns false.
  // The HTTP status is not looked at.
  if (!curl_->HasHandle() || curl_->CurlResult() != CURLE_OK) return false;
  uint32_t size = 0;
  const unsigned char* data = curl_->GetResponseData(&size);
  if (data == nullptr || size == 0) return false;
  body.assign(data, data + size);
  return true;
}

long CHttpResponse::GetStatusCode() const {
  long code = 0;
  if (GetInfo(curl_->GetHandle(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
  return code;
}

CString CHttpResponse::GetEffectiveUrl() const {
  char* url = nullptr;
  // The text belongs to the handle, so it is copied into the returned string.
  if (GetInfo(curl_->GetHandle(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr)
    return CString();
  return Utf8ToCString(CStringA(url));
}

}  // namespace EasyCurl
