/*
 * Serves HTTP to clients under test in two ways. TestHttpServer hands every routed request to
 * answer, which records it under the mutex and then passes it to the test's handler or, without
 * one, to the fixed routes. Its handlers run on the library's threads while the test calls setFile
 * and requests, hence the lock around the files and the record. RawHttpServer works on bare
 * sockets with one thread that takes connections in turn and sends the same bytes to each.
 */
#include "test_http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

// What cpp-httplib adds to a request's headers of its own.
bool IsLibraryHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Where a multipart content type is kept while the library reads the body.
const char kHiddenType[] = "X-Test-Multipart-Type";

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which a char above 127 may be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The number after `prefix` in `path`, or -1.
long NumberAfter(const std::string& path, const std::string& prefix) {
  // "/status/404" with prefix "/status/" gives 404. With no digits after the prefix strtol gives
  // 0, so "/slow/" counts as "/slow/0".
  if (path.compare(0, prefix.size(), prefix) != 0) return -1;
  return std::strtol(path.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace

// An empty handler is what makes answer fall back to the fixed routes.
TestHttpServer::TestHttpServer() : TestHttpServer(Handler()) {}

TestHttpServer::TestHttpServer(Handler handler)
    : m_handler(std::move(handler)), m_server(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *m_server;
  // Each request on a connection of its own, as the clients under test expect nothing else.
  s.set_keep_alive_max_count(1);
  // A client that sends no request (a TLS hello, say) is dropped soon.
  s.set_read_timeout(2, 0);
  // cpp-httplib takes a multipart body apart and keeps none of its bytes, but the
  // tests check the exact bytes a client sent: such a body is read as opaque and
  // its content type given back in the record.
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    auto type = req.headers.find("Content-Type");
    if (type != req.headers.end() && Lower(type->second).rfind("multipart/", 0) == 0) {
      auto& headers = const_cast<httplib::Headers&>(req.headers);  // the server's own, non-const
      // The copy has to come before the erase, which invalidates the iterator that type->second is
      // read through.
      headers.emplace(kHiddenType, type->second);
      headers.erase(type);
      headers.emplace("Content-Type", "application/octet-stream");
    }
    // Unhandled lets the request go on to the routes registered below.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const auto any = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
  // cpp-httplib sends HEAD requests to the Get handlers too, so HEAD needs no line of its own.
  s.Get(".*", any);
  s.Post(".*", any);
  s.Put(".*", any);
  s.Patch(".*", any);
  s.Delete(".*", any);
  s.Options(".*", any);
  // Binding happens before the thread starts, so the port is known and a failure can still be
  // thrown to the caller.
  m_port = s.bind_to_any_port("127.0.0.1");
  if (m_port <= 0) throw std::runtime_error("test HTTP server: no port on 127.0.0.1");
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
  // Set before the join, since a /slow/ answer in progress looks at this flag and would otherwise
  // hold the join for its full time.
  m_stop = true;
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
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

void TestHttpServer::answer(const httplib::Request& req, httplib::Response& res) {
  TestHttpRequest request;
  request.method = req.method;
  request.target = req.target;
  for (const auto& h : req.headers) {
    if (IsLibraryHeader(h.first)) continue;
    // A header sent more than once leaves a single entry here, as each later value overwrites the
    // one before.
    request.headers[Lower(h.first)] = h.second;
  }
  // Undoes the renaming of the pre-routing step, so that the record shows the multipart type the
  // client sent and not the opaque one.
  const auto hidden = request.headers.find(Lower(kHiddenType));
  if (hidden != request.headers.end()) {
    request.headers["content-type"] = hidden->second;
    request.headers.erase(hidden);
  }
  request.body = req.body;
  {
    // The lock ends with this block, so a handler may call requests() or setFile() without
    // deadlock. Handlers can run at the same time, and any state of their own needs its own guard.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
  }
  if (m_handler) {
    const TestHttpAnswer a = m_handler(request);
    res.status = a.status;
    res.set_content(a.body, a.type.c_str());
    return;
  }
  route(request, res);
}

void TestHttpServer::route(const TestHttpRequest& request, httplib::Response& res) {
  const size_t mark = request.target.find('?');
  // Without a "?" mark is npos, and substr then takes the whole target.
  const std::string path = request.target.substr(0, mark);
  const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
  long n;
  if ((n = NumberAfter(path, "/status/")) >= 0) {
    res.status = static_cast<int>(n);
    res.set_content("status " + std::to_string(n), "text/plain");
  } else if ((n = NumberAfter(path, "/redirect/")) >= 0) {
    if (n == 0) {
      res.set_content("landed", "text/plain");
    } else {
      res.status = 302;
      // "/redirect/2" leads to "/redirect/1", then to "/redirect/0", which answers "landed": two
      // hops.
      res.set_header("Location", "/redirect/" + std::to_string(n - 1));
    }
  } else if (path == "/redirect-to") {
    res.status = 302;
    // The query goes into Location as it came, without percent-decoding.
    res.set_header("Location", query);
  } else if ((n = NumberAfter(path, "/slow/")) >= 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(n);
    // Sleeping in steps of 10 ms lets the server's destructor cut the delay short.
    while (!m_stop && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("slow", "text/plain");
  } else if ((n = NumberAfter(path, "/bytes/")) == 0) {
    // Zero has its own branch; the next one reuses the n assigned in this condition, so the two
    // must stay together.
    res.set_content("", "application/octet-stream");
  } else if (n > 0) {
    // Written as asked for, so that a HEAD of a large size makes no body at all.
    res.set_content_provider(static_cast<size_t>(n), "application/octet-stream",
                             [](size_t, size_t length, httplib::DataSink& sink) {
                               // The library calls again with the length still owed until all is
                               // written: 100000 bytes go out as 65536 and then 34464.
                               const std::string part(std::min<size_t>(length, 65536), 'x');
                               return sink.write(part.data(), part.size());
                             });
  } else if ((n = NumberAfter(path, "/chunked/")) >= 0) {
    // Captured by value below, because the provider runs after route has returned.
    const size_t total = static_cast<size_t>(n);
    res.set_chunked_content_provider("application/octet-stream",
                                     [total](size_t offset, httplib::DataSink& sink) {
                                       if (offset >= total) {
                                         sink.done();
                                         return true;
                                       }
                                       // For "/chunked/2500" the pieces are 1000, 1000 and 500
                                       // bytes; the call at offset 2500 then ends the body.
                                       const std::string part(std::min<size_t>(1000, total - offset), 'z');
                                       return sink.write(part.data(), part.size());
                                     });
  } else if (path == "/echo") {
    std::string body = request.method + "\n";
    for (const auto& h : request.headers) body += h.first + ": " + h.second + "\n";
    body += "\n" + request.body;
    res.set_content(body, "text/plain");
  } else if (path.compare(0, 7, "/files/") == 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // 7 is the length of "/files/"; the rest, slashes included, is the key given to setFile.
    const auto it = m_files.find(path.substr(7));
    if (it == m_files.end()) {
      res.status = 404;
      res.set_content("no such file", "text/plain");
    } else {
      res.set_content(it->second, "application/octet-stream");
    }
  } else {
    res.status = 404;
    res.set_content("unknown route", "text/plain");
  }
}

RawHttpServer::RawHttpServer(std::string answer, bool hold)
    : m_answer(std::move(answer)), m_hold(hold) {
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) throw std::runtime_error("raw HTTP server: socket");
  // The port stays 0, so the kernel picks a free one, and getsockname below writes it back into
  // addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listenFd, 16) != 0 ||
      ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(m_listenFd);
    throw std::runtime_error("raw HTTP server: bind/listen");
  }
  m_port = ntohs(addr.sin_port);
  // Started last, as serve uses the listening socket.
  m_thread = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
  m_stop = true;
  // The socket is closed only after the join, since serve polls and accepts on it until it ends.
  if (m_thread.joinable()) m_thread.join();
  ::close(m_listenFd);
}

std::string RawHttpServer::url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

void RawHttpServer::serve() {
  std::vector<int> held;
  while (!m_stop) {
    pollfd p{m_listenFd, POLLIN, 0};
    // The 20 ms limit is how often m_stop is looked at while no client connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The request itself does not matter; what it first sends is read so that
    // closing does not reset the connection before the answer is read.
    char buf[4096];
    // A client that sends nothing holds up the loop for at most 2 s, then gets the answer anyway.
    pollfd q{fd, POLLIN, 0};
    if (::poll(&q, 1, 2000) > 0) (void)!::recv(fd, buf, sizeof buf, 0);
    for (size_t sent = 0; sent < m_answer.size();) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed peer into an error instead of a SIGPIPE that would end the test process.
      const ssize_t w = ::send(fd, m_answer.data() + sent, m_answer.size() - sent, MSG_NOSIGNAL);
      if (w <= 0) break;
      sent += static_cast<size_t>(w);
    }
    if (m_hold) {
      held.push_back(fd);
    } else {
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }
  // Held connections stay open until here, so their clients see no end of the answer before the
  // server stops.
  for (int fd : held) ::close(fd);
}
