// The host library's entry: RunProcess, called by the launcher in every
// process of the browser.
#include <atlapp.h>

#include "RenderProcess.h"
#include "win32.h"

#define QUILLET_EXPORT extern "C"

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_ATTACH 1u
#endif

namespace {
HINSTANCE g_instance = nullptr;
constexpr int kRunProcessResult = 4097;
WTL::CAppModule g_module;

// The thread's loop object is registered, never run: CEF's loop is.
int RunProcessMain(LPCWSTR commandLine, int show) {
  WTL::CMessageLoop loop;
  g_module.AddMessageLoop(&loop);
  {
    CRenderProcess process(g_instance, commandLine, show);
    process.Run(commandLine, show);
  }
  g_module.RemoveMessageLoop();
  return kRunProcessResult;
}
}  // namespace

HINSTANCE HostModuleInstance() { return g_instance; }

QUILLET_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

QUILLET_EXPORT int RunProcess(HINSTANCE, LPCWSTR commandLine, int show) {
  g_module.Init(nullptr, g_instance);  // a failure is of no consequence here
  RunProcessMain(commandLine, show);
  g_module.Term();
  return kRunProcessResult;
}
