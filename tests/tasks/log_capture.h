// Collects the engine's log lines in a test (a glog sink), with the engine
// log set up once per test binary at the detail level.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

#include "helper/tyx_logger.h"

class LogCapture : public google::LogSink {
 public:
  LogCapture() {
    static bool ready = [] {
      initLogger(1, nullptr);
      return true;
    }();
    (void)ready;
    google::AddLogSink(this);
  }
  ~LogCapture() override { google::RemoveLogSink(this); }
  using google::LogSink::send;

  void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
            const char* message, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(message, length);
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  // Lines that contain `part`.
  std::vector<std::string> matching(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
