// Lumetra's start-up with recording parts: each part prints "part <name>"
// when called. $LUMETRA_TEST_FAIL names a part that fails: "lowrun",
// "pelm" or "mainwnd". The main window is a plain window of the main
// window's class, ended by the registered message "LumetraTestQuit".
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AppFlags.h"
#include "Lumetra.h"
#include "atlapp.h"
#include "atlwin.h"
#include "StartupParts.h"

extern CAppModule _Module;

namespace {

void Say(const char* what) {
  std::printf("part %s\n", what);
  // Output to a pipe is buffered in blocks, so the flush is what lets a waiting reader see the
  // line at once.
  std::fflush(stdout);
}

bool Fails(const char* part) {
  const char* f = std::getenv("LUMETRA_TEST_FAIL");
  return f && std::string(f) == part;
}

// A window of the main window's class whose destruction ends the loop.
class SeamWindow : public ATL::CWindowImpl<SeamWindow, ATL::CWindow, ATL::CFrameWinTraits> {
 public:
  DECLARE_WND_CLASS(u"HalvoSelvaneMainWnd")
  BEGIN_MSG_MAP(SeamWindow)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
    // DestroyWindow in QuitFilter leads here, and the WM_QUIT posted makes the message loop
    // return.
    PostQuitMessage(0);
    return 0;
  }
};

class QuitFilter : public CMessageFilter {
 public:
  // A registered message has the same number in each process that registers the name, so another
  // process can post it to this window.
  explicit QuitFilter(HWND window) : window_(window), quit_(RegisterWindowMessageW(u"LumetraTestQuit")) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message != quit_) return FALSE;
    Say("quit");
    // Where the start-up put the window: centred on its monitor's work area.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT r{};
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    GetWindowRect(window_, &r);
    const RECT& a = monitor.rcWork;
    // Compares the sums of opposite edges, which are twice the centres and need no division. In a
    // work area from 0 to 1920 a window from 935 to 986 gives 1921 against 1920 and still passes.
    const bool centred = std::abs((r.left + r.right) - (a.left + a.right)) <= 1 &&
                         std::abs((r.top + r.bottom) - (a.top + a.bottom)) <= 1;
    std::printf("centred=%d\n", centred ? 1 : 0);
    DestroyWindow(window_);
    return TRUE;
  }

 private:
  HWND window_;
  UINT quit_;
};

class RecordingParts : public IStartupParts {
 public:
  bool LowrunExe() override {
    Say("LowrunExe");
    return !Fails("lowrun");
  }
  bool InitPelmUI() override {
    Say("InitPelmUI");
    return !Fails("pelm");
  }
  void RecordAppStart() override { Say("RecordAppStart"); }
  void CreateBrowserProcessWindow() override { Say("CreateBrowserProcessWindow"); }
  HWND CreateMainWindow() override {
    Say("CreateMainWindow");
    std::printf("flags debug=%d f12=%d\n", DebugMode ? 1 : 0, EnableF12 ? 1 : 0);
    // Fails before a window or filter exists, so DestroyMainWindow then has nothing to release.
    if (Fails("mainwnd")) return nullptr;
    window_.reset(new SeamWindow);
    HWND hwnd = window_->Create(nullptr, ATL::CWindow::rcDefault, nullptr, WS_POPUP, 0);
    filter_.reset(new QuitFilter(hwnd));
    // The loop stores the bare pointer, and filter_ keeps the object alive. The start-up must have
    // given _Module a message loop for this thread by now.
    _Module.GetMessageLoop()->AddMessageFilter(filter_.get());
    return hwnd;
  }
  void ShowMainWindow(HWND window) override {
    Say("ShowMainWindow");
    // The window was created with WS_POPUP alone, so 1 means that the start-up added the sizing
    // frame.
    std::printf("style thickframe=%d\n", (GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) ? 1 : 0);
    std::printf("ready\n");
    std::fflush(stdout);
  }
  void CloseIpcChannel() override { Say("CloseIpcChannel"); }
  void EndBrowserProcesses() override { Say("EndBrowserProcesses"); }
  void DestroyBrowserProcessWindow() override { Say("DestroyBrowserProcessWindow"); }
  void StopMediaTasks() override { Say("StopMediaTasks"); }
  void StopDownloader() override { Say("StopDownloader"); }
  void StopExports() override { Say("StopExports"); }
  void DestroyMainWindow() override {
    Say("DestroyMainWindow");
    // Frees the C++ object; on a normal quit the window itself already went in QuitFilter.
    window_.reset();
  }

 private:
  std::unique_ptr<SeamWindow> window_;
  std::unique_ptr<QuitFilter> filter_;
};

}  // namespace

int main() {
  // Lives until wWinMain has returned, as SetStartupParts gets only its address.
  RecordingParts parts;
  SetStartupParts(&parts);
  const int code = wWinMain(GetModuleHandleW(nullptr), nullptr,
                            const_cast<LPWSTR>(GetCommandLineW()), SW_SHOWNORMAL);
  std::printf("exit %d\n", code);
  std::fflush(stdout);
  return code;
}
