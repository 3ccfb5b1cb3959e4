/*
 * Collects usage events in a locked queue and uploads them from one thread. The adding methods
 * fill an item, push it and wake the thread; the loop copies an item out under the lock and sends
 * it with the lock released, so a slow upload does not block those who add events. Sending wraps
 * the event in JSON with a header about the machine and program, then compresses, encodes and
 * posts it. The service address and key are read again for each send, so a changed setting applies
 * from the next event.
 */
#include "SendDataToCorvel.h"

#include <zlib.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include "Cutils.h"
#include "CxLogger.h"
#include "EasyCurl.h"
#include "Md5.h"
#include "SystemInfo.h"
#include "TextConvert.h"
#include "utils/base64.h"

namespace {

// Used for elapsed time, because changes to the system clock do not affect it.
int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Wall-clock time in seconds since the Unix epoch, with the fraction kept.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

CString Text(LPCWSTR s) { return s ? CString(s) : CString(); }

std::string Utf8(const CString& s) { return UnicodeToUtf8(s.GetString()).GetString(); }

// Prefers a module already in the process and loads it only otherwise. The result is null when the
// library or the function is missing, so callers must test it.
template <typename F>
F SystemFunction(LPCWSTR library, const char* name) {
  HMODULE m = GetModuleHandleW(library);
  if (m == nullptr) m = LoadLibraryW(library);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

CString ReadSetting(LPCWSTR name) {
  WCHAR buffer[2048] = {};
  // One character is held back from the zeroed buffer, which leaves room for 2047 and keeps a
  // terminator at the end. A longer value makes the read fail and counts as not set.
  DWORD size = sizeof buffer - sizeof(WCHAR);
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Lumetra", name, RRF_RT_REG_SZ, nullptr, buffer,
                   &size) != ERROR_SUCCESS)
    return CString();
  return CString(buffer);
}

}  // namespace

namespace statistics {

CString ServiceUrl() { return ReadSetting(u"StatisticsUrl"); }
CString AppKey() { return ReadSetting(u"StatisticsKey"); }

Json::Value BuildHeader() {
  Json::Value h(Json::objectValue);
  h["os"] = "windows";
  // The screen size and the computer name come from the system libraries
  // when they offer them; otherwise 0 (as a failed metric reads) and an
  // empty name (a name that cannot be read).
  typedef int (*MetricsFunction)(int);
  typedef BOOL (*ComputerNameFunction)(LPWSTR, LPDWORD);
  auto metrics = SystemFunction<MetricsFunction>(u"user32.dll", "GetSystemMetrics");
  CStringA screen;
  screen.Format("%dx%d", metrics ? metrics(0) : 0, metrics ? metrics(1) : 0);  // SM_CX/CYSCREEN
  h["sc"] = screen.GetString();
  GetOSName();
  h["ov"] = Utf8(GetOSNameText());
  auto computerName = SystemFunction<ComputerNameFunction>(u"kernel32.dll", "GetComputerNameW");
  WCHAR name[500] = {};
  DWORD length = 500;
  h["name"] = computerName && computerName(name, &length) ? Utf8(CString(name)) : std::string();
  const CString machine = Cutils::GetMachineId();
  h["tag"] = Utf8(machine);
  const std::string machineUtf8 = Utf8(machine);
  // The digest is taken over the same UTF-8 bytes that "tag" carries.
  h["m2"] = GetMD5String(reinterpret_cast<const unsigned char*>(machineUtf8.data()),
                         static_cast<uint32_t>(machineUtf8.size()))
                .GetString();
  h["co"] = "CN";
  h["la"] = "zh";
  h["n"] = "Lumetra";
  // Milliseconds here, whereas an item's "time" is in seconds: 1.5 seconds is written as 1500.
  h["ct"] = NowSeconds() * 1000.0;
  h["ch"] = Utf8(Cutils::GetChannel());
  h["k"] = Utf8(AppKey());
  h["vn"] = Utf8(Cutils::GetAppVersion());
  return h;
}

}  // namespace statistics

