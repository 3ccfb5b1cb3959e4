// The protocol connection to chromium: the child process started with
// --remote-debugging-pipe, commands written to its descriptor 3 and answers
// and events read from its descriptor 4, one NUL-ended JSON text each.
#pragma once

#include <json/json.h>
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/base.h"

namespace cefimpl {

class DevTools {
 public:
  // Callback: the command's result, or its error text (non-empty on failure).
  typedef std::function<void(const Json::Value& result, const std::string& error)> Callback;
  // EventHandler: one protocol event (method, params, session id or empty).
  typedef std::function<void(const std::string& method, const Json::Value& params, const std::string& session)>
      EventHandler;

  explicit DevTools(HANDLE wakeEvent);
  ~DevTools();

  // Launch: starts chromium with argv (argv[0] the program) in a process
  // group of its own; stderr goes to logPath (or nowhere when empty). False
  // with error when it cannot be started.
  bool Launch(const std::vector<std::string>& argv, const std::string& logPath, std::string* error);
  // SetEventHandler: who gets the events Pump hands out.
  void SetEventHandler(EventHandler handler) { events_ = std::move(handler); }
  // Send: writes a command; cb (may be empty) runs in Pump with the answer.
  void Send(const std::string& method, const Json::Value& params, const std::string& session, Callback cb = {});
  // Call: writes a command and waits up to timeoutMs for its answer; other
  // messages wait for the next Pump. False with error on failure or time-out.
  bool Call(const std::string& method, const Json::Value& params, const std::string& session, Json::Value* result,
            std::string* error, int timeoutMs = 10000);
  // TakeEvent: waits up to timeoutMs for an event of that method whose params
  // satisfy match, and takes it out of the queue.
  bool TakeEvent(const std::string& method, const std::function<bool(const Json::Value&)>& match,
                 Json::Value* params, int timeoutMs = 10000);
  // Pump: hands out what has arrived: answers to their callbacks, events to the handler.
  void Pump();
  // Connected: the pipe is open and chromium has not ended.
  bool Connected();
  // Close: asks chromium to end (Browser.close), waits up to waitMs, then
  // kills its process group; idempotent.
  void Close(int waitMs);

 private:
  void ReadLoop();
  bool WriteAll(const std::string& text);

  HANDLE wake_;
  pid_t pid_ = -1;
  int to_chrome_ = -1;
  int from_chrome_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Json::Value> inbox_;
  bool eof_ = false;
  std::mutex write_mu_;
  int next_id_ = 1;
  std::map<int, Callback> pending_;
  EventHandler events_;
};

// ToJson / FromJson: compact JSON text and strict parsing.
std::string ToJson(const Json::Value& v);
bool FromJson(const std::string& text, Json::Value* v);

}  // namespace cefimpl
