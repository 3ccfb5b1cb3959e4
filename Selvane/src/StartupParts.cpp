#include "StartupParts.h"

#include <memory>

#include "ShellMainWindow.h"

namespace {

// What Lumetra does while the skinned UI, the browser processes, the
// statistics and the task managers are not part of it: it runs elevated as
// started, has no skin to start, no browser window to make and no task
// manager to stop, and its main window is the shell's plain one.
class ProgramParts : public IStartupParts {
 public:
  bool LowrunExe() override { return true; }
  bool InitPelmUI() override { return true; }
  void RecordAppStart() override {}
  void CreateBrowserProcessWindow() override {}
  HWND CreateMainWindow() override {
    window_.reset(new CShellMainWindow);
    HWND hwnd = window_->Create(nullptr, ATL::CWindow::rcDefault, nullptr,
                                WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, 0);
    if (!hwnd) window_.reset();
    return hwnd;
  }
  void ShowMainWindow(HWND window) override { ShowWindow(window, SW_SHOW); }
  void CloseIpcChannel() override {}
  void EndBrowserProcesses() override {}
  void DestroyBrowserProcessWindow() override {}
  void StopMediaTasks() override {}
  void StopDownloader() override {}
  void StopExports() override {}
  void DestroyMainWindow() override {
    if (window_ && window_->m_hWnd && IsWindow(window_->m_hWnd)) window_->DestroyWindow();
    window_.reset();
  }

 private:
  std::unique_ptr<CShellMainWindow> window_;
};

IStartupParts* g_parts = nullptr;

}  // namespace

void SetStartupParts(IStartupParts* parts) { g_parts = parts; }

IStartupParts& GetStartupParts() {
  static ProgramParts program;
  return g_parts ? *g_parts : program;
}
