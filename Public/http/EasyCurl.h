// One HTTP transfer over the network function table (CEasyCurl), and the
// request/response pair built on it. A CEasyCurl is used by one thread at a
// time; only its abort flag may be set from another thread while it runs.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NetLibrary.h"
#include "win32.h"

// Returned by the write and header callbacks to make libcurl stop.
constexpr size_t kEasyCurlWriteFailed = 0x10000001;

class CEasyCurl : public std::enable_shared_from_this<CEasyCurl> {
 public:
  // ProgressHook: called on the transferring thread at every progress call.
  typedef void (*ProgressHook)(CEasyCurl* curl, void* context);

  // Makes an easy handle through the table (none when the table has no init
  // entry) with a 30 s connect and a 60 s total time-out.
  CEasyCurl();
  // Frees the header list, the file, the buffers and the handle.
  virtual ~CEasyCurl();
  CEasyCurl(const CEasyCurl&) = delete;
  CEasyCurl& operator=(const CEasyCurl&) = delete;

  // Perform: runs the transfer once, into the file at targetPath (created
  // anew) or into memory when it is empty. The libcurl result with 18 counted
  // as 0; -1 when the file cannot be created; 0 at once when already
  // performed. A failed option drops the handle.
  int Perform(const CString& targetPath, bool closeAfter);
  // GetResponseData: the body (performing first when needed) and its size;
  // null without a handle, on a failed transfer or for an empty body. For a
  // file transfer the file's bytes, kept until this object goes.
  const unsigned char* GetResponseData(uint32_t* size);

  CURL* GetHandle() const { return handle_.get(); }
  bool HasHandle() const { return handle_ != nullptr; }
  // SetProgressHook: replaces the hook and its context (both may be null).
  void SetProgressHook(ProgressHook hook, void* context);
  // SetPostBody: copies the body into the handle's own buffer and sets it as
  // the POST fields with its length, so it outlives the caller's text.
  // The libcurl result of the options.
  int SetPostBody(const char* data, size_t length);
  // AppendHeaderLine: adds one UTF-8 request header; true when the list is not empty.
  bool AppendHeaderLine(const std::string& line);

  uint64_t TotalBytes() const { return totalBytes_; }
  uint64_t NowBytes() const { return nowBytes_; }
  const std::string& HeaderText() const { return headerText_; }
  const CString& TargetPath() const { return targetPath_; }

  void SetHeadOnly(int on) { headOnly_ = on; }
  void SetUploadProgress(int on) { uploadProgress_ = on; }
  // SetAbort: the next progress call ends the transfer (result 42). Any thread.
  void SetAbort(int on) { abort_.store(on); }
  int Aborted() const { return abort_.load(); }
  // CurlResult: libcurl's own result of the transfer (18 and 42 kept as
  // they are), -1 before it ran.
  int CurlResult() const { return curlResult_; }

 private:
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
  static int ProgressCallback(void* self, double downTotal, double downNow, double upTotal,
                              double upNow);
  void CloseTarget();

  std::shared_ptr<CURL> handle_;
  std::vector<char> postBody_;
  CString targetPath_;
  ProgressHook hook_ = nullptr;
  void* hookContext_ = nullptr;
  std::string headerText_;
  std::vector<unsigned char> body_;
  HANDLE file_ = nullptr;
  std::vector<unsigned char> fileBytes_;  // the target file, read back on demand
  bool fileBytesRead_ = false;
  uint64_t totalBytes_ = 0;
  uint64_t nowBytes_ = 0;
  curl_slist* headerList_ = nullptr;
  bool performed_ = false;
  int curlResult_ = -1;
  int headOnly_ = 0;
  int uploadProgress_ = 0;
  std::atomic<int> abort_{0};
};

namespace EasyCurl {

class CHttpResponse;

// One request: owns a new CEasyCurl. Shared between its maker and the
// downloader; its response shares the same CEasyCurl.
class CHttpRequest {
 public:
  CHttpRequest();
  virtual ~CHttpRequest();

  // SetUrl: the URL in UTF-8; 0, or E_FAIL when libcurl refuses it.
  HRESULT SetUrl(const CString& url);
  // AppendHeader: the line in UTF-8 added to the header list; true when the list is not empty.
  bool AppendHeader(const CString& line);
  // AddHeader: AppendHeader of name + ":" + value.
  bool AddHeader(const CString& name, const CString& value);
  // Perform: runs the transfer on this thread (into the file at targetPath
  // when given). 0 with a response when libcurl ended with 0, 18 or 42;
  // E_FAIL and no response otherwise or without a handle.
  HRESULT Perform(std::shared_ptr<CHttpResponse>& response, const CString& targetPath = CString());
  // PerformToFile / PerformToBuffer: Perform with the progress hook
  // installed; the response is stored whenever Perform gives one. True only
  // when libcurl finished the whole transfer (a cut-short or aborted one is
  // not a success), the handle is still there and, in memory, a non-empty
  // body was copied out.
  bool PerformToFile(const CString& targetPath, CEasyCurl::ProgressHook hook, void* context,
                     std::shared_ptr<CHttpResponse>& response);
  bool PerformToBuffer(std::vector<unsigned char>& body, CEasyCurl::ProgressHook hook,
                       void* context, std::shared_ptr<CHttpResponse>& response);
  // Release: deletes a request held through a plain pointer.
  static void Release(CHttpRequest* request);

  const std::shared_ptr<CEasyCurl>& GetEasyCurl() const { return curl_; }
  CURL* GetHandle() const { return curl_ ? curl_->GetHandle() : nullptr; }

 private:
  std::shared_ptr<CEasyCurl> curl_;
};

// The outcome of a performed request; keeps the handle, headers and body alive.
class CHttpResponse {
 public:
  explicit CHttpResponse(std::shared_ptr<CEasyCurl> curl) : curl_(std::move(curl)) {}
  virtual ~CHttpResponse() = default;

  // GetStatusCode: the HTTP status (0 when unknown).
  long GetStatusCode() const;
  // GetEffectiveUrl: the last URL after redirects, empty when unknown.
  CString GetEffectiveUrl() const;
  // GetData: CEasyCurl::GetResponseData.
  const unsigned char* GetData(uint32_t* size) const { return curl_->GetResponseData(size); }
  const std::string& GetHeaderText() const { return curl_->HeaderText(); }
  const std::shared_ptr<CEasyCurl>& GetEasyCurl() const { return curl_; }

 private:
  std::shared_ptr<CEasyCurl> curl_;
};

}  // namespace EasyCurl