int GzipCompress(const unsigned char* input, size_t length, unsigned char* output,
                 size_t* capacity) {
  if (input == nullptr || length == 0 || output == nullptr || capacity == nullptr) return -1;
  z_stream z{};
  // 31 is the largest window, 15 bits, plus 16, which selects the gzip wrapper instead of the zlib
  // one.
  if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  z.next_in = const_cast<unsigned char*>(input);
  // zlib counts in uInt, so both lengths must fit that type.
  z.avail_in = static_cast<uInt>(length);
  z.next_out = output;
  z.avail_out = static_cast<uInt>(*capacity);
  int result = -1;
  for (;;) {
    int r = deflate(&z, Z_FINISH);
    if (r == Z_STREAM_END) {
      *capacity = z.total_out;
      result = 0;
      break;
    }
    if (r != Z_OK && r != Z_BUF_ERROR) break;  // a zlib error
    // The output is full before the stream ended. With 40 input bytes unread the result is 40;
    // with all input read but the tail not written it is -1.
    if (z.avail_out == 0) {
      result = z.avail_in > 0 ? static_cast<int>(z.avail_in) : -1;
      break;
    }
  }
  deflateEnd(&z);
  return result;
}

bool SendStatisticsPayload(Json::Value& root, const Json::Value& extra, int32_t type) {
  Json::Value header = statistics::BuildHeader();
  // Anything but a JSON object, including the null value of an item without extra text, leaves
  // "ext" out.
  if (extra.isObject()) header["ext"] = extra;
  root["header"] = header;
  root["type"] = type;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string text = Json::writeString(writer, root) + "\n";

  // The output gets no more room than the text itself, so a payload that would not fit in its own
  // size is not sent.
  std::vector<unsigned char> packed(text.size());
  size_t packedSize = packed.size();
  if (GzipCompress(reinterpret_cast<const unsigned char*>(text.data()), text.size(), packed.data(),
                   &packedSize) != 0 ||
      packedSize == 0)
    return false;
  const std::string body = "p=jnvhh&content=" + base64Encode(packed.data(), packedSize);

  const CString url = statistics::ServiceUrl();
  if (url.IsEmpty()) return false;
  EasyCurl::CHttpRequest request;
  if (request.SetUrl(url) != S_OK) return false;
  // Limits the whole transfer to three seconds, which also bounds how long one item holds up those
  // queued behind it.
  EasyCurl::SetOpt(request.GetHandle(), CURLOPT_TIMEOUT_MS, 3000L);
  request.AppendHeader(u"Content-Type: application/x-www-form-urlencoded");
  if (!body.empty()) {
    EasyCurl::SetOpt(request.GetHandle(), CURLOPT_POST, 1L);
    request.GetEasyCurl()->SetPostBody(body.data(), body.size());
  }
  std::shared_ptr<EasyCurl::CHttpResponse> response;
  // The outcome is not examined, so true also covers a transfer that failed.
  request.Perform(response);
  return true;
}

void StatItem::Send() const {
  Json::Value item(Json::objectValue);
  item["key"] = Utf8(eventName);
  if (!value.IsEmpty()) item["value"] = Utf8(value);
  item["acc"] = 1;
  // Without pairs "seg" is an explicit null, not an empty object. When a name is repeated in the
  // pairs, the last value wins.
  if (values.empty()) {
    item["seg"] = Json::Value(Json::nullValue);
  } else {
    Json::Value seg(Json::objectValue);
    for (const auto& p : values) seg[p.first] = p.second;
    item["seg"] = seg;
  }
  item["time"] = NowSeconds();
  Json::Value root(Json::objectValue);
  root["event"] = Json::Value(Json::arrayValue);
  root["event"].append(item);

  Json::Value parsed;
  if (!extra.IsEmpty()) {
    const std::string text = Utf8(extra);
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string err;
    // Text that does not parse costs only the extra part; the event itself is still sent.
    if (!r->parse(text.data(), text.data() + text.size(), &parsed, &err)) parsed = Json::Value();
  }
  SendStatisticsPayload(root, parsed, type);
}

