// Process entry points, the message loop and the application object.
//
// The browser is the installed chromium, driven through its developer-tools
// protocol over a pipe. Chromium runs its own renderer, GPU and utility
// processes, so the program runs only as the browser process: the page side
// of the application (CefRenderProcessHandler) runs inside it as well.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_scheme.h"

class CefApp;

// CefExecuteProcess: runs a sub-process to its end and returns its exit code
// (0 or more); -1 in the browser process, which goes on to CefInitialize.
// Calls the application's OnBeforeCommandLineProcessing for sub-processes.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info);

// CefInitialize: starts chromium with the settings (a profile folder from
// root_cache_path or cache_path, a fresh temporary one when both are empty)
// on the calling thread, which becomes the UI thread. False when chromium
// cannot be started or answered nothing.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);

// CefShutdown: closes every browser, ends chromium and its children and
// releases the application. UI thread only.
void CefShutdown();

// CefDoMessageLoopWork: handles what is waiting (window messages, protocol
// messages, tasks) without blocking.
void CefDoMessageLoopWork();

// CefRunMessageLoop: handles window messages, protocol messages and tasks
// until CefQuitMessageLoop. A WM_QUIT posted to the thread ends it too.
void CefRunMessageLoop();

// CefQuitMessageLoop: makes CefRunMessageLoop return; UI thread.
void CefQuitMessageLoop();

// CefEnableHighDPISupport: accepted; scaling is chromium's own.
void CefEnableHighDPISupport();

class CefApp : public virtual CefBaseRefCounted {
 public:
  // OnBeforeCommandLineProcessing: before the command line is read; the
  // browser process has an empty process_type. Switches appended here reach
  // chromium when chromium knows them.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {}
  // GetBrowserProcessHandler: the browser-process handler, or null.
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  // GetRenderProcessHandler: the page-side handler, or null. The application
  // given to CefInitialize supplies it; its calls run on the UI thread.
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};
