// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed routes, one thread per
// connection, every answer closes its connection.
//
// Routes: /status/<code>, /redirect/<n> (n hops, then "landed"), /redirect-to?<url>,
// /slow/<ms>, /bytes/<n>, /announce/<length>/<sent>, /chunked/<n>, /echo,
// /files/<name> (content given by setFile). HEAD answers carry no body.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestHttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class TestHttpServer {
 public:
  // Binds a free port on 127.0.0.1 and starts serving.
  TestHttpServer();
  // Stops serving and waits for every connection thread.
  ~TestHttpServer();

  int port() const { return m_port; }
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string url(const std::string& target) const;
  // Serves `body` under /files/<name>.
  void setFile(const std::string& name, const std::string& body);
  // Every request received so far, in order.
  std::vector<TestHttpRequest> requests() const;

 private:
  void acceptLoop();
  void serve(int fd);
  std::string fileBody(const std::string& name, bool& found) const;

  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptThread;
  mutable std::mutex m_mutex;
  std::vector<std::thread> m_workers;
  std::vector<TestHttpRequest> m_requests;
  std::map<std::string, std::string> m_files;
};
