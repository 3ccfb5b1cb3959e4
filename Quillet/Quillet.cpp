// The host library's entry: RunProcess, called by the launcher in every
// process of the browser.
#include "RenderProcess.h"
#include "win32.h"

#define QUILLET_EXPORT extern "C"

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_ATTACH 1u
#endif

namespace {
HINSTANCE g_instance = nullptr;
constexpr int kRunProcessResult = 4097;

int RunProcessMain(LPCWSTR commandLine, int show) {
  {
    CRenderProcess process(g_instance, commandLine, show);
    process.Run(commandLine, show);
  }
  return kRunProcessResult;
}
}  // namespace

HINSTANCE HostModuleInstance() { return g_instance; }

QUILLET_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

QUILLET_EXPORT int RunProcess(HINSTANCE, LPCWSTR commandLine, int show) {
  RunProcessMain(commandLine, show);
  return kRunProcessResult;
}
