// The browser-process launcher: loads the crash reporter, the CEF runtime and
// the browser host from the names its "--vx-kv" switch selects, runs the
// host's RunProcess and ends the process.
#include "CommandLineArgs.h"
#include "win32.h"
#include "xLogger.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#endif

namespace {

typedef int (*RunProcessFn)(HINSTANCE, LPCWSTR, int);
typedef int (*ReporterFn)();

const WCHAR kReporterName[] = u"Ruvex64.dll";

// An export found by name, as the function type the caller expects.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Appends one path component with a backslash between, within MAX_PATH units.
bool AppendComponent(WCHAR* path, LPCWSTR part) {
  int n = lstrlenW(path);
  const int add = lstrlenW(part);
  const bool sep = n > 0 && path[n - 1] != u'\\' && path[n - 1] != u'/';
  if (n + (sep ? 1 : 0) + add >= MAX_PATH) return false;
  if (sep) path[n++] = u'\\';
  for (int i = 0; i < add; ++i) path[n++] = part[i];
  path[n] = 0;
  return true;
}

// Cuts the last path component (and its separator) off.
void RemoveLastComponent(WCHAR* path) {
  int n = lstrlenW(path);
  while (n > 0 && path[n - 1] != u'\\' && path[n - 1] != u'/') --n;
  if (n > 0) --n;
  path[n] = 0;
}

void CopyPath(WCHAR* to, const WCHAR* from) {
  int i = 0;
  for (; i < MAX_PATH - 1 && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
}

void LauncherFolder(WCHAR* path) {
  path[0] = 0;
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  RemoveLastComponent(path);
}

enum class SafeSearch { kUndecided, kYes, kNo };
SafeSearch g_safeSearch = SafeSearch::kUndecided;

bool HasSafeSearch() {
  if (g_safeSearch == SafeSearch::kUndecided) {
    HMODULE kernel = GetModuleHandleW(u"Kernel32.dll");
    g_safeSearch = kernel && GetProcAddress(kernel, "AddDllDirectory") ? SafeSearch::kYes
                                                                        : SafeSearch::kNo;
  }
  return g_safeSearch == SafeSearch::kYes;
}

}  // namespace

void LoadCrashReporter() {
  WCHAR path[MAX_PATH];
  LauncherFolder(path);
  if (!AppendComponent(path, kReporterName)) return;
  // The file that holds a library of this name, by the layer's name rule.
  if (!PathFileExistsW(win32::MapLibraryName(path).c_str())) return;
  HMODULE reporter =
      LoadLibraryExW(path, nullptr, HasSafeSearch() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0);
  if (!reporter) return;
  if (auto init = Export<ReporterFn>(reporter, "Initialize")) init();
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  CxLogger::Instance()->Log(u"", u"%s 启动浏览器进程:%s", u"wWinMain",
                            commandLine ? commandLine : u"");
  LoadCrashReporter();

  CommandLineArgs args(GetCommandLineW());
  CString version;
  const int at = args.Find(u"--vx-kv");
  if (at != -1) version = args.GetValueAt(at);
  const CString suffix = version.IsEmpty() ? CString() : CString(u"_") + version;
  const CString runtimeFolderName = CString(u"chrome") + suffix;
  const CString hostName = CString(u"Quillet") + suffix + u".dll";

  WCHAR runtimeFolder[MAX_PATH];
  LauncherFolder(runtimeFolder);
  if (!AppendComponent(runtimeFolder, runtimeFolderName)) return 0;
  SetCurrentDirectoryW(runtimeFolder);
  SetDllDirectoryW(runtimeFolder);

  WCHAR runtimePath[MAX_PATH];
  CopyPath(runtimePath, runtimeFolder);
  if (!AppendComponent(runtimePath, u"libcef.dll") || !LoadLibraryW(runtimePath)) return 0;

  WCHAR hostPath[MAX_PATH];
  CopyPath(hostPath, runtimeFolder);
  RemoveLastComponent(hostPath);
  if (!AppendComponent(hostPath, hostName)) return 0;
  if (HMODULE host = LoadLibraryW(hostPath)) {
    auto run = Export<RunProcessFn>(host, "RunProcess");
    if (!run) return 0;
    run(instance, commandLine, SW_SHOW);
  }

  if (HMODULE reporter = GetModuleHandleW(kReporterName)) {
    if (auto exiting = Export<ReporterFn>(reporter, "OnExiting"))
      exiting();
  }
  CxLogger::Instance()->Log(u"", u"%s 捕获退出时崩溃", u"wWinMain");
  TerminateProcess(GetCurrentProcess(), 0);
  return 0;
}
