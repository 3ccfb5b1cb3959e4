// Crash reports: the signal handler leaves the crash texts beside the dump
// ("<dump>.report"); a later, healthy run announces the crash to the
// crash-report service, obtains a dump id and uploads the dump under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CHTTPClient;

// Where reports go. Both default to empty; with no base address nothing is sent.
struct CrashReportService {
  std::string baseUrl;     // scheme and host, e.g. "https://crash.example"
  std::string verifyText;  // the secret shared with the service
};

// The service from the settings TYX_CRASH_REPORT_URL and TYX_CRASH_REPORT_SECRET.
CrashReportService crashReportServiceFromEnvironment();

// What a pending report holds.
struct CrashFacts {
  std::string dumpFile;
  std::string version;
  std::string moduleName;
  std::string moduleVersion;
  std::string offset;
  std::string mid;
  std::string systemVersion;
};

// Signal-safe: writes the crash texts into "<m_szDumpFile>.report". Returns
// false when the file could not be written.
bool savePendingReport();

// Reads a pending report file "<dump>.report"; the dump is the file it is
// named after. False when it cannot be read.
bool loadPendingReport(const std::string& reportPath, CrashFacts& facts);

// One report: the crash-info request, the digest check and the dump upload.
class CrashReporter {
 public:
  CrashReporter(CrashReportService service, CrashFacts facts);
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  // Builds the address, asks for a dump id and uploads the dump when the
  // answer passes the check; frees the upload body.
  void reportCrash();
  // Sets the crash-info request address (query values percent-encoded).
  void buildReportUrl();
  // Fetches the dump id; true when the answer's digest matches.
  bool requestDumpId();
  // Posts the multipart body to the upload address; the outcome is printed.
  void uploadDump();
  // The multipart body (owned by the reporter) and its length; null when
  // the buffer cannot be had.
  unsigned char* buildUploadBody(uint32_t& length);
  // Appends one part at `dest` if it fits below `capacity`; on return
  // `capacity` holds the bytes written (0 when left out).
  void appendFormPart(unsigned char* dest, uint32_t& capacity, const std::string& name,
                      const std::string& value, bool isFile);

  const std::string& reportUrl() const { return m_szReportURL; }
  const std::string& dumpId() const { return m_szDumpId; }

 private:
  CrashReportService service_;
  CrashFacts facts_;
  std::unique_ptr<CHTTPClient> client_;
  std::string m_szReportURL;
  std::string m_szDumpId;
  unsigned char* crashUploadBuffer = nullptr;
};

// The report client's log callback: the text and a newline on standard output.
void printHttpLog(const std::string& text);

// Sends every pending report in `folder` once and removes it; returns how
// many were attempted. Nothing happens without a base address.
int sendPendingCrashReports(const std::string& folder, const CrashReportService& service);

// The pending report files of `folder` (full paths).
std::vector<std::string> pendingReports(const std::string& folder);

// The same in a detached reporter process, so that start-up does not wait
// and the engine's exit does not cut a transfer short. Call it before the
// engine starts threads of its own.
void sendPendingCrashReportsInBackground(const std::string& folder,
                                         const CrashReportService& service);
