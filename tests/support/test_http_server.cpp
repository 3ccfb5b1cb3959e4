#include "test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

bool sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string reasonOf(int code) {
  switch (code) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

std::string head(int code, const std::string& extra) {
  return "HTTP/1.1 " + std::to_string(code) + " " + reasonOf(code) + "\r\n" + extra +
         "Connection: close\r\n\r\n";
}

std::string simple(int code, const std::string& body, bool isHead,
                   const std::string& extra = std::string()) {
  std::string out = head(code, extra + "Content-Length: " + std::to_string(body.size()) + "\r\n");
  if (!isHead) out += body;
  return out;
}

bool readRequest(int fd, TestHttpRequest& request) {
  std::string data;
  char buf[4096];
  size_t headerEnd;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > 65536) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    // Not HTTP (a TLS hello, say): hang up at once.
    if (!std::isupper(static_cast<unsigned char>(data[0]))) return false;
  }
  const std::string headText = data.substr(0, headerEnd);
  std::string rest = data.substr(headerEnd + 4);
  size_t lineEnd = headText.find("\r\n");
  const std::string requestLine = headText.substr(0, lineEnd);
  const size_t sp1 = requestLine.find(' ');
  const size_t sp2 = requestLine.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  request.method = requestLine.substr(0, sp1);
  request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  while (lineEnd != std::string::npos) {
    const size_t next = headText.find("\r\n", lineEnd + 2);
    const std::string line = headText.substr(lineEnd + 2, next - lineEnd - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      request.headers[lower(line.substr(0, colon))] = line.substr(v);
    }
    lineEnd = next;
  }
  if (request.headers.count("expect")) sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  const auto length = request.headers.find("content-length");
  const size_t want =
      length == request.headers.end() ? 0 : std::strtoul(length->second.c_str(), nullptr, 10);
  while (rest.size() < want) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    rest.append(buf, static_cast<size_t>(n));
  }
  request.body = rest.substr(0, want);
  return true;
}

// The number after `prefix` in `path`, or -1.
long numberAfter(const std::string& path, const std::string& prefix) {
  if (path.compare(0, prefix.size(), prefix) != 0) return -1;
  return std::strtol(path.c_str() + prefix.size(), nullptr, 10);
}

std::string chunkedBody(long n) {
  std::string out;
  for (long left = n; left > 0;) {
    const long part = left > 1000 ? 1000 : left;
    char size[32];
    std::snprintf(size, sizeof size, "%lx\r\n", part);
    out += size + std::string(static_cast<size_t>(part), 'z') + "\r\n";
    left -= part;
  }
  return out + "0\r\n\r\n";
}

}  // namespace

TestHttpServer::TestHttpServer() {
  m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (m_listenFd < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listenFd, 64) != 0) {
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_acceptThread = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  m_stop = true;
  m_acceptThread.join();
  ::close(m_listenFd);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    workers.swap(m_workers);
  }
  for (std::thread& t : workers) t.join();
}

std::string TestHttpServer::url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

void TestHttpServer::setFile(const std::string& name, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_files[name] = body;
}

std::vector<TestHttpRequest> TestHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

std::string TestHttpServer::fileBody(const std::string& name, bool& found) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_files.find(name);
  found = it != m_files.end();
  return found ? it->second : std::string();
}

void TestHttpServer::acceptLoop() {
  while (!m_stop) {
    pollfd p{m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(m_listenFd, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workers.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void TestHttpServer::serve(int fd) {
  TestHttpRequest request;
  if (!readRequest(fd, request)) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
  }
  const bool isHead = request.method == "HEAD";
  const std::string path = request.target.substr(0, request.target.find('?'));
  const std::string query = request.target.find('?') == std::string::npos
                                ? ""
                                : request.target.substr(request.target.find('?') + 1);
  long n;
  if ((n = numberAfter(path, "/status/")) >= 0) {
    sendAll(fd, simple(static_cast<int>(n), "status " + std::to_string(n), isHead));
  } else if ((n = numberAfter(path, "/redirect/")) >= 0) {
    if (n == 0) {
      sendAll(fd, simple(200, "landed", isHead));
    } else {
      sendAll(fd, simple(302, "", isHead, "Location: /redirect/" + std::to_string(n - 1) + "\r\n"));
    }
  } else if (path == "/redirect-to") {
    sendAll(fd, simple(302, "", isHead, "Location: " + query + "\r\n"));
  } else if ((n = numberAfter(path, "/slow/")) >= 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(n);
    while (!m_stop && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sendAll(fd, simple(200, "slow", isHead));
  } else if ((n = numberAfter(path, "/bytes/")) >= 0) {
    sendAll(fd, simple(200, std::string(static_cast<size_t>(n), 'x'), isHead));
  } else if (path.compare(0, 10, "/announce/") == 0) {
    // Announces one length and sends another, chunked, so the body can overrun it.
    const std::string announced = path.substr(10, path.find('/', 10) - 10);
    const size_t slash = path.find('/', 10);
    const long sent =
        slash == std::string::npos ? 0 : std::strtol(path.c_str() + slash + 1, nullptr, 10);
    std::string out =
        head(200, "Content-Length: " + announced + "\r\nTransfer-Encoding: chunked\r\n");
    if (!isHead) out += chunkedBody(sent);
    sendAll(fd, out);
  } else if ((n = numberAfter(path, "/chunked/")) >= 0) {
    std::string out = head(200, "Transfer-Encoding: chunked\r\n");
    if (!isHead) out += chunkedBody(n);
    sendAll(fd, out);
  } else if (path == "/echo") {
    std::string body = request.method + "\n";
    for (const auto& h : request.headers) body += h.first + ": " + h.second + "\n";
    body += "\n" + request.body;
    sendAll(fd, simple(200, body, isHead));
  } else if (path.compare(0, 7, "/files/") == 0) {
    bool found = false;
    const std::string body = fileBody(path.substr(7), found);
    sendAll(fd, found ? simple(200, body, isHead) : simple(404, "no such file", isHead));
  } else {
    sendAll(fd, simple(404, "unknown route", isHead));
  }
  ::shutdown(fd, SHUT_WR);
}
