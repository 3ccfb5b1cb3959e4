// The engine's blocking HTTP client: one libcurl easy handle, one transfer at a time.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// Keeps libcurl initialised for the whole process.
class CurlGlobal {
 public:
  // The process-wide instance, created on first use; throws std::runtime_error
  // ("Error initializing libCURL") when libcurl cannot be initialised.
  static CurlGlobal& instance();
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;

 private:
  CurlGlobal();
  ~CurlGlobal();
};

using HeaderMap = std::unordered_map<std::string, std::string>;

struct HttpResponse {
  int32_t code = 0;
  HeaderMap headers;
  std::string body;
};

// A multipart form; the caller owns it and frees it with clear().
struct FormData {
  curl_httppost* first = nullptr;
  curl_httppost* last = nullptr;

  // Adds a file part (the file is read at transfer time); returns curl_formadd's code.
  int addFile(const std::string& name, const std::string& filePath);
  // Adds a part holding a copy of `content`; returns curl_formadd's code.
  int addContent(const std::string& name, const std::string& content);
  // Frees the form and nulls both pointers.
  void clear();
};

class CHTTPClient {
 public:
  enum SettingsFlags : uint32_t {
    NO_FLAGS = 0x00,
    LOG_ERRORS = 0x01,
    CHECK_PEER = 0x02,
    ALL_SETTINGS = 0xFF,
  };

  using LogFnCallback = std::function<void(const std::string&)>;
  // Must hold a plain function of libcurl's progress signature.
  using ProgressFnCallback = std::function<int(void*, double, double, double, double)>;

  struct ProgressState {
    double lastRunTime = 0;
    CURL* session = nullptr;
    void* owner = nullptr;
  };

  // Stores the log callback; throws when libcurl cannot be initialised.
  explicit CHTTPClient(LogFnCallback logger);
  // Cleans up an open session, with a warning message first.
  virtual ~CHTTPClient();
  CHTTPClient(const CHTTPClient&) = delete;
  CHTTPClient& operator=(const CHTTPClient&) = delete;

  // Opens the session; false when one is open already or libcurl fails.
  bool InitSession(bool secure = false, SettingsFlags settings = ALL_SETTINGS);
  // Closes the session; false when none is open.
  virtual bool CleanupSession();

  // GET into `text` (appended to); true when the transfer completed, whatever the status.
  bool fetchText(const std::string& url, std::string& text, int32_t& status);
  // GET into the file at `localPath` (UTF-8); true only for a complete transfer with
  // status 200. A failure leaves any earlier file at `localPath` untouched.
  bool downloadToFile(const std::string& localPath, const std::string& url, int32_t& status);
  // GET into `bytes` (emptied first); true only for a complete transfer with status 200.
  bool downloadToBuffer(std::vector<char>& bytes, const std::string& url, int32_t& status);
  // Multipart POST of `form` (still owned by the caller); the answer body is dropped.
  bool uploadForm(const std::string& url, const FormData& form, int32_t& status);

  // REST requests: `response` gets the status, the answer headers and body (appended).
  // False on a transfer error, with status -1 and an empty body.
  bool restHead(const std::string& url, const HeaderMap& headers, HttpResponse& response);
  bool restGet(const std::string& url, const HeaderMap& headers, HttpResponse& response);
  bool restDelete(const std::string& url, const HeaderMap& headers, HttpResponse& response);
  bool restPost(const std::string& url, const HeaderMap& headers, const std::string& body,
                HttpResponse& response);
  bool restPost(const std::string& url, const HeaderMap& headers, const char* body, uint32_t length,
                HttpResponse& response);
  bool restPut(const std::string& url, const HeaderMap& headers, const std::string& body,
               HttpResponse& response);
  bool restPut(const std::string& url, const HeaderMap& headers, const std::vector<char>& body,
               HttpResponse& response);

  // An empty text keeps the proxy; one without an "http" beginning gets "http://".
  void setProxy(const std::string& proxy);
  // Installs a progress function; `owner` is handed back through ProgressState.
  void setProgressCallback(void* owner, ProgressFnCallback callback);
  // Whole-transfer limit in seconds (0: none); 300 at construction.
  void setTimeout(int32_t seconds) { m_timeout = seconds; }
  // Connection limit in seconds (0: libcurl's own); 10 at construction.
  void setConnectTimeout(int32_t seconds) { m_connectTimeout = seconds; }
  // Largest answer body accepted, in bytes; 256 MiB at construction.
  void setMaxBodyBytes(int64_t bytes) { m_maxBodyBytes = bytes; }
  // Largest number of redirects followed; 5 at construction.
  void setMaxRedirects(int32_t count) { m_maxRedirects = count; }

  // CA bundle for TLS peer checks, shared by every client; empty: the system store.
  static std::string caBundlePath;

  const std::string& requestUrl() const { return m_requestUrl; }
  bool secureMode() const { return m_secure; }

  // printf-style formatting of any length.
  static std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

 protected:
  // Sets the request address and secure mode from the scheme of `url`.
  void checkUrlScheme(const std::string& url);
  // Common REST set-up; false (with a message) on an empty address or no session.
  bool prepareRequest(const std::string& url, const HeaderMap& headers, HttpResponse& response);
  // Applies the shared options, runs the transfer and frees the header list.
  CURLcode performRequest();
  // Fills the status of a completed REST transfer or reports its failure.
  bool checkPerformResult(CURLcode result, HttpResponse& response);

 private:
  void log(const std::string& message) const;
  void logIfEnabled(const std::string& message) const;
  bool hasSession();
  bool putBody(const std::string& url, const HeaderMap& headers, const char* data, size_t length,
               HttpResponse& response);
  // One REST transfer: set-up, the body collected into `response`, the
  // verb's own options from `setMethod`, then the transfer and its result.
  bool runRest(const std::string& url, const HeaderMap& headers, HttpResponse& response,
               const std::function<void()>& setMethod);

  std::string m_requestUrl;
  std::string m_proxy;
  bool m_noSignal = false;
  bool m_secure = false;
  SettingsFlags m_settings = ALL_SETTINGS;
  curl_slist* m_headerList = nullptr;
  std::string m_certFile;
  std::string m_keyFile;
  std::string m_keyPassword;
  CURL* m_session = nullptr;
  int32_t m_timeout = 300;
  ProgressFnCallback m_progressCallback;
  ProgressState m_progressState;
  bool m_progressSet = false;
  LogFnCallback m_logger;
  CurlGlobal& m_global;
  int32_t m_connectTimeout = 10;
  int32_t m_maxRedirects = 5;
  int64_t m_maxBodyBytes = 256 * 1024 * 1024;
};
