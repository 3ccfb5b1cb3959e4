/*
 * Carries a crash from the process that failed to a report service in two stages.
 * savePendingReport writes the crash texts to a small file beside the dump; later the pending
 * files are found, read back and sent one by one. For each, CrashReporter asks the service for a
 * dump id with a signed URL and, if the answer's digest matches, posts the dump as a multipart
 * form. The background variant does this in a detached process, so the engine does not wait for
 * the network.
 */
#include "exception/crash_report.h"

#include <dirent.h>
#include <fcntl.h>
#include <json/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "exception/exception_handler.h"
#include "http/http_client.h"
#include "utils/md5.h"
#include "utils/string_utils.h"

namespace {

constexpr char kBoundary[] = "---------------------------7d9114302a0cb6";
// Limits the whole form, dump included; a dump that does not fit is left out of it.
constexpr uint32_t kUploadBufferSize = 1048576;
// Length of the closing line: two dashes, the 41 characters of the boundary, two dashes and CR LF
// make 47. It must change with kBoundary.
constexpr uint32_t kClosingLineSize = 47;
constexpr size_t kPartLimit = 2083;
constexpr char kReportSuffix[] = ".report";

// The crash texts a pending report carries: where each comes from in the
// crash state and where it goes when read back.
struct FactKey {
  const char* key;
  const CrashText* source;
  std::string CrashFacts::*field;
};

// Both the writer and the reader go through this table, so a text added here is saved and loaded
// without further code.
const FactKey kFactKeys[] = {
    {"version", &ExceptionHandler::m_szVersion, &CrashFacts::version},
    {"more_crash_name", &ExceptionHandler::m_szCrashModuleName, &CrashFacts::moduleName},
    {"more_crash_version", &ExceptionHandler::m_szCrashModuleVersion, &CrashFacts::moduleVersion},
    {"more_crash_offset", &ExceptionHandler::m_szCrashOffset, &CrashFacts::offset},
    {"mid", &ExceptionHandler::m_szMid, &CrashFacts::mid},
    {"system_version", &ExceptionHandler::m_szSystemVersion, &CrashFacts::systemVersion},
};

// One "key=value\n" line; line breaks inside the value become spaces.
using ReportText = tyxcrash::FixedText<8 * 4096>;

// Replacing line breaks keeps each value on one line; otherwise the rest of a value could be read
// back as another key.
void appendFactLine(ReportText& out, const char* key, const char* value) {
  out.append(key);
  out.append('=');
  for (const char* p = value; *p; ++p) out.append(*p == '\n' || *p == '\r' ? ' ' : *p);
  out.append('\n');
}

// Keeps letters, digits and - . _ ~ and writes every other byte as % and two hex digits, so a
// space becomes %20. The unsigned type keeps bytes above 127 from giving a negative table index.
std::string percentEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// Uses fwrite and not a format function, so percent signs in the text print as they are.
void printLine(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Unset variables leave the defaults of the record. Trailing slashes are removed because the
// request paths begin with one. An empty base URL switches sending off.
CrashReportService crashReportServiceFromEnvironment() {
  CrashReportService service;
  if (const char* url = std::getenv("TYX_CRASH_REPORT_URL")) service.baseUrl = url;
  if (const char* secret = std::getenv("TYX_CRASH_REPORT_SECRET")) service.verifyText = secret;
  while (!service.baseUrl.empty() && service.baseUrl.back() == '/') service.baseUrl.pop_back();
  return service;
}

// Uses static buffers and direct system calls in place of heap strings and streams, which may be
// unusable once the process has crashed. The buffers are shared between calls, so only one thread
// may run it at a time. Without a dump file there is nothing to report and it returns false.
bool savePendingReport() {
  static CrashText path;
  static ReportText body;
  if (ExceptionHandler::m_szDumpFile.empty()) return false;
  body.clear();
  for (const FactKey& k : kFactKeys) appendFactLine(body, k.key, k.source->c_str());

  // Written under a temporary name, so that a reader never sees half a report.
  path.assign(ExceptionHandler::m_szDumpFile.c_str());
  path.append(kReportSuffix);
  static CrashText partial;
  partial.assign(path.c_str());
  partial.append(".part");
  int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = tyxcrash::safeWriteAll(fd, body.c_str(), body.size());
  close(fd);
  // The rename puts the complete file in place in one step and replaces an earlier report of the
  // same name. On failure the partial file is removed.
  if (!ok || rename(partial.c_str(), path.c_str()) != 0) {
    unlink(partial.c_str());
    return false;
  }
  return true;
}

bool loadPendingReport(const std::string& reportPath, CrashFacts& facts) {
  // The dump is the file the report is named after, never a path read from it.
  if (!endsWith(reportPath, kReportSuffix)) return false;
  std::ifstream in(reportPath, std::ios::binary);
  if (!in) return false;
  facts = CrashFacts();
  // The suffix without its terminating zero is 7 characters, so "a.dmp.report" gives "a.dmp".
  facts.dumpFile = reportPath.substr(0, reportPath.size() - (sizeof(kReportSuffix) - 1));
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first equals sign, so the value may contain more of them: "mid=a=b" gives
    // "a=b". Lines without one and unknown keys are skipped.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    for (const FactKey& k : kFactKeys)
      if (key == k.key) facts.*(k.field) = line.substr(eq + 1);
  }
  return !facts.dumpFile.empty();
}

CrashReporter::CrashReporter(CrashReportService service, CrashFacts facts)
    : service_(std::move(service)), facts_(std::move(facts)) {}

// Matters when reportCrash() is left by an exception; after a normal run the pointer is already
// null.
CrashReporter::~CrashReporter() { std::free(crashUploadBuffer); }

void CrashReporter::reportCrash() {
  if (!client_) {
    client_ = std::make_unique<CHTTPClient>(printHttpLog);
    client_->InitSession(false, CHTTPClient::ALL_SETTINGS);
  }
  buildReportUrl();
  // The upload needs the id from the first request, so a refused or unreadable answer ends the
  // report here.
  if (requestDumpId()) uploadDump();
  if (crashUploadBuffer) {
    std::free(crashUploadBuffer);
    crashUploadBuffer = nullptr;
  }
}

// The digest covers the plain values, joined in a fixed order with the verify text at the end,
// while the URL carries them percent-encoded. A change to a value, its order or the removal of
// spaces must be made for both, or the digest no longer matches the parameters. The verify text
// itself is not sent.
void CrashReporter::buildReportUrl() {
  setCrashProcessType(engineProcessType());
  const std::string processType = crashProcessType().c_str();
  const std::string stackMd5 = md5Hex(facts_.moduleVersion + facts_.offset);
  const std::string systemVersion = replaceAll(facts_.systemVersion, " ", "");
  const std::string cverify =
      md5Hex(processType + facts_.version + facts_.moduleName + facts_.moduleVersion +
             facts_.offset + facts_.mid + stackMd5 + systemVersion + service_.verifyText);
  m_szReportURL =
      service_.baseUrl + "/interface/crashinfo/?" + "process_type=" + percentEncode(processType) +
      "&version=" + percentEncode(facts_.version) +
      "&more_crash_name=" + percentEncode(facts_.moduleName) +
      "&more_crash_version=" + percentEncode(facts_.moduleVersion) +
      "&more_crash_offset=" + percentEncode(facts_.offset) + "&mid=" + percentEncode(facts_.mid) +
      "&stack_md5=" + stackMd5 + "&system_version=" + percentEncode(systemVersion) + "&src=31" +
      "&cverify=" + cverify;
}

bool CrashReporter::requestDumpId() {
  std::string text;
  int32_t status = 0;
  client_->fetchText(m_szReportURL, text, status);
  // The answer carries the service's digest: only the status is printed.
  printLine("rqa http StatusCode=" + std::to_string(status));
  if (status < 200 || status > 299 || text.empty()) return false;

  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  // The types are checked first because JsonCpp raises an error when members are looked up in
  // something other than an object, and asString would turn numbers into text.
  if (!root.isObject() || !root.isMember("dumpid") || !root["dumpid"].isString() ||
      !root.isMember("sverify") || !root["sverify"].isString())
    return false;
  m_szDumpId = root["dumpid"].asString();
  // The id counts only if the service's digest over id and verify text equals the one computed
  // here; otherwise it is cleared.
  if (md5Hex(m_szDumpId + service_.verifyText) == root["sverify"].asString()) return true;
  m_szDumpId.clear();
  return false;
}

// The outcome of the post is only printed and does not reach the caller. The buffer stays in the
// member until reportCrash() frees it.
void CrashReporter::uploadDump() {
  uint32_t length = 0;
  crashUploadBuffer = buildUploadBody(length);
  if (!crashUploadBuffer) return;
  HeaderMap headers;
  headers["Content-Type"] = std::string("multipart/form-data; boundary=") + kBoundary;
  HttpResponse response;
  client_->restPost(service_.baseUrl + "/interface/dumpinfo/", headers,
                    reinterpret_cast<const char*>(crashUploadBuffer), length, response);
  printLine("rqa post dmp file response code=" + std::to_string(response.code) +
            " content=" + response.body);
}

// Builds the form in one zeroed block, sets length to the bytes used and hands the block to the
// caller, who releases it with free().
unsigned char* CrashReporter::buildUploadBody(uint32_t& length) {
  length = 0;
  auto* buffer = static_cast<unsigned char*>(std::calloc(kUploadBufferSize, 1));
  if (!buffer) return nullptr;
  // Holding back the closing line means it always fits, however full the parts make the buffer.
  const uint32_t usable = kUploadBufferSize - kClosingLineSize;
  uint32_t used = 0;
  auto append = [&](const std::string& name, const std::string& value, bool isFile) {
    // Goes in as the room left and comes back as the bytes written. After 300 bytes the room is
    // 1048576 - 47 - 300 = 1048229; a part that was left out returns 0 and the next one takes its
    // place.
    uint32_t capacity = usable - used;
    appendFormPart(buffer + used, capacity, name, value, isFile);
    used += capacity;
  };
  append("src", "31", false);
  append("id", m_szDumpId, false);
  append("file", facts_.dumpFile, true);
  append("cverify", md5FileHex(facts_.dumpFile, m_szDumpId + service_.verifyText), false);
  const std::string closing = std::string("--") + kBoundary + "--\r\n";
  std::memcpy(buffer + used, closing.data(), closing.size());
  length = used + static_cast<uint32_t>(closing.size());
  return buffer;
}

void CrashReporter::appendFormPart(unsigned char* dest, uint32_t& capacity, const std::string& name,
                                   const std::string& value, bool isFile) {
  const uint32_t room = capacity;
  // Set to 0 at once, so each early return reports that no part was added.
  capacity = 0;
  char part[kPartLimit + 1];
  if (!isFile) {
    int n = std::snprintf(part, sizeof(part),
                          "--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n",
                          kBoundary, name.c_str(), value.c_str());
    if (n < 0) return;
    // snprintf returns the length the full text would have had, which can exceed what it stored,
    // hence the limit before copying.
    size_t len = std::min(static_cast<size_t>(n), kPartLimit);
    if (len < room) {
      std::memcpy(dest, part, len);
      capacity = static_cast<uint32_t>(len);
    }
    return;
  }
  size_t slash = value.find_last_of('/');
  // Sends only the name after the last slash, not the folder.
  std::string fileName = slash == std::string::npos ? value : value.substr(slash + 1);
  int n = std::snprintf(part, sizeof(part),
                        "--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n",
                        kBoundary, name.c_str(), fileName.c_str());
  if (n < 0) return;
  size_t headerLen = std::min(static_cast<size_t>(n), kPartLimit);
  FILE* file = std::fopen(value.c_str(), "rb");
  if (!file) return;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::rewind(file);
  // The 2 is for the CR LF after the file data. A size that could not be found stays -1 and leaves
  // the part out.
  if (size >= 0 && headerLen + static_cast<uint64_t>(size) + 2 < room) {
    std::memcpy(dest, part, headerLen);
    // Reads the dump straight into the form, since binary data with zero bytes could not go
    // through the text formatting used for the header.
    size_t got = std::fread(dest + headerLen, 1, static_cast<size_t>(size), file);
    if (got == static_cast<size_t>(size)) {
      std::memcpy(dest + headerLen + got, "\r\n", 2);
      capacity = static_cast<uint32_t>(headerLen + got + 2);
    } else {
      std::memset(dest, 0, headerLen + got);  // a short read leaves the part out
    }
  }
  std::fclose(file);
}

void printHttpLog(const std::string& text) { printLine(text); }

// Collects the full list before the caller deletes anything, so the directory does not change
// while it is being read. Names ending in ".part" do not match. The order is that of the
// directory, and a folder that cannot be opened gives an empty list.
std::vector<std::string> pendingReports(const std::string& folder) {
  std::vector<std::string> reports;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.rfind("tyx_crash_", 0) == 0 && endsWith(name, std::string(".dmp") + kReportSuffix))
        reports.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  return reports;
}

