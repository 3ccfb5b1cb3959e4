// The form API, CURLOPT_PUT and the old progress callback are what this client
// offers its callers; libcurl marks them deprecated.
#define CURL_DISABLE_DEPRECATION 1

#include "http/http_client.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "http/address_log.h"
#include "utils/string_utils.h"

namespace {

constexpr const char* kUserAgent = "httpclientcpp-agent/1.0";
constexpr const char* kAllowedProtocols = "http,https";
// A download is written beside its target and moved into place once complete.
constexpr const char* kPartSuffix = ".part";

constexpr const char* kMsgFreedBeforeCleanup =
    "[HTTPClient][Warning] Object was freed before calling CHTTPClient::CleanupSession(). The "
    "API session was cleaned though.";
constexpr const char* kMsgAlreadyInit =
    "[HTTPClient][Error] Curl session is already initialized ! Use CleanupSession() to clean the "
    "present one.";
constexpr const char* kMsgNotInit =
    "[HTTPClient][Error] Curl session is not initialized ! Use InitSession() before.";
constexpr const char* kMsgEmptyHost = "[HTTPClient][Error] Empty hostname.";
// Takes the address, the CURLcode as int, its text and the status as long; the status is an
// int32_t elsewhere, so callers cast it to match %ld.
constexpr const char* kMsgRequestFailed =
    "[HTTPClient][Error] Unable to perform request from '%s' (Error = %d | %s) (HTTP_Status = "
    "%ld)";
constexpr const char* kMsgDownloadFailed =
    "[HTTPClient][Error] Unable to perform a request - '%s' from '%s' (Error = %d | %s) "
    "(HTTP_Status = %ld)";
constexpr const char* kMsgOpenFailed = "[HTTPClient][Error] Unable to open local file %s";
constexpr const char* kMsgRestFailed =
    "[HTTPClient][Error] Unable to perform a REST request from '%s' (Error = %d | %s)";

using CurlProgressFn = int (*)(void*, double, double, double, double);

std::string upperCopy(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string trim(const std::string& text) {
  const char* ws = " \t\r\n\f\v";
  const size_t b = text.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  const size_t e = text.find_last_not_of(ws);
  return text.substr(b, e - b + 1);
}

// One transfer's body target, with the bytes counted against the size cap.
struct BodySink {
  void* target = nullptr;
  uint64_t received = 0;
  uint64_t limit = 0;

  // False when `n` more bytes would pass the cap.
  bool admit(size_t n) {
    // With limit 10 and 8 bytes received, 2 more are admitted and make 10, while 3 are refused and
    // leave the count at 8. A limit of 0 admits no byte.
    if (received + n > limit) return false;
    received += n;
    return true;
  }
};

struct UploadObject {
  const char* data = nullptr;
  size_t length = 0;
};

// libcurl aborts a transfer with CURLE_WRITE_ERROR when a write callback returns anything but the
// byte count offered, so returning 0 is how a missing target or a passed cap stops the download.
// The chunk has no terminator, hence the explicit length.
size_t writeToString(char* data, size_t size, size_t count, void* userp) {
  auto* sink = static_cast<BodySink*>(userp);
  if (sink == nullptr || sink->target == nullptr) return 0;
  const size_t n = size * count;
  if (!sink->admit(n)) return 0;
  static_cast<std::string*>(sink->target)->append(data, n);
  return n;
}

// The target must be an HttpResponse here; the void pointer carries no type, so each writer has to
// be installed with its matching target.
size_t appendResponseBody(char* data, size_t size, size_t count, void* userp) {
  auto* sink = static_cast<BodySink*>(userp);
  if (sink == nullptr || sink->target == nullptr) return 0;
  const size_t n = size * count;
  if (!sink->admit(n)) return 0;
  static_cast<HttpResponse*>(sink->target)->body.append(data, n);
  return n;
}

size_t writeToFile(char* data, size_t size, size_t count, void* userp) {
  auto* sink = static_cast<BodySink*>(userp);
  if (size == 0 || count == 0 || sink == nullptr || sink->target == nullptr) return 0;
  const size_t n = size * count;
  if (!sink->admit(n)) return 0;
  // A short write, for example on a full disk, is reported as 0, so the transfer fails instead of
  // leaving a gap in the file.
  return std::fwrite(data, 1, n, static_cast<FILE*>(sink->target)) == n ? n : 0;
}

size_t writeToBuffer(char* data, size_t size, size_t count, void* userp) {
  auto* sink = static_cast<BodySink*>(userp);
  if (size == 0 || count == 0 || sink == nullptr || sink->target == nullptr) return 0;
  const size_t n = size * count;
  if (!sink->admit(n)) return 0;
  static_cast<std::vector<char>*>(sink->target)
      ->insert(static_cast<std::vector<char>*>(sink->target)->end(), data, data + n);
  return n;
}

size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t parseResponseHeader(char* data, size_t size, size_t count, void* userp) {
  const size_t n = size * count;
  auto* response = static_cast<HttpResponse*>(userp);
  if (response == nullptr) return n;
  const std::string line(data, n);
  const size_t colon = line.find(':');
  if (colon == std::string::npos) {
    const std::string name = trim(line);
    // A status line such as "HTTP/1.1 200 OK" has no colon, so the whole line becomes a key; the
    // blank line that ends the headers trims to nothing and is skipped.
    if (!name.empty()) response->headers[name] = "present";
  } else {
    response->headers[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
  }
  return n;
}

// For 100000 bytes and a 65536 byte buffer this returns 65536, then 34464, then 0 if asked again,
// which libcurl takes as the end of the upload. The n > 0 check keeps memcpy away from a null
// pointer when the body is empty.
size_t readFromMemory(char* buffer, size_t size, size_t count, void* userp) {
  auto* upload = static_cast<UploadObject*>(userp);
  const size_t n = std::min(upload->length, size * count);
  if (n > 0) std::memcpy(buffer, upload->data, n);
  upload->data += n;
  upload->length -= n;
  return n;
}

// Not used by the engine's callers; kept for streaming uploads from a file.
[[maybe_unused]] size_t readFromStream(char* buffer, size_t size, size_t count, void* userp) {
  FILE* file = static_cast<FILE*>(userp);
  if (file == nullptr) return 0;
  return std::fread(buffer, 1, size * count, file);
}

// libcurl keeps only the address of the sink, so the caller's sink must stay alive until
// performRequest returns. Call this after curl_easy_reset, which would wipe these options.
void installSink(CURL* session, BodySink& sink, void* target, int64_t limit,
                 size_t (*writer)(char*, size_t, size_t, void*)) {
  sink.target = target;
  sink.limit = limit > 0 ? static_cast<uint64_t>(limit) : 0;
  curl_easy_setopt(session, CURLOPT_WRITEFUNCTION, writer);
  curl_easy_setopt(session, CURLOPT_WRITEDATA, &sink);
  // Refuses an announced length above the cap before any byte arrives.
  curl_easy_setopt(session, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
}

int32_t responseCode(CURL* session) {
  // curl_easy_getinfo writes a long for this item, so the variable must be one. It stays 0 when no
  // answer arrived.
  long code = 0;
  curl_easy_getinfo(session, CURLINFO_RESPONSE_CODE, &code);
  return static_cast<int32_t>(code);
}

}  // namespace

// Read at each secure request, so a change also reaches clients that already exist.
std::string CHTTPClient::caBundlePath;

CurlGlobal::CurlGlobal() {
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    throw std::runtime_error("Error initializing libCURL");
  }
}

CurlGlobal::~CurlGlobal() { curl_global_cleanup(); }

CurlGlobal& CurlGlobal::instance() {
  static CurlGlobal global;
  return global;
}

int FormData::addFile(const std::string& name, const std::string& filePath) {
  return curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_FILE,
                      filePath.c_str(), CURLFORM_END);
}

// The explicit length lets the content hold zero bytes. It is cast to long because curl_formadd is
// variadic and reads that type without conversion.
int FormData::addContent(const std::string& name, const std::string& content) {
  return curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_COPYCONTENTS,
                      content.c_str(), CURLFORM_CONTENTSLENGTH, static_cast<long>(content.size()),
                      CURLFORM_END);
}

