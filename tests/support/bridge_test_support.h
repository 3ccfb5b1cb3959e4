// What the bridge tests share: the application's side in this process (the
// browser-process window, a parent window that records what views tell it,
// page views), the launcher's log, and message pumping.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MainBrowser.h"

namespace bridgetest {

// One line of the stand-in launcher's log: its process, the message name, the parameters.
struct HostLine {
  int pid = 0;
  std::string name;
  std::vector<std::string> params;
  std::string Param(size_t i) const { return i < params.size() ? params[i] : std::string(); }
};

// ReadHostLog: every line of the log file (escapes undone).
std::vector<HostLine> ReadHostLog(const std::string& path);
// Pump: handles this thread's messages until done() or timeoutMs; the last answer of done().
bool Pump(const std::function<bool()>& done, unsigned timeoutMs = 10000);
// Alive: true while the process exists.
bool Alive(int pid);
// ProcessesWith: the living processes but this one whose command line holds the text.
std::vector<int> ProcessesWith(const std::string& text);

// The stand-in launcher's log for a test suite: a folder of its own named in
// BRIDGE_FAKE_HOST_LOG, and the bridge started; its end stops the bridge and
// removes the log and the folder.
class FakeHostLog {
 public:
  // The folder is "/tmp/<prefix>-XXXXXX".
  explicit FakeHostLog(const std::string& prefix);
  ~FakeHostLog();
  FakeHostLog(const FakeHostLog&) = delete;
  FakeHostLog& operator=(const FakeHostLog&) = delete;
  bool Ready() const { return !m_folder.empty(); }
  std::vector<HostLine> Lines() const;
  // EndStarted: kills every stand-in that logged its start (but those in
  // `except`) and waits until each is gone.
  void EndStarted(const std::vector<int>& except = {}) const;

 private:
  std::string m_folder;
};

// The parent window of the views: records each 4045 (a view's browser gone)
// with its page id, and every other message from 4000 to 7999 with its wParam.
class ParentWindow {
 public:
  ParentWindow();
  ~ParentWindow();
  HWND Handle() const { return m_hwnd; }
  std::vector<int> goneViews;
  std::vector<std::pair<UINT, WPARAM>> messages;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND m_hwnd = nullptr;
};

// A page view that also records the "pageLog" calls of its page.
class TestView : public MainBrowser {
 public:
  bool ChromeWebCall(const CString& method, const Json::Value& params) override;
  std::vector<Json::Value> pageLog;
};

// MakeView: a view on the url, created in the parent (its browser control requested).
std::unique_ptr<TestView> MakeView(HWND parent, const std::string& url, int pageId = -1);
// CloseView: gives up the browser control and destroys the window.
void CloseView(std::unique_ptr<TestView>& view);
// StartBridge: the browser-process window of this process (once).
void StartBridge();
// StopBridge: the application's exit path (channel, browser processes,
// monitor thread, window) unless it ran already.
void StopBridge();

}  // namespace bridgetest
