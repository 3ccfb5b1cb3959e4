/*
 * Runs the application from start to shutdown. wWinMain sets up COM, GDI+, logging and the
 * optional libraries, gives way to an unelevated copy when one was started, sets the flags and
 * calls AppRun. AppRun loads the network library, passes the single-instance check, creates the
 * windows, runs the message loop and then stops the parts in a fixed order. A second start sends
 * its command line to the running main window and ends.
 */
#include "Lumetra.h"

#include <memory>

#include "AppFlags.h"
#include "CommandLineArgs.h"
#include "Cutils.h"
#include "CxLogger.h"
#include "IPCLog.h"
#include "KLogger.h"
#include "NetLibrary.h"
#include "StartupParts.h"
#include "SupportLibrary.h"
#include "WorkArea.h"
#include "atlapp.h"

CAppModule _Module;

namespace {

// The name has no Global prefix, so the mutex, and with it the single-instance check, applies to
// one logon session.
const char16_t kInstanceMutex[] = u"Halvo_SELVANE_MUTEX_";
const char16_t kMainWindowClass[] = u"HalvoSelvaneMainWnd";
constexpr ULONG_PTR kSecondStartTag = 2024;
constexpr UINT kHandOffTimeoutMs = 3000;

std::unique_ptr<CommandLineArgs> ParseCommandLine() {
  return std::unique_ptr<CommandLineArgs>(new CommandLineArgs(GetCommandLineW()));
}

// The channel's lines go to the application's log.
void IpcLineToLog(const std::u16string& line) { CXLOG(2, u"%s", line.c_str()); }

void StartLogger() {
  // The folder reaches glog as a path of this system, in its own encoding.
  std::string folder = win32::PosixPath(Cutils::GetLogsFolder().Str());
  KLogger* logger = KLogger::GetInstance();
  logger->SetLogFolder(folder);
  logger->SetBaseName("Lumetra");
  logger->SetFileOutput(true);
  if (!KLogger::IsInitialized()) logger->Init();
  logger->SetMinLevel(2);
  // Severity 0 is INFO in glog, so neither threshold holds back a severity, and messages also go
  // to stderr.
  FLAGS_stderrthreshold = 0;
  FLAGS_minloglevel = FLAGS_stderrthreshold;
  ipclog::SetSink(&IpcLineToLog);
}

void StartCrashReporter() {
  const CString path = LocateSupportLibrary(u"Ruvex64.dll");
  // The reporter is optional: without the library or its entry point the start simply continues.
  if (!SupportLibraryExists(path)) return;
  // Loaded for the rest of the process.
  HMODULE reporter = LoadLibraryW(path);
  if (!reporter) return;
  if (FARPROC initialize = GetProcAddress(reporter, "Initialize"))
    reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(initialize))();
}

// Null means that the application runs without the service. A returned service is already started,
// and wWinMain must stop and release it.
IUtilityService* StartUtilityService() {
  const CString path = GetSuiteFolderPath(u"Keldor64.dll");
  if (!SupportLibraryExists(path)) return nullptr;
  CKeldorExportFuncs& keldor = CKeldorExportFuncs::GetInstance();
  if (!keldor.Load(path) || !keldor.CreateObjectEntry()) return nullptr;
  void* object = nullptr;
  if (keldor.CreateObjectEntry()(kUtilityServiceClass, &object) != S_OK || !object) return nullptr;
  auto* service = static_cast<IUtilityService*>(object);
  service->Start();
  return service;
}

// Centres the window on its owner when that is visible and not minimised,
// else on the work area of its monitor, kept inside that area.
void CenterMainWindow(HWND window) {
  // For a top-level window this value is its owner, not a parent.
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_HWNDPARENT));
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    ATL::CWindow(window).CenterWindow(owner);
    return;
  }
  CenterOnWorkArea(window);
}