CSendDataToCorvel* CSendDataToCorvel::GetInstance() {
  // The initialiser runs once even when several threads ask together; the others wait until the
  // sender has been started.
  static CSendDataToCorvel* instance = [] {
    // The process's statics that a send reads are made first, so that they
    // are destroyed after the sender, whose destruction may wait for a send.
    statistics::BuildHeader();
    static CSendDataToCorvel sender;
    sender.Start();
    return &sender;
  }();
  return instance;
}

CSendDataToCorvel::CSendDataToCorvel() { InitializeCriticalSection(&queueLock_); }

CSendDataToCorvel::~CSendDataToCorvel() {
  Stop();  // waits at most the stop wait, without the queue lock
  EnterCriticalSection(&queueLock_);
  queue_.clear();
  LeaveCriticalSection(&queueLock_);
  DeleteCriticalSection(&queueLock_);
}

// The item must be in the queue before the wake-up, or the thread could look, find nothing and go
// idle.
void CSendDataToCorvel::Queue(StatItem item) {
  EnterCriticalSection(&queueLock_);
  queue_.push_back(std::move(item));
  LeaveCriticalSection(&queueLock_);
  RunNow();
}

void CSendDataToCorvel::AddEvent(LPCWSTR eventName, const StatPairs& values) {
  StatItem item;
  item.eventName = Text(eventName);
  item.values = values;
  Queue(std::move(item));
}

void CSendDataToCorvel::AddCategoryEvent(LPCWSTR eventName, LPCWSTR value,
                                         const StatPairs& values) {
  StatItem item;
  item.eventName = Text(eventName);
  item.value = Text(value);
  item.values = values;
  Queue(std::move(item));
}

void CSendDataToCorvel::AddPageCloseEvent(LPCWSTR value) {
  StatItem item;
  item.eventName = u"page_close_c";
  item.value = Text(value);
  Queue(std::move(item));
}

// Pushes the item itself instead of calling Queue, so that startTime_ is read or written under the
// same lock as the push.
void CSendDataToCorvel::AppendItem(LPCWSTR eventName, int32_t type, LPCWSTR extra) {
  StatItem item;
  item.eventName = Text(eventName);
  item.type = type;
  EnterCriticalSection(&queueLock_);
  if (item.eventName == u"app_start_c") {
    startTime_ = MonotonicNanoseconds();
    GetOSName();
    const std::string machine = Utf8(Cutils::GetMachineId());
    CXLOG(2, u"%s \n %S", GetOSNameText().GetString(),
          GetMD5String(reinterpret_cast<const unsigned char*>(machine.data()),
                       static_cast<uint32_t>(machine.size()))
              .GetString());
  } else if (item.eventName == u"app_exit_c") {
    // Whole seconds, rounded down: 12900000000 nanoseconds gives "12". The start event must come
    // first, because until then startTime_ is 0 and the value counts from the clock's own origin.
    item.value.Format(u"%lld",
                      static_cast<long long>((MonotonicNanoseconds() - startTime_) / 1000000000));
  }
  if (extra != nullptr && *extra) item.extra = extra;
  queue_.push_back(std::move(item));
  LeaveCriticalSection(&queueLock_);
  RunNow();
}

size_t CSendDataToCorvel::QueuedCount() {
  EnterCriticalSection(&queueLock_);
  size_t n = queue_.size();
  LeaveCriticalSection(&queueLock_);
  return n;
}

void CSendDataToCorvel::_thread_run() {
  for (;;) {
    // Tested before each item, so a stop lets the current send finish and leaves the rest unsent;
    // the destructor then discards them.
    if (GetState() == kStop) return;
    EnterCriticalSection(&queueLock_);
    if (queue_.empty()) {
      LeaveCriticalSection(&queueLock_);
      break;
    }
    StatItem item = queue_.front();
    queue_.pop_front();
    LeaveCriticalSection(&queueLock_);
    item.Send();
  }
  // Idle unless a stop came meanwhile; an item queued just now set the
  // state to run again before its notify, so it is not missed.
  EnterCriticalSection(&queueLock_);
  // The queue is tested again under the lock because an item may have been pushed after the loop
  // found it empty; in that case the state must not turn idle.
  if (queue_.empty() && GetState() != kStop) SetState(kIdle);
  LeaveCriticalSection(&queueLock_);
}
