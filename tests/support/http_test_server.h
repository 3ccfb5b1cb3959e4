// A small HTTP/1.1 server on 127.0.0.1 for the tests: one connection at a
// time, each request recorded and answered by the test's handler.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A request as handle() parses it from the socket. A header sent twice keeps its last value, and
// the body holds exactly as many bytes as Content-Length announced, none without that header.
struct TestRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names lowercased
  std::string body;
};

struct TestAnswer {
  int status = 200;
  std::string body;
};

// One thread accepts, reads, answers and closes each connection in turn. The handler runs on that
// thread, so state it shares with the test needs its own locking; requests_ is guarded by mutex_.
class HttpTestServer {
 public:
  using Handler = std::function<TestAnswer(const TestRequest&)>;

  explicit HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reports for baseUrl().
    addr.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(fd_, 8);
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() uses the listening socket and the members below thread_, all
    // ready by now.
    thread_ = std::thread([this] { serve(); });
  }

  ~HttpTestServer() {
    // An idle thread sees the flag within its 50 ms poll; a connection in progress is finished
    // first. The socket is closed only after the join, since the thread still polls it.
    stop_ = true;
    thread_.join();
    close(fd_);
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<TestRequest> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      handle(c);
      close(c);
    }
  }

  void handle(int c) {
    std::string in;
    char buf[65536];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    for (;;) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return;
      ssize_t n = read(c, buf, sizeof(buf));
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
      if (headerEnd == std::string::npos) {
        headerEnd = in.find("\r\n\r\n");
        if (headerEnd == std::string::npos) continue;
        std::string lower = in.substr(0, headerEnd);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t cl = lower.find("content-length:");
        // 15 is the length of "content-length:"; stoul skips the blank after it.
        if (cl != std::string::npos) contentLength = std::stoul(lower.substr(cl + 15));
      }
      // The 4 bytes are the blank line's "\r\n\r\n": with headerEnd 100 and a body of 20 the
      // request is complete at 124 bytes.
      if (in.size() >= headerEnd + 4 + contentLength) break;
    }
    TestRequest req;
    size_t lineEnd = in.find("\r\n");
    std::string line = in.substr(0, lineEnd);
    // "GET /a?b=1 HTTP/1.1" splits at its first and last blank into the method "GET" and the
    // target "/a?b=1".
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    req.method = line.substr(0, s1);
    req.target = line.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = lineEnd + 2;
    // The last header's line end lies at headerEnd itself, so pos then moves past it and the loop
    // stops.
    while (pos < headerEnd) {
      size_t e = in.find("\r\n", pos);
      std::string h = in.substr(pos, e - pos);
      size_t colon = h.find(':');
      std::string name = h.substr(0, colon);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      size_t v = colon + 1;
      while (v < h.size() && h[v] == ' ') ++v;
      req.headers[name] = h.substr(v);
      pos = e + 2;
    }
    req.body = in.substr(headerEnd + 4, contentLength);
    TestAnswer answer = handler_(req);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the answer is written, so a client that has its answer finds its request
      // in requests(). The handler ran without the lock and may call requests() itself.
      requests_.push_back(req);
    }
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) +
                      " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + answer.body;
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
      // write may take only part of the data, so the rest is sent in further rounds.
      ssize_t w = write(c, p, left);
      if (w <= 0) break;
      p += w;
      left -= static_cast<size_t>(w);
    }
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<TestRequest> requests_;
};
