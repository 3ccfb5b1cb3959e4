// Usage statistics: events queued from any thread and sent one by one, in
// order, by one sender thread, each as its own form POST of gzip-compressed,
// base64-encoded JSON. Nothing comes back to the callers; a failed upload is
// dropped.
#pragma once

#include <json/json.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "thread_base.h"
#include "win32.h"

typedef std::vector<std::pair<std::string, std::string>> StatPairs;

// One queued event.
struct StatItem {
  CString eventName;
  CString value;
  StatPairs values;  // UTF-8 names and values
  int32_t type = 0;
  CString extra;  // a JSON object's text, may be empty

  // Send: builds the item's payload and uploads it (SendStatisticsPayload).
  void Send() const;
};

class CSendDataToCorvel : public thread_base {
 public:
  // GetInstance: the sender, made on the first call with its thread started (idle).
  static CSendDataToCorvel* GetInstance();

  // Each queues one item at the back and wakes the sender; null texts count as empty.
  void AddEvent(LPCWSTR eventName, const StatPairs& values);
  void AddCategoryEvent(LPCWSTR eventName, LPCWSTR value, const StatPairs& values);
  void AddPageCloseEvent(LPCWSTR value);
  // AppendItem: type and the extra JSON text; "app_start_c" starts the
  // clock that "app_exit_c" reads as its value.
  void AppendItem(LPCWSTR eventName, int32_t type, LPCWSTR extra);

  // The sender loop: sends the queued items in order until the queue is empty.
  void _thread_run() override;

  // QueuedCount: items waiting.
  size_t QueuedCount();

 private:
  CSendDataToCorvel();
  ~CSendDataToCorvel() override;
  void Queue(StatItem item);

  std::deque<StatItem> queue_;
  CRITICAL_SECTION queueLock_;
  int64_t startTime_ = 0;  // monotonic nanoseconds at "app_start_c"
};

// SendStatisticsPayload: adds "header" and "type" to root, compresses,
// encodes and posts it; true when it got as far as the transfer.
bool SendStatisticsPayload(Json::Value& root, const Json::Value& extra, int32_t type);

// GzipCompress: zlib deflate (level 6, gzip wrapper) of length bytes into
// output of *capacity bytes; 0 with the compressed length in *capacity, -1 on
// empty input, a zlib error or a full output at the stream's end, or the count
// of input bytes not consumed when the output filled up first.
int GzipCompress(const unsigned char* input, size_t length, unsigned char* output,
                 size_t* capacity);

namespace statistics {
// ServiceUrl / AppKey: the installation settings "StatisticsUrl" and
// "StatisticsKey" of the current user's "Software\Lumetra"; empty when not
// set (then nothing is uploaded).
CString ServiceUrl();
CString AppKey();
// BuildHeader: the "header" object of a payload (without "ext").
Json::Value BuildHeader();
}  // namespace statistics