void FormData::clear() {
  if (first != nullptr) curl_formfree(first);
  first = nullptr;
  last = nullptr;
}

// Taking the global instance here initialises libcurl before a session can open. A client with
// static lifetime is also destroyed before libcurl's clean-up, since the instance finished its
// construction first.
CHTTPClient::CHTTPClient(LogFnCallback logger)
    : m_logger(std::move(logger)), m_global(CurlGlobal::instance()) {}

CHTTPClient::~CHTTPClient() {
  if (m_session != nullptr) {
    logIfEnabled(kMsgFreedBeforeCleanup);
    // A virtual call in a destructor runs this class's own version, so a subclass override of
    // CleanupSession is not reached from here.
    CleanupSession();
  }
}

// Ignores the LOG_ERRORS setting. The callback must not be empty, as std::function would then
// throw std::bad_function_call.
void CHTTPClient::log(const std::string& message) const { m_logger(message); }

void CHTTPClient::logIfEnabled(const std::string& message) const {
  if (m_settings & LOG_ERRORS) log(message);
}

bool CHTTPClient::hasSession() {
  if (m_session != nullptr) return true;
  logIfEnabled(kMsgNotInit);
  return false;
}

// A call on an open session changes neither mode nor settings. The secure argument is only a
// starting value: checkUrlScheme replaces it when an address names its scheme.
bool CHTTPClient::InitSession(bool secure, SettingsFlags settings) {
  if (m_session != nullptr) {
    logIfEnabled(kMsgAlreadyInit);
    return false;
  }
  m_session = curl_easy_init();
  m_secure = secure;
  m_settings = settings;
  return m_session != nullptr;
}

