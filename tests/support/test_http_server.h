// HTTP servers of the tests' own on 127.0.0.1.
//
// TestHttpServer answers as a normal server does (cpp-httplib). Either fixed
// routes: /status/<code>, /redirect/<n> (n hops, then "landed"),
// /redirect-to?<url>, /slow/<ms>, /bytes/<n>, /chunked/<n>, /echo (method,
// headers and body back), /files/<name> (content given by setFile); or every
// request answered by a handler of the test's own. HEAD answers carry no body.
// Every answer closes its connection.
//
// RawHttpServer writes bytes of the test's own to each connection: for a
// peer that breaks the protocol (a length it does not keep, a body it never
// finishes), which a normal server cannot be made to send.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

struct TestHttpRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct TestHttpAnswer {
  int status = 200;
  std::string body;
  std::string type = "text/plain";  // Content-Type
};

class TestHttpServer {
 public:
  using Handler = std::function<TestHttpAnswer(const TestHttpRequest&)>;

  // Binds a free port on 127.0.0.1 and serves the fixed routes.
  TestHttpServer();
  // Binds a free port on 127.0.0.1 and answers every request with `handler`.
  explicit TestHttpServer(Handler handler);
  // Stops serving (slow answers end early) and waits for the server's threads.
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return m_port; }
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string url(const std::string& target = std::string()) const;
  // Serves `body` under /files/<name>.
  void setFile(const std::string& name, const std::string& body);
  // Every request received so far, in order; each is recorded before it is answered.
  std::vector<TestHttpRequest> requests() const;

 private:
  void answer(const httplib::Request& req, httplib::Response& res);
  void route(const TestHttpRequest& request, httplib::Response& res);

  Handler m_handler;
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<TestHttpRequest> m_requests;
  std::map<std::string, std::string> m_files;
};

class RawHttpServer {
 public:
  // After reading what a connection sends first, writes `answer` to it; then
  // closes it, or with `hold` keeps it open and silent until the server stops.
  explicit RawHttpServer(std::string answer, bool hold = false);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string url(const std::string& target = std::string()) const;

 private:
  void serve();

  std::string m_answer;
  bool m_hold;
  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
