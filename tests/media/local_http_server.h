// The media tests' HTTP server on 127.0.0.1 (cpp-httplib) with fixed routes:
//   GET /file/<n>            n bytes of a fixed pattern, with Content-Length
//   GET /drip/<n>/<chunk>/<ms>  n bytes in chunks, a pause of ms before each
//   GET /status/<code>       that status, body "status <code>"
//   GET /empty               200 with an empty body
//   POST /echo               the request body back
// Every request is recorded (method, path, headers, body).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

struct RecordedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;
  std::string body;
};

class LocalHttpServer {
 public:
  // Binds a free port and serves on a thread of its own.
  LocalHttpServer();
  // Stops serving (dripping answers end early) and joins the thread.
  ~LocalHttpServer();

  std::string Url(const std::string& path) const;
  std::vector<RecordedRequest> Requests() const;
  // Pattern: the byte at offset i of every /file and /drip body.
  static char Pattern(size_t i) { return static_cast<char>('a' + i % 23); }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};
