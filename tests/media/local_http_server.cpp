/*
 * Serves test content from an httplib server on a background thread, with each answer computed
 * from the request alone. The constructor registers the routes, binds, starts the thread and
 * returns once the server runs, so port_ is set before a caller can ask for a Url. Handlers run on
 * httplib's threads, so the request list is shared under mutex_.
 */
#include "local_http_server.h"

#include <httplib.h>

#include <chrono>

namespace {

// from counts from the start of the whole body, so pieces join up seamlessly: PatternBytes(22, 3)
// gives "wab", as the pattern wraps after 23 letters.
std::string PatternBytes(size_t from, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = LocalHttpServer::Pattern(from + i);
  return s;
}

}  // namespace

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *server_;
  // Each route records its request before it answers, so a client that got
  // its answer always finds its request recorded.
  auto record = [this](const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& h : req.headers) r.headers.emplace(h.first, h.second);
    r.body = req.body;
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(r));
  };
  s.Get(R"(/file/(\d+))", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content(PatternBytes(0, std::stoul(req.matches[1])), "application/octet-stream");
  });
  s.Get(R"(/drip/(\d+)/(\d+)/(\d+))",
        [this, record](const httplib::Request& req, httplib::Response& res) {
          record(req);
          const size_t total = std::stoul(req.matches[1]);
          // A chunk of 0 would write nothing and never move the offset on, so it counts as 1.
          const size_t chunk = std::max<size_t>(1, std::stoul(req.matches[2]));
          const int ms = std::stoi(req.matches[3]);
          res.set_content_provider(
              total, "application/octet-stream",
              [this, total, chunk, ms](size_t offset, size_t, httplib::DataSink& sink) {
                // Sleeping in 5 ms steps lets a long pause notice stopping_ soon; a pause of 12
                // takes three steps. Returning false ends the answer.
                for (int waited = 0; waited < ms; waited += 5) {
                  if (stopping_) return false;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // The last piece is cut to what remains: /drip/10/4/0 sends 4, 4 and 2 bytes.
                std::string bytes = PatternBytes(offset, std::min(chunk, total - offset));
                return sink.write(bytes.data(), bytes.size());
              });
        });
  s.Get(R"(/status/(\d+))", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = std::stoi(req.matches[1]);
    res.set_content("status " + std::string(req.matches[1]), "text/plain");
  });
  s.Get("/empty", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content("", "text/plain");
  });
  s.Post("/echo", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content(req.body, "application/octet-stream");
  });
  port_ = s.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer() {
  // Set before the join, which would otherwise wait for the dripping answers to finish.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}
