/*
 * Maps the network sources of a project to local cache files and recognises clips with an alpha
 * channel by their names. A source passes from networkStreamToCached to cacheFileName, and a
 * cached file is used without touching the network. Only PNG sources are downloaded when absent,
 * through one HTTP client kept in the project and within the time its NetworkBudget has left. The
 * cache name encodes the source's ending, which isAlphaClip can decode again.
 */
#include "tyxProjectjson/network_cache.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "helper/tyx_logger.h"
#include "http/address_log.h"
#include "http/http_client.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/base64.h"
#include "utils/file_utils.h"
#include "utils/md5.h"
#include "utils/string_utils.h"

namespace {

constexpr const char* kModule = "TyxProjectJson";
constexpr const char* kFunction = "networkStreamToCached";
constexpr const char* kLocalFileUrl = "https://file/?";
// The HTTP client's own limits, shortened to what the load's budget leaves.
constexpr int32_t kTransferTimeoutSeconds = 300;
constexpr int32_t kConnectTimeoutSeconds = 10;
constexpr const char* kAlphaSuffix = ".webm.mp4";
// An address's "extension" may carry a whole query; only its start goes into the name.
constexpr size_t kMaxNameExtension = 16;

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The text must be longer than the suffix: a bare ".webm.mp4" does not count.
bool endsAfterStart(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An empty `name` gives the directory itself with its closing slash; an empty directory stays
// empty, so the name is then relative.
std::string cachePath(const std::string& cacheDir, const std::string& name) {
  std::string dir = toPosixSeparators(cacheDir);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

}  // namespace

// The text before encoding is bounded: 32 hex digits, a dot and at most 16 characters of extension
// make 49. The alpha suffix is kept whole, because isAlphaClip looks for it in the decoded name.
std::string cacheFileName(const std::string& source) {
  std::string plain = md5Hex(source);
  if (endsAfterStart(source, kAlphaSuffix)) {
    plain += kAlphaSuffix;
  } else {
    plain += "." + fileExtension(source).substr(0, kMaxNameExtension);
  }
  // '/' belongs to the standard alphabet but would make the name a sub-path; the
  // decoder takes '_' for the same value.
  std::string name = base64Encode(plain);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

std::string fileNameOf(const std::string& path) {
  // A backslash wins even when a slash follows it: "a\b/c.png" gives "b/c.png".
  size_t sep = path.rfind('\\');
  if (sep == std::string::npos) sep = path.rfind('/');
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

void httpClientLogSink(const std::string& message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  // The message is an argument and not the format, so percent signs in it are logged as they
  // stand.
  TYX_LOG(2, formatLog("http client log:%s", message.c_str()));
}

void NetworkBudget::start() {
  int64_t seconds = 300;
  if (const char* text = std::getenv("TYX_LOAD_NETWORK_BUDGET")) {
    const long long value = std::atoll(text);
    // A value outside 0 to 86400 keeps the 300 seconds.
    if (value >= 0 && value <= 86400) seconds = value;
  }
  // The steady clock keeps the deadline in place when the system time is changed.
  m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  m_started = true;
}

int32_t NetworkBudget::take(const std::string& address) {
  if (!m_started) start();
  // Nothing is deducted per fetch; the clock alone uses the budget up, including the time between
  // fetches. Whole seconds are cut down, so 12.7 s left gives 12 and 0.9 s counts as spent.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                        m_deadline - std::chrono::steady_clock::now())
                        .count();
  if (left < 1) {
    TYX_LOG(4, formatLog("network time budget of the load spent, not fetched: %s",
                         addressForLog(address).c_str()));
    return 0;
  }
  TYX_LOG(2, formatLog("fetching %s (%lld s of the load's network budget left)",
                       addressForLog(address).c_str(), static_cast<long long>(left)));
  return static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
}

std::string networkStreamToCached(TyxProjectJson& project, const std::string& source) {
  if (startsWith(source, kLocalFileUrl)) return source;
  if (!startsWith(source, "http://") && !startsWith(source, "https://")) return source;

  std::string cacheFile = cachePath(project.cacheDir, cacheFileName(source));
  // An alpha clip may be stored under its cache name with the suffix added in clear, so that name
  // is tried when the plain one is absent.
  if (endsAfterStart(source, kAlphaSuffix) && !pathExists(cacheFile)) cacheFile += kAlphaSuffix;
  TYX_LOG(3,
          formatModuleLog(kModule, kFunction, "Project source is network stream: %s cacheFile: %s",
                          addressForLog(source).c_str(), cacheFile.c_str()));
  if (pathExists(cacheFile)) return cacheFile;

  // Compares only the start, because the extension may carry a query: "PNG?x=1" still counts as a
  // PNG.
  if (!startsWith(toLowerCopy(fileExtension(source)), "png")) {
    TYX_LOG(4,
            formatModuleLog(kModule, kFunction, "Cache source not exists:%s", cacheFile.c_str()));
    return source;
  }
  TYX_LOG(3,
          formatModuleLog(kModule, kFunction, "Try download to cacheFile: %s", cacheFile.c_str()));

  // The directory and the client are made at the first download and then reused. If either fails,
  // the pointer stays null and the next PNG source tries again.
  if (!project.httpClient) {
    if (createDirectories(cachePath(project.cacheDir, "").c_str()) != 0) {
      TYX_LOG(4, formatModuleLog(kModule, kFunction, "Download cache dir not exist!"));
      return source;
    }
    try {
      project.httpClient.reset(new CHTTPClient(&httpClientLogSink));
    } catch (const std::exception& e) {
      TYX_LOG(4, formatModuleLog(kModule, kFunction, "%s", e.what()));
      return source;
    }
    project.httpClient->InitSession(false, CHTTPClient::ALL_SETTINGS);
  }

  // Asked only after the cache lookup, so files already cached are still used once the budget is
  // spent.
  const int32_t budget = project.networkBudget.take(source);
  if (budget == 0) return source;
  // With 120 s left the limits are 120 and 10; with 4 s left both are 4.
  project.httpClient->setTimeout(std::min<int32_t>(budget, kTransferTimeoutSeconds));
  project.httpClient->setConnectTimeout(std::min<int32_t>(budget, kConnectTimeoutSeconds));
  int32_t status = 0;
  if (project.httpClient->downloadToFile(cacheFile, source, status)) {
    TYX_LOG(2, formatModuleLog(kModule, kFunction, "Download cacheFile: %s finish:%ld",
                               cacheFile.c_str(), static_cast<long>(status)));
    return cacheFile;
  }
  TYX_LOG(4, formatModuleLog(kModule, kFunction, "Download cacheFile: %s failed:%ld",
                             cacheFile.c_str(), static_cast<long>(status)));
  TYX_LOG(4, formatModuleLog(kModule, kFunction, "Cache source not exists:%s", cacheFile.c_str()));
  return source;
}

// Needs path, originName and originUrl filled in beforehand. The plain names are tested first;
// only if none matches are their last components decoded from Base64, which finds the ending
// inside a name made by cacheFileName.
bool TyxProjectJson::isAlphaClip(const TyxClipItem& item) {
  const std::string suffix = "webm.mp4";
  bool alpha = endsAfterStart(item.path, suffix) || endsAfterStart(item.originName, suffix) ||
               endsAfterStart(item.originUrl, suffix);
  if (!alpha) {
    alpha = endsAfterStart(base64Decode(fileNameOf(item.path)), suffix) ||
            endsAfterStart(base64Decode(fileNameOf(item.originName)), suffix) ||
            endsAfterStart(base64Decode(fileNameOf(item.originUrl)), suffix);
  }
  if (alpha) TYX_LOG(2, formatLog("Clip left alpha:[%s]", item.path.c_str()));
  return alpha;
}
