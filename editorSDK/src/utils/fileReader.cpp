/*
 * Finds the size of a resource and reads it whole, trying the name as a local file first and as a
 * web address when stat fails. querySize stores the path that readContent later uses, so it has to
 * be called first. For a transfer, the header callback sizes a DownloadBuffer from the announced
 * length and the write callback fills it. Each call runs its own blocking transfer and keeps no
 * body between calls.
 */
#include "utils/fileReader.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "helper/tyx_logger.h"

namespace {

// Resource names come from project files: only web schemes, bounded waits.
constexpr const char* kAllowedProtocols = "http,https";
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 60;

// The handle keeps a pointer to `buffer`, which must therefore outlive the transfer. The caller
// releases the handle with curl_easy_cleanup.
CURL* newTransfer(const std::string& url, DownloadBuffer& buffer) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    TYX_LOG(4, "curl_easy_init() failed\n");
    return nullptr;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which matters in a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &FileReader::onHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FileReader::onBodyData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(FileReader::kMaxContentBytes));
  return curl;
}

// CURLE_OK alone is not enough: libcurl also reports it for a 404 page, whose body would otherwise
// pass as the resource.
bool completedWith200(CURL* curl, CURLcode result) {
  long code = 0;
  return result == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
         code == 200;
}

// Reads a local file as text mode would: CR LF pairs become LF.
std::string readLocalText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::string();
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only the CR of a CR LF pair is dropped: "a\r\nb" becomes "a\nb", while a lone CR stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

}  // namespace

FileReader::~FileReader() {
  if (m_downloading) TYX_LOG(4, "http download thread running.");
  // Destroying a std::thread that is still joinable would terminate the process.
  if (m_downloadThread.joinable()) m_downloadThread.join();
}

bool FileReader::querySize(const std::string& path, int64_t& outSize) {
  m_path = path;
  m_size = 0;
  outSize = 0;
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    m_size = static_cast<int64_t>(st.st_size);
    outSize = m_size;
    return true;
  }
  DownloadBuffer buffer;
  CURL* curl = newTransfer(path, buffer);
  if (curl == nullptr) return false;
  // This is a full GET: the body is downloaded too and dropped with the buffer, and readContent
  // fetches it again.
  const CURLcode result = curl_easy_perform(curl);
  const bool ok = completedWith200(curl, result);
  curl_easy_cleanup(curl);
  if (!ok) return false;
  m_size = buffer.length;
  outSize = m_size;
  return true;
}

std::string FileReader::readContent() {
  struct stat st;
  if (!m_path.empty() && ::stat(m_path.c_str(), &st) == 0) {
    // A directory or other special file gives an empty text, as does a file above 64 MiB; a file
    // of exactly that size is still read.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxContentBytes) return std::string();
    return readLocalText(m_path);
  }
  DownloadBuffer buffer;
  CURL* curl = newTransfer(m_path, buffer);
  if (curl == nullptr) return std::string();
  const CURLcode result = curl_easy_perform(curl);
  curl_off_t announced = -1;
  const bool ok =
      completedWith200(curl, result) &&
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK;
  curl_easy_cleanup(curl);
  // The length comes from libcurl while the buffer was sized by onHeaderLine, so the two are
  // compared before copying to keep the read inside the buffer.
  if (!ok || announced < 0 || !buffer.data || announced > buffer.length) return std::string();
  return std::string(buffer.data.get(), static_cast<size_t>(announced));
}

// libcurl calls this once per header line. Returning anything other than `n` makes it abort the
// transfer.
size_t FileReader::onHeaderLine(char* bytes, size_t size, size_t count, void* buffer) {
  const size_t n = size * count;
  auto* download = static_cast<DownloadBuffer*>(buffer);
  if (download == nullptr) return n;
  // The line is not terminated; scan a terminated copy.
  const std::string line(bytes, n);
  long long length = 0;
  if (std::sscanf(line.c_str(), "Content-Length: %lld", &length) == 1) {
    download->data.reset();
    // Never size a buffer by an announcement we have not checked.
    if (length < 0 || length > kMaxContentBytes) return 0;
    download->length = length;
    // The extra byte and the zero fill leave the data terminated. A length of 0 still allocates
    // one byte, so an empty body has non-null data.
    download->data.reset(new char[static_cast<size_t>(length) + 1]());
  }
  return n;
}

size_t FileReader::onBodyData(char* bytes, size_t size, size_t count, void* buffer) {
  const size_t n = size * count;
  auto* download = static_cast<DownloadBuffer*>(buffer);
  if (download == nullptr) return n;
  if (!download->data) {
    // Nothing is kept without an announced length, but the transfer stays bounded.
    if (download->received + n > static_cast<uint64_t>(kMaxContentBytes)) return 0;
    download->received += n;
    return n;
  }
  // A chunk that would overrun the announced length ends the transfer: with 10 announced and 8
  // stored, 4 more bytes make 12 and are refused, while 2 fit exactly.
  if (download->received + n > static_cast<uint64_t>(download->length)) return 0;
  std::memcpy(download->data.get() + download->received, bytes, n);
  download->received += n;
  return n;
}
