/*
 * Connects the start-up and shutdown sequence to the program's real singletons, and owns the main
 * window object between its creation and destruction. GetStartupParts hands out this
 * implementation unless SetStartupParts has put another in its place.
 */
#include "StartupParts.h"

#include <memory>

#include "BrowserProcessWnd.h"
#include "ChildProcessHostManager.h"
#include "ECFFmpegManager.h"
#include "ECHttpDownloader.h"
#include "ExportManager.h"
#include "LowrunExe.h"
#include "PelmHost.h"
#include "MainDlg.h"
#include "SendDataToCorvel.h"

namespace {

// The program's own parts: the unelevated relaunch, the skinned UI, the
// statistics, the browser-process window, the main window and the task managers.
class ProgramParts : public IStartupParts {
 public:
  // The leading :: selects the global function; without it the method would call itself. The same
  // holds for InitPelmUI below.
  bool LowrunExe() override { return ::LowrunExe(); }
  bool InitPelmUI() override { return ::InitPelmUI(); }
  void RecordAppStart() override { CSendDataToCorvel::GetInstance()->AppendItem(u"app_start_c", 3, nullptr); }
  void CreateBrowserProcessWindow() override { CBrowserProcessWnd::GetInstance()->CreateProcessWindow(); }
  HWND CreateMainWindow() override {
    window_.reset(new CMainDlg);
    HWND hwnd = window_->Create(nullptr, ATL::CWindow::rcDefault, nullptr,
                                WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, 0);
    // Dropping the object makes the later show and destroy calls do nothing.
    if (!hwnd) window_.reset();
    return hwnd;
  }
  void ShowMainWindow(HWND window) override {
    // Goes through CMainDlg's own ShowWindow, which also tells the pages. A handle other than the
    // held window's is ignored.
    if (window_ && window_->m_hWnd == window) window_->ShowWindow(SW_SHOW);
  }
  void CloseIpcChannel() override { CBrowserProcessWnd::GetInstance()->CloseChannel(); }
  void EndBrowserProcesses() override {
    CChildProcessHostManager* manager = CChildProcessHostManager::GetInstance();
    manager->TerminateAll();
    manager->WaitForExit(INFINITE, false);
  }
  void DestroyBrowserProcessWindow() override {
    CBrowserProcessWnd* window = CBrowserProcessWnd::GetInstance();
    if (window->m_hWnd && IsWindow(window->m_hWnd)) window->DestroyWindow();
  }
  void StopMediaTasks() override { CECFFmpegManager::Uninit(); }
  void StopDownloader() override { CECHttpDownloader::Uninit(); }
  void StopExports() override { ExportManager::Uninit(); }
  void DestroyMainWindow() override {
    // The window may already be gone when the message loop has ended. If not, it must be destroyed
    // before the object that handles its messages is freed.
    if (window_ && window_->m_hWnd && IsWindow(window_->m_hWnd)) window_->DestroyWindow();
    window_.reset();
  }

 private:
  std::unique_ptr<CMainDlg> window_;
};

// Not owned: a replacement must outlive its use here.
IStartupParts* g_parts = nullptr;

}  // namespace

void SetStartupParts(IStartupParts* parts) { g_parts = parts; }

IStartupParts& GetStartupParts() {
  static ProgramParts program;
  return g_parts ? *g_parts : program;
}
