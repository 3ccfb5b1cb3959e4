// Browser-process callbacks.
#pragma once

#include "include/cef_base.h"
#include "include/cef_command_line.h"

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // OnContextInitialized: on the UI thread once CefInitialize has succeeded.
  virtual void OnContextInitialized() {}
  // OnBeforeChildProcessLaunch: before a child process of the application
  // starts. Chromium starts its own children, so this is called once for the
  // page side at start-up with the command line it would get.
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {}
};
