// What the page tests share, once per test suite: a folder of the suite's own
// (the browser's profile inside it), a local HTTP server for the pages, the
// application's side (skinned UI, bridge, parent window) and, at the end, the
// bridge's exit path and the end of every process still running under the
// folder.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <thread>

#include "bridge_test_support.h"
#include "process_scan.h"
#include "temp_folder.h"

namespace httplib {
class Server;
}

namespace pagetest {

class PageSuite {
 public:
  // The folder, with XDG_CONFIG_HOME at its "appdata" and TMPDIR at its "tmp".
  PageSuite();
  // The bridge's exit path, leftover processes killed, the server stopped,
  // the folder removed. Views and managers the suite's tests used go first.
  ~PageSuite();
  PageSuite(const PageSuite&) = delete;
  PageSuite& operator=(const PageSuite&) = delete;

  TempFolder& Dir() { return dir_; }
  // Path: a path inside the folder.
  std::string Path(const std::string& relative) const { return dir_.Path() + "/" + relative; }
  // Server: the routes and mount points, set before Start.
  httplib::Server& Server() { return *server_; }
  // Start: serves on 127.0.0.1, starts the skinned UI, the bridge and the
  // parent window; false when the skinned UI did not start.
  bool Start();
  std::string Url(const std::string& path) const;
  bridgetest::ParentWindow& Parent() { return *parent_; }
  // OpenPage: a view on the address, waited for until its page is loaded
  // (60 s at the most); null when the view could not be made.
  std::unique_ptr<bridgetest::TestView> OpenPage(const std::string& url);

 private:
  TempFolder dir_;
  testsupport::ChildTempFolder tmp_{dir_.Path() + "/tmp"};
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<bridgetest::ParentWindow> parent_;
};

// ReadFile: the whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Compact: the value as JSON on one line.
std::string Compact(const Json::Value& value);

}  // namespace pagetest
