/*
 * Runs the surroundings of page tests: a loopback HTTP server on its own thread, the skinned UI,
 * the bridge and a parent window. Start obtains the port that Url builds addresses from and the
 * parent window that OpenPage needs, so both come after Start. The destructor takes it all down
 * again.
 */
#include "page_suite.h"

#include <httplib.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "PelmHost.h"

namespace pagetest {

PageSuite::PageSuite() : server_(std::make_unique<httplib::Server>()) {
  setenv("XDG_CONFIG_HOME", Path("appdata").c_str(), 1);
}

PageSuite::~PageSuite() {
  bridgetest::StopBridge();
  // The folder's path on a command line is what marks a process as this suite's own.
  for (int pid : bridgetest::ProcessesWith(dir_.Path())) kill(pid, SIGKILL);
  parent_.reset();
  // stop() makes listen_after_bind return, without which the join would never end.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

bool PageSuite::Start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const bool pelm = InitPelmUI();
  bridgetest::StartBridge();
  parent_ = std::make_unique<bridgetest::ParentWindow>();
  return pelm;
}

std::string PageSuite::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::unique_ptr<bridgetest::TestView> PageSuite::OpenPage(const std::string& url) {
  std::unique_ptr<bridgetest::TestView> view = bridgetest::MakeView(parent_->Handle(), url);
  // Pump's result is not looked at: after a timeout the caller still gets the view.
  if (view && view->host) bridgetest::Pump([&] { return view->ready == 1; }, 60000);
  return view;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, value);
}

}  // namespace pagetest