bool HasSwitch(const CommandLineArgs& args, const char16_t* first, const char16_t* second) {
  // A bare switch is stored with an empty key, and the comparison is exact: "/Debug" does not
  // match, nor does "/debug=1", which is stored as key "/debug" with value "1".
  return args.Find(CString(), CString(first)) >= 0 || args.Find(CString(), CString(second)) >= 0;
}

}  // namespace

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  CoInitialize(nullptr);
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0x6FF};
  InitCommonControlsEx(&controls);
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartupInput gdiplusInput;
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

  StartLogger();
  _Module.Init(nullptr, instance);
  StartCrashReporter();
  // This has to come before AppRun creates the instance mutex; otherwise the unelevated copy could
  // find it and take itself for a second start.
  if (!GetStartupParts().LowrunExe()) return 1;

  IUtilityService* utility = StartUtilityService();
  std::unique_ptr<CommandLineArgs> args = ParseCommandLine();
  // The flags are set before AppRun, so the windows created there see their final values.
  DebugMode = HasSwitch(*args, u"/debug", u"-debug");
  EnableF12 = HasSwitch(*args, u"/enablef12", u"-enablef12");

  AppRun();

  Gdiplus::GdiplusShutdown(gdiplusToken);
  _Module.Term();
  CoUninitialize();
  args.reset();
  if (utility) {
    utility->Stop();
    utility->Release();
  }
  return 0;
}

bool AppRun() {
  CXLOG(1, u"AppRun");
  // WM_COPYDATA is the message by which CheckSingleInstance hands over the command line of a
  // second start.
  Cutils::AllowWindowMessage(WM_COPYDATA);

  const CString net = LocateSupportLibrary(u"Durnap64.dll");
  if (!SupportLibraryExists(net) || !InitNetLibrary(net)) return false;
  CXLOG(1, u"CEasyCurl init Ok");

  if (CheckSingleInstance() == 0) return false;
  CXLOG(1, u"Exist Instance");

  IStartupParts& parts = GetStartupParts();
  if (!parts.InitPelmUI()) return false;
  CXLOG(1, u"Init Pelm Ok");
  parts.RecordAppStart();
  parts.CreateBrowserProcessWindow();

  CMessageLoop loop;
  // The loop is registered before the main window is created, so that code running during creation
  // can get it from _Module. It lives on this stack, so both later exits remove it first.
  _Module.AddMessageLoop(&loop);
  HWND window = parts.CreateMainWindow();
  if (!window) {
    _Module.RemoveMessageLoop();
    return false;
  }
  // The frame bit is added to the existing style, keeping the other bits.
  SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_THICKFRAME);
  parts.ShowMainWindow(window);
  CenterMainWindow(window);
  Cutils::BringWindowToFront(window);

  loop.Run();
  _Module.RemoveMessageLoop();

  // Reached once the loop has ended. The browser processes end before their window is destroyed,
  // and the main window goes last, after media tasks, downloads and exports were told to stop.
  parts.CloseIpcChannel();
  parts.EndBrowserProcesses();
  parts.DestroyBrowserProcessWindow();
  parts.StopMediaTasks();
  parts.StopDownloader();
  parts.StopExports();
  parts.DestroyMainWindow();
  return true;
}

int CheckSingleInstance() {
  // The mutex is held by the first instance for its whole life.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutex);
  // The error code must be read right after CreateMutexW, before another call changes it. If no
  // mutex could be made, the process counts as the first instance and starts.
  if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
  HWND running = FindWindowW(kMainWindowClass, nullptr);
  // The other instance may not have its main window yet; this start then ends without handing
  // anything over.
  if (!running) return 0;
  std::unique_ptr<CommandLineArgs> args = ParseCommandLine();
  const CString text = args->GetText();
  // The size is in bytes with the terminator: 6 characters give 2 * 6 + 2 = 14. text stays alive
  // because the send below waits for the receiver, for at most 3 seconds.
  COPYDATASTRUCT data{kSecondStartTag, static_cast<DWORD>(2 * text.GetLength() + 2),
                      const_cast<char16_t*>(text.GetString())};
  DWORD_PTR result = 0;
  SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                      kHandOffTimeoutMs, &result);
  return 0;
}
