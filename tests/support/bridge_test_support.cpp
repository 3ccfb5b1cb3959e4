#include "bridge_test_support.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "BrowserProcessWnd.h"
#include "ChildProcessHostManager.h"
#include "process_scan.h"

// WTL code refers to a global module object of this name, which the program has to define.
WTL::CAppModule _Module;

namespace bridgetest {

namespace {

// Undoes only backslash-n and backslash-t; a backslash before any other character, or at the end,
// is kept as it stands.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      out += text[i + 1] == 'n' ? '\n' : '\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<HostLine> ReadHostLog(const std::string& path) {
  std::vector<HostLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      // Escapes are undone after the split at tabs, so a tab inside a parameter does not start a
      // new field.
      fields.push_back(Unescaped(line.substr(start, tab == std::string::npos ? tab : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    HostLine h;
    h.pid = std::atoi(fields[0].c_str());
    if (fields.size() > 1) h.name = fields[1];
    for (size_t i = 2; i < fields.size(); ++i) h.params.push_back(fields[i]);
    lines.push_back(h);
  }
  return lines;
}

bool Pump(const std::function<bool()>& done, unsigned timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Asked after the queue is drained and before the time check, so done() is called at least
    // once, even with a timeout of 0.
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    // A wait lasts 20 ms at most, because a condition such as a process ending may come true
    // without a message to wake this thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                              QS_ALLINPUT);
  }
}

bool Alive(int pid) { return testsupport::ProcessAlive(pid); }

std::vector<int> ProcessesWith(const std::string& text) { return testsupport::ProcessesWith(text); }

FakeHostLog::FakeHostLog(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (!mkdtemp(&pattern[0])) return;
  m_folder = pattern;
  // Set before the bridge starts, so that processes launched from here on can inherit the path.
  setenv("BRIDGE_FAKE_HOST_LOG", (m_folder + "/host.log").c_str(), 1);
  StartBridge();
}

FakeHostLog::~FakeHostLog() {
  // The bridge stops first, so its processes are told to end before their log is removed; rmdir
  // works only once the folder is empty.
  StopBridge();
  if (m_folder.empty()) return;
  std::remove((m_folder + "/host.log").c_str());
  rmdir(m_folder.c_str());
}

std::vector<HostLine> FakeHostLog::Lines() const { return ReadHostLog(m_folder + "/host.log"); }

void FakeHostLog::EndStarted(const std::vector<int>& except) const {
  // Reads the log again on each call and keeps the logged processes that still live. The kill is a
  // single pass, and the wait after it ends at Pump's default of 10 seconds.
  auto started = [&] {
    std::vector<int> pids;
    for (const HostLine& l : Lines())
      if (l.name == "start" && std::find(except.begin(), except.end(), l.pid) == except.end() &&
          Alive(l.pid))
        pids.push_back(l.pid);
    return pids;
  };
  for (int pid : started()) kill(pid, SIGKILL);
  Pump([&] { return started().empty(); });
}

ParentWindow::ParentWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = u"BridgeTestParent";
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  m_hwnd = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                           nullptr, nullptr);
  // Messages sent during CreateWindowExW arrive before this pointer is set; Proc then finds null
  // and uses the default handling.
  SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ParentWindow::~ParentWindow() {
  if (m_hwnd) DestroyWindow(m_hwnd);
}

LRESULT ParentWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<ParentWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Tested before the range below, which also covers 4045.
  if (self && msg == WebViewBase::kParentBrowserGone) {
    self->goneViews.push_back(static_cast<int>(wParam));
    return 0;
  }
  if (self && msg >= 4000 && msg < 8000) {
    self->messages.emplace_back(msg, wParam);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool TestView::ChromeWebCall(const CString& method, const Json::Value& params) {
  if (method == u"pageLog") {
    pageLog.push_back(params);
    return true;
  }
  return MainBrowser::ChromeWebCall(method, params);
}

std::unique_ptr<TestView> MakeView(HWND parent, const std::string& url, int pageId) {
  std::unique_ptr<TestView> view(new TestView);
  view->url = CString(win32::Utf8ToUtf16(url));
  view->pageId = pageId;
  RECT rect{0, 0, 800, 600};
  if (!view->CreateView(parent, &rect)) return nullptr;
  return view;
}

void CloseView(std::unique_ptr<TestView>& view) {
  if (!view) return;
  // The browser control is given up while its window still exists, then the window goes, and the
  // object last.
  view->DestroyChromeCtrl();
  if (view->m_hWnd) view->DestroyWindow();
  view.reset();
}

void StartBridge() {
  CBrowserProcessWnd* window = CBrowserProcessWnd::GetInstance();
  if (!window->m_hWnd) window->CreateProcessWindow();
}

}  // namespace bridgetest

namespace bridgetest {

void StopBridge() {
  CBrowserProcessWnd* window = CBrowserProcessWnd::GetInstance();
  // Without a window the bridge counts as stopped, so a test may call this before FakeHostLog's
  // destructor does.
  if (!window->m_hWnd) return;
  window->CloseChannel();
  CChildProcessHostManager* manager = CChildProcessHostManager::GetInstance();
  manager->TerminateAll();
  manager->WaitForExit(INFINITE, false);
  window->DestroyWindow();
}

}  // namespace bridgetest