bool CHTTPClient::CleanupSession() {
  if (m_session == nullptr) {
    logIfEnabled(kMsgNotInit);
    return false;
  }
  curl_easy_cleanup(m_session);
  m_session = nullptr;
  // Frees headers that were queued by prepareRequest but never sent; after a transfer
  // performRequest has already done so.
  if (m_headerList != nullptr) {
    curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
  }
  return true;
}

std::string CHTTPClient::formatText(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  // The measuring pass consumes its argument list, so it gets a copy. "%d" with 42 measures 2, is
  // written into 3 bytes to fit the terminator, and is cut back to "42". A formatting error gives
  // an empty text.
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), format, ap);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  return out;
}

void CHTTPClient::checkUrlScheme(const std::string& url) {
  const std::string upper = upperCopy(url);
  if (startsWith(upper, "HTTP://")) {
    m_secure = false;
    m_requestUrl = url;
  } else if (startsWith(upper, "HTTPS://")) {
    m_secure = true;
    m_requestUrl = url;
  } else {
    m_requestUrl = (m_secure ? "https://" : "http://") + url;
  }
}

// Expects a handle that the caller has reset and given its own options; the shared ones are set
// anew for each transfer because the reset wiped them. CURLE_OK means that the exchange completed,
// not that the HTTP status was good.
CURLcode CHTTPClient::performRequest() {
  if (m_session == nullptr) {
    logIfEnabled(kMsgNotInit);
    return CURLE_FAILED_INIT;
  }
  curl_easy_setopt(m_session, CURLOPT_URL, m_requestUrl.c_str());
  // libcurl copies option strings but keeps only a pointer to this list, so the list must live
  // until the transfer ends.
  if (m_headerList != nullptr) curl_easy_setopt(m_session, CURLOPT_HTTPHEADER, m_headerList);
  curl_easy_setopt(m_session, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(m_session, CURLOPT_AUTOREFERER, 1L);
  curl_easy_setopt(m_session, CURLOPT_FOLLOWLOCATION, 1L);
  // Addresses come from project files: only web schemes, a bounded redirect
  // chain and bounded waits.
  curl_easy_setopt(m_session, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  // Redirect targets have a list of their own; without it an http address could lead on to another
  // scheme such as ftp.
  curl_easy_setopt(m_session, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(m_session, CURLOPT_MAXREDIRS, static_cast<long>(m_maxRedirects));
  if (m_connectTimeout > 0) {
    curl_easy_setopt(m_session, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_connectTimeout));
  }
  if (m_timeout > 0) {
    curl_easy_setopt(m_session, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));
    // Keeps libcurl from using signals for its timeouts, which could disturb other threads of the
    // process.
    curl_easy_setopt(m_session, CURLOPT_NOSIGNAL, 1L);
  }
  if (!m_proxy.empty()) {
    curl_easy_setopt(m_session, CURLOPT_PROXY, m_proxy.c_str());
    curl_easy_setopt(m_session, CURLOPT_HTTPPROXYTUNNEL, 1L);
  }
  if (m_noSignal) curl_easy_setopt(m_session, CURLOPT_NOSIGNAL, 1L);
  if (m_progressSet) {
    // libcurl needs a plain function pointer. target() yields one only when the std::function
    // holds exactly this pointer type; a lambda gives null, and the transfer then runs without
    // progress reports.
    const CurlProgressFn* fn = m_progressCallback.target<CurlProgressFn>();
    if (fn != nullptr && *fn != nullptr) {
      curl_easy_setopt(m_session, CURLOPT_PROGRESSFUNCTION, *fn);
      // The function receives this state as its first argument and finds the owner in it; a
      // non-zero return makes libcurl abort the transfer.
      curl_easy_setopt(m_session, CURLOPT_PROGRESSDATA, &m_progressState);
      curl_easy_setopt(m_session, CURLOPT_NOPROGRESS, 0L);
    }
  }
  if (m_secure) {
    curl_easy_setopt(m_session, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // CHECK_PEER is bit 0x02: ALL_SETTINGS (0xFF) turns the certificate check on, LOG_ERRORS alone
    // (0x01) turns it off.
    curl_easy_setopt(m_session, CURLOPT_SSL_VERIFYPEER, (m_settings & CHECK_PEER) ? 1L : 0L);
    if (!caBundlePath.empty()) curl_easy_setopt(m_session, CURLOPT_CAINFO, caBundlePath.c_str());
    if (!m_certFile.empty()) curl_easy_setopt(m_session, CURLOPT_SSLCERT, m_certFile.c_str());
    if (!m_keyFile.empty()) curl_easy_setopt(m_session, CURLOPT_SSLKEY, m_keyFile.c_str());
    if (!m_keyPassword.empty()) {
      curl_easy_setopt(m_session, CURLOPT_KEYPASSWD, m_keyPassword.c_str());
    }
  }
  const CURLcode result = curl_easy_perform(m_session);
  // The handle still holds the freed list's address afterwards, so the next request has to begin
  // with curl_easy_reset.
  if (m_headerList != nullptr) {
    curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
  }
  return result;
}

// The early returns leave status untouched; after a transfer it is the HTTP status, or 0 if no
// answer came. A failed transfer may leave part of the body in the text.
bool CHTTPClient::fetchText(const std::string& url, std::string& text, int32_t& status) {
  if (url.empty()) {
    logIfEnabled(kMsgEmptyHost);
    return false;
  }
  if (!hasSession()) return false;
  curl_easy_reset(m_session);
  checkUrlScheme(url);
  curl_easy_setopt(m_session, CURLOPT_HTTPGET, 1L);
  BodySink sink;
  installSink(m_session, sink, &text, m_maxBodyBytes, &writeToString);
  const CURLcode result = performRequest();
  status = responseCode(m_session);
  if (result == CURLE_OK) return true;
  logIfEnabled(formatText(kMsgRequestFailed, addressForLog(m_requestUrl).c_str(),
                          static_cast<int>(result), curl_easy_strerror(result),
                          static_cast<long>(status)));
  return false;
}

// Writes "a.mp4" as "a.mp4.part" first. Both names lie in the same folder, so on POSIX the final
// rename replaces the target in one step and a reader does not meet a half-written file.
bool CHTTPClient::downloadToFile(const std::string& localPath, const std::string& url,
                                 int32_t& status) {
  if (url.empty() || localPath.empty()) return false;
  if (!hasSession()) return false;
  curl_easy_reset(m_session);
  checkUrlScheme(url);
  // Paths are UTF-8 on this system; a malformed one names no file we could find again.
  const std::string partPath = localPath + kPartSuffix;
  FILE* file = isValidUtf8(localPath) ? std::fopen(partPath.c_str(), "wb") : nullptr;
  if (file == nullptr) {
    logIfEnabled(formatText(kMsgOpenFailed, localPath.c_str()));
    return false;
  }
  curl_easy_setopt(m_session, CURLOPT_HTTPGET, 1L);
  BodySink sink;
  installSink(m_session, sink, file, m_maxBodyBytes, &writeToFile);
  CURLcode result = performRequest();
  // Buffered bytes may reach the file only at fclose, so a failed close turns success into a write
  // error. Closing also has to come before the rename, which publishes the file.
  if (std::fclose(file) != 0 && result == CURLE_OK) result = CURLE_WRITE_ERROR;
  status = responseCode(m_session);
  bool ok = true;
  // Only 200 passes, so 204 or 206 fails too. A completed 404 logs this message alone; a refused
  // connection has status 0 and, with LOG_ERRORS set, logs the next one as well.
  if (status != 200) {
    // Always reported: the caller relies on the status, and a wrong one is a failed download.
    log(formatText(kMsgRequestFailed, addressForLog(url).c_str(), static_cast<int>(result),
                   curl_easy_strerror(result), static_cast<long>(status)));
    ok = false;
  }
  if (result != CURLE_OK) {
    logIfEnabled(formatText(kMsgDownloadFailed, localPath.c_str(), addressForLog(url).c_str(),
                            static_cast<int>(result), curl_easy_strerror(result),
                            static_cast<long>(status)));
    ok = false;
  }
  if (ok && std::rename(partPath.c_str(), localPath.c_str()) != 0) {
    logIfEnabled(formatText(kMsgOpenFailed, localPath.c_str()));
    ok = false;
  }
  // Also reached after a failed rename, so the part file is removed in that case too.
  if (!ok) ::unlink(partPath.c_str());
  return ok;
}

bool CHTTPClient::downloadToBuffer(std::vector<char>& bytes, const std::string& url,
                                   int32_t& status) {
  if (url.empty()) return false;
  if (!hasSession()) return false;
  bytes.clear();
  curl_easy_reset(m_session);
  checkUrlScheme(url);
  curl_easy_setopt(m_session, CURLOPT_HTTPGET, 1L);
  BodySink sink;
  installSink(m_session, sink, &bytes, m_maxBodyBytes, &writeToBuffer);
  const CURLcode result = performRequest();
  status = responseCode(m_session);
  if (result != CURLE_OK) {
    logIfEnabled(formatText(kMsgDownloadFailed, "Download to a byte buffer",
                            addressForLog(url).c_str(), static_cast<int>(result),
                            curl_easy_strerror(result), static_cast<long>(status)));
    // Drops a partial body, so the caller cannot take truncated data for a result.
    bytes.clear();
    return false;
  }
  if (status != 200) {
    logIfEnabled(formatText(kMsgRequestFailed, addressForLog(url).c_str(), static_cast<int>(result),
                            curl_easy_strerror(result), static_cast<long>(status)));
    // An error page that arrived whole is dropped as well.
    bytes.clear();
    return false;
  }
  return true;
}

bool CHTTPClient::uploadForm(const std::string& url, const FormData& form, int32_t& status) {
  if (url.empty()) {
    logIfEnabled(kMsgEmptyHost);
    return false;
  }
  if (!hasSession()) return false;
  curl_easy_reset(m_session);
  checkUrlScheme(url);
  curl_easy_setopt(m_session, CURLOPT_POST, 1L);
  // A header without a value tells libcurl to leave it out. This removes the "Expect:
  // 100-continue" it may add to a POST, and with it the wait for an interim answer.
  m_headerList = curl_slist_append(m_headerList, "Expect:");
  if (form.first != nullptr) {
    curl_easy_setopt(m_session, CURLOPT_HTTPPOST, form.first);
  } else {
    // A POST without a body source would read standard input.
    curl_easy_setopt(m_session, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(m_session, CURLOPT_POSTFIELDSIZE, 0L);
  }
  // Without a write callback libcurl would print the answer on standard output.
  curl_easy_setopt(m_session, CURLOPT_WRITEFUNCTION, &discardBody);
  const CURLcode result = performRequest();
  status = responseCode(m_session);
  // A completed exchange counts as success even with status 500, so callers must look at status
  // themselves.
  if (result == CURLE_OK) return true;
  logIfEnabled(formatText(kMsgRequestFailed, addressForLog(m_requestUrl).c_str(),
                          static_cast<int>(result), curl_easy_strerror(result),
                          static_cast<long>(status)));
  return false;
}

// Readies the handle for the sink and the verb's options, which must follow the reset. Headers
// already in the response stay unless the server sends the same name, so a reused response mixes
// two answers.
bool CHTTPClient::prepareRequest(const std::string& url, const HeaderMap& headers,
                                 HttpResponse& response) {
  if (url.empty()) {
    logIfEnabled(kMsgEmptyHost);
    return false;
  }
  if (!hasSession()) return false;
  curl_easy_reset(m_session);
  checkUrlScheme(url);
  curl_easy_setopt(m_session, CURLOPT_HEADERFUNCTION, &parseResponseHeader);
  curl_easy_setopt(m_session, CURLOPT_HEADERDATA, &response);
  for (const auto& header : headers) {
    // An empty value gives "Name: ", which libcurl takes as a request to drop that header, not to
    // send it empty.
    const std::string line = header.first + ": " + header.second;
    m_headerList = curl_slist_append(m_headerList, line.c_str());
  }
  return true;
}

// A 404 returns true with code 404, while -1 marks a transfer that failed. Headers received before
// the failure stay in the response.
bool CHTTPClient::checkPerformResult(CURLcode result, HttpResponse& response) {
  if (result == CURLE_OK) {
    response.code = responseCode(m_session);
    return true;
  }
  response.body.clear();
  response.code = -1;
  logIfEnabled(formatText(kMsgRestFailed, addressForLog(m_requestUrl).c_str(),
                          static_cast<int>(result), curl_easy_strerror(result)));
  return false;
}

// The order matters: setMethod runs after installSink so that a verb can override its options, as
// restHead does with the size cap. The sink may live on the stack because performRequest blocks
// until the transfer is over.
bool CHTTPClient::runRest(const std::string& url, const HeaderMap& headers, HttpResponse& response,
                          const std::function<void()>& setMethod) {
  if (!prepareRequest(url, headers, response)) return false;
  BodySink sink;
  installSink(m_session, sink, &response, m_maxBodyBytes, &appendResponseBody);
  setMethod();
  return checkPerformResult(performRequest(), response);
}

bool CHTTPClient::restHead(const std::string& url, const HeaderMap& headers,
                           HttpResponse& response) {
  return runRest(url, headers, response, [this] {
    // A HEAD answer announces a length without sending it: no cap on the announcement.
    curl_easy_setopt(m_session, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
    // This replaces only the verb's text; NOBODY is what stops libcurl from waiting for a body
    // that a HEAD answer never carries.
    curl_easy_setopt(m_session, CURLOPT_CUSTOMREQUEST, "HEAD");
    curl_easy_setopt(m_session, CURLOPT_NOBODY, 1L);
  });
}

bool CHTTPClient::restGet(const std::string& url, const HeaderMap& headers,
                          HttpResponse& response) {
  return runRest(url, headers, response,
                 [this] { curl_easy_setopt(m_session, CURLOPT_HTTPGET, 1L); });
}

bool CHTTPClient::restDelete(const std::string& url, const HeaderMap& headers,
                             HttpResponse& response) {
  // Only the verb changes: the request is otherwise built like a GET without a body, and an answer
  // body is still collected.
  return runRest(url, headers, response,
                 [this] { curl_easy_setopt(m_session, CURLOPT_CUSTOMREQUEST, "DELETE"); });
}

bool CHTTPClient::restPost(const std::string& url, const HeaderMap& headers,
                           const std::string& body, HttpResponse& response) {
  return restPost(url, headers, body.data(), static_cast<uint32_t>(body.size()), response);
}

bool CHTTPClient::restPost(const std::string& url, const HeaderMap& headers, const char* body,
                           uint32_t length, HttpResponse& response) {
  // A null body is sent as an empty one, whatever length was passed.
  if (body == nullptr) length = 0;
  return runRest(url, headers, response, [this, body, length] {
    curl_easy_setopt(m_session, CURLOPT_POST, 1L);
    // libcurl does not copy this data, so the caller's body must stay valid until the call
    // returns. The explicit size below lets it contain zero bytes.
    curl_easy_setopt(m_session, CURLOPT_POSTFIELDS, body != nullptr ? body : "");
    curl_easy_setopt(m_session, CURLOPT_POSTFIELDSIZE, static_cast<long>(length));
  });
}

bool CHTTPClient::restPut(const std::string& url, const HeaderMap& headers, const std::string& body,
                          HttpResponse& response) {
  return putBody(url, headers, body.data(), body.size(), response);
}

bool CHTTPClient::restPut(const std::string& url, const HeaderMap& headers,
                          const std::vector<char>& body, HttpResponse& response) {
  return putBody(url, headers, body.data(), body.size(), response);
}

bool CHTTPClient::putBody(const std::string& url, const HeaderMap& headers, const char* data,
                          size_t length, HttpResponse& response) {
  // Read during the transfer, so it lives here rather than in the lambda.
  UploadObject upload;
  upload.data = data;
  upload.length = length;
  return runRest(url, headers, response, [this, &upload, length] {
    curl_easy_setopt(m_session, CURLOPT_PUT, 1L);
    curl_easy_setopt(m_session, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_session, CURLOPT_READFUNCTION, &readFromMemory);
    curl_easy_setopt(m_session, CURLOPT_READDATA, &upload);
    // Announces the body size up front, so libcurl need not fall back to an upload of unknown
    // length.
    curl_easy_setopt(m_session, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
  });
}

void CHTTPClient::setProxy(const std::string& proxy) {
  if (proxy.empty()) return;
  if (proxy.size() >= 4 && startsWith(upperCopy(proxy), "HTTP")) {
    m_proxy = proxy;
  } else {
    m_proxy = "http://" + proxy;
  }
}

// Records the session handle as it is now, so call this after InitSession; a session opened later
// does not update the state.
void CHTTPClient::setProgressCallback(void* owner, ProgressFnCallback callback) {
  m_progressState.owner = owner;
  m_progressState.session = m_session;
  m_progressState.lastRunTime = 0;
  m_progressCallback = std::move(callback);
  m_progressSet = true;
}