// Returns how many reports ran to their end, whether or not the service accepted them; one that
// threw is not counted. Only the report file is deleted, the dump stays on disk.
int sendPendingCrashReports(const std::string& folder, const CrashReportService& service) {
  if (service.baseUrl.empty() || folder.empty()) return 0;
  int attempted = 0;
  for (const std::string& path : pendingReports(folder)) {
    CrashFacts facts;
    bool loaded = loadPendingReport(path, facts);
    // One attempt per crash: the report goes whatever the outcome.
    unlink(path.c_str());
    if (!loaded) continue;
    // Caught inside the loop, so that a failure with one crash does not keep the others from being
    // sent.
    try {
      CrashReporter reporter(service, facts);
      reporter.reportCrash();
      ++attempted;
    } catch (const std::exception& e) {
      printLine(std::string("rqa crash report failed: ") + e.what());
    }
  }
  return attempted;
}

// Does nothing, and starts no process, when there is no service or no pending report. fork()
// copies only the calling thread, so no other thread should hold a heap or stream lock at that
// moment.
void sendPendingCrashReportsInBackground(const std::string& folder,
                                         const CrashReportService& service) {
  if (service.baseUrl.empty() || folder.empty() || pendingReports(folder).empty()) return;
  // Text still in the stream buffers would be copied into the child and could be written a second
  // time when the child flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // The reporter runs detached from the engine: its own session, no
    // standard streams of the engine (the desktop reads those to their end).
    setsid();
    // The first child leaves at once and the second does the work, adopted by the system, so the
    // engine never has to collect it. If this fork fails, the child also exits and nothing is
    // sent. _exit skips the engine's exit handlers, which must not run in a copy.
    if (fork() != 0) _exit(0);
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
    }
    // A connection closed by the other end then gives a write error and does not kill the process.
    signal(SIGPIPE, SIG_IGN);
    sendPendingCrashReports(folder, service);
    _exit(0);
  }
  // Collects the first child, which exits right after its own fork, so this wait is short and
  // leaves no zombie.
  waitpid(child, nullptr, 0);
}
