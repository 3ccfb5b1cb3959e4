// Helper program of the multi-process tests: one role per first argument.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "win32.h"
#include "win32_peer_protocol.h"

namespace {

using namespace peerproto;

// Runs the one role its first argument names and reports to the starting test through standard
// output and the exit code. The roles that call MakeWindow share Proc and its counters; serve,
// overtake and hammer then dispatch in Loop, while victim has a procedure, counters and a loop of
// its own. The remaining roles do one job and end. Standard output is a pipe here and so is
// buffered in blocks, which is why a line the test waits for is flushed before the process blocks
// or dies.
HWND g_self = nullptr;
// The number the next kSeq should carry. It goes up on each kSeq, right or wrong, so it is also
// the count that kCountSeq answers: 0, 2, 1 ends at 3 with g_outOfOrder set.
WPARAM g_expected = 0;
LPARAM g_outOfOrder = 0;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kAdd:
      return static_cast<LRESULT>(wp) + lp;
    case kSeq:
      if (wp != g_expected) g_outOfOrder = 1;
      ++g_expected;
      return 0;
    case kReport:
      SendMessageW(reinterpret_cast<HWND>(wp), kReportAnswer, g_expected, g_outOfOrder);
      return 0;
    case kCountSeq:
      return static_cast<LRESULT>(g_expected);
    case kSender:
      return static_cast<LRESULT>(win32::MessageSenderProcessId());
    case kPing:
      return AnswerPing(wp);
    case kPong:
      return 100;
    // A window that answers kPing with AnswerPing sends kPong back to hwnd, so Proc is entered
    // again while this call still waits, and r becomes 100 + 1 = 101. The outcome is posted, so
    // that this handler does not wait on the same window a second time.
    case kGo: {
      DWORD_PTR r = 0;
      LRESULT ok = SendMessageTimeoutW(reinterpret_cast<HWND>(wp), kPing,
                                       reinterpret_cast<WPARAM>(hwnd), 0, SMTO_NORMAL, 5000, &r);
      PostMessageW(reinterpret_cast<HWND>(wp), kGoAnswer, ok, static_cast<LPARAM>(r));
      return 0;
    }
    case kDie:
      _exit(3);
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
      if (!cds || cds->dwData != 2024) return -1;
      return Fnv(cds->lpData, cds->cbData);
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// Prints "ready" as the last step, when the filters are already open, so a test that waited for
// the line can send at once. kReportAnswer and kGoAnswer lie beyond the opened range because this
// program sends them and does not handle them.
HWND MakeWindow(const char* cls) {
  CString name(cls);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  g_self = CreateWindowExW(0, name, u"peer", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  // The test process may send these (and close the window); WM_COPYDATA as the desktop allows it.
  for (UINT m = kAdd; m <= kCountSeq; ++m)
    ChangeWindowMessageFilterEx(g_self, m, MSGFLT_ALLOW, nullptr);
  ChangeWindowMessageFilterEx(g_self, WM_CLOSE, MSGFLT_ALLOW, nullptr);
  ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD);
  std::printf("ready %u\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_self)));
  std::fflush(stdout);
  return g_self;
}

// ---- victim: a window as the desktop programs make them, for attacks from another process ----
// Control (registered "W32Victim.Control"): wParam 0 answers 1; 1 answers how
// often message lParam reached the procedure; 2 how often its own timer
// callback ran; 3/4 allow/disallow message lParam for the window; 5/6 add
// and remove it for the process; 7 answers the control thread's id; 8 answers
// IsWindow(lParam); 9 whether FindWindowW finds class "W32Forged". "W32Victim.Slow"
// takes a millisecond; "W32Victim.Pause" (posted) prints "paused" and holds the thread for wParam
// ms.
constexpr UINT_PTR kVictimTimer = 7;
// Registered messages get their numbers at run time, so VictimProc compares them with if and not
// as case labels. Victim fills them before it creates the window.
UINT g_control = 0, g_slow = 0, g_pause = 0;
std::map<UINT, int> g_seen;
int g_ownTicks = 0;

void OwnTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ownTicks; }

LRESULT VictimProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g_control) {
    const UINT m = static_cast<UINT>(lp);
    switch (wp) {
      case 0:
        return 1;
      case 1:
        return g_seen[m];
      case 2:
        return g_ownTicks;
      case 3:
      case 4:
        return ChangeWindowMessageFilterEx(hwnd, m, wp == 3 ? MSGFLT_ALLOW : MSGFLT_DISALLOW,
                                           nullptr);
      case 5:
      case 6:
        return ChangeWindowMessageFilter(m, wp == 5 ? MSGFLT_ADD : MSGFLT_REMOVE);
      case 7:
        return static_cast<LRESULT>(GetCurrentThreadId());
      case 8:
        return IsWindow(reinterpret_cast<HWND>(lp));
      case 9:
        return FindWindowW(u"W32Forged", nullptr) != nullptr;
      default:
        return -1;
    }
  }
  if (msg == g_slow) {
    Sleep(1);
    return 1;
  }
  if (msg == g_pause) {
    std::printf("paused\n");
    std::fflush(stdout);
    // Nothing is dispatched during the sleep, so posted messages pile up in the queue. The flush
    // before it tells the test that the hold has begun.
    Sleep(static_cast<DWORD>(wp));
    return 0;
  }
  // Reached after the three registered messages have returned, so those are not counted.
  ++g_seen[msg];
  if (msg == WM_COPYDATA) {
    // Follows lParam, as every WM_COPYDATA handler does.
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
    return cds->dwData == 2024 ? Fnv(cds->lpData, cds->cbData) : -1;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Sets up its limit, message numbers and filters before it prints "ready". An orderly end shows as
// the line "quit" and exit code 5; a killed process gives neither. An empty nofile leaves the
// limit alone.
int Victim(const char* cls, const char* nofile) {
  if (*nofile) {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = std::strtoul(nofile, nullptr, 10);
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  g_control = RegisterWindowMessageW(u"W32Victim.Control");
  g_slow = RegisterWindowMessageW(u"W32Victim.Slow");
  g_pause = RegisterWindowMessageW(u"W32Victim.Pause");
  ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD);
  CString name(cls);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = VictimProc;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, name, u"victim", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  // Timers pass the filter here, so that only the dispatch stands between a
  // foreign lParam and a call.
  ChangeWindowMessageFilterEx(h, WM_TIMER, MSGFLT_ALLOW, nullptr);
  // The first tick is due after 100 s. Until then g_ownTicks stays 0 unless OwnTick was reached by
  // a WM_TIMER from elsewhere.
  SetTimer(h, kVictimTimer, 100000, OwnTick);
  std::printf("ready %u\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)));
  std::fflush(stdout);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  std::printf("quit\n");
  std::fflush(stdout);
  return 5;
}

// Returns the wParam of WM_QUIT, which is 0 after Proc has seen WM_DESTROY; that becomes the exit
// code of serve and overtake.
int Loop() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return static_cast<int>(m.wParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string role = argv[1];
  const char* a2 = argc > 2 ? argv[2] : "";
  const char* a3 = argc > 3 ? argv[3] : "";
  if (role == "serve") {
    MakeWindow(a2);
    return Loop();
  }
  if (role == "victim") return Victim(a2, a3);
  if (role == "overtake") {
    MakeWindow(a2);
    // Let posted messages pile up until a sent one arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE);
    return Loop();
  }
  if (role == "hammer") {
    // Sends to the test's window while serving sends from it; exits 0 when every answer was right.
    MakeWindow(a2);
    HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(a3, nullptr, 10)));
    const int count = argc > 4 ? std::atoi(argv[4]) : 300;
    int bad = 0;
    for (int i = 0; i < count; ++i) {
      DWORD_PTR r = 0;
      if (!SendMessageTimeoutW(target, kAdd, static_cast<WPARAM>(i), 1, SMTO_NORMAL, 10000, &r) ||
          r != static_cast<DWORD_PTR>(i + 1)) {
        ++bad;
      }
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    // Keep serving until the test closes us.
    std::printf("done %d\n", bad);
    std::fflush(stdout);
    // Loop comes first in the condition, so the result is given after the window has closed.
    return Loop() == 0 && bad == 0 ? 0 : 1;
  }
  if (role == "stuck") {
    MakeWindow(a2);
    Sleep(30000);
    return 0;
  }
  if (role == "crash") {
    MakeWindow(a2);
    HANDLE m =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"W32CrashMap");
    HANDLE x = CreateMutexW(nullptr, TRUE, u"crash-mutex");
    std::printf("objects %d %d\n", m != nullptr, x != nullptr);
    std::fflush(stdout);
    // SIGKILL cannot be caught, so the mapping and the owned mutex are left with no cleanup by
    // this process.
    raise(SIGKILL);
    return 1;
  }
  if (role == "atom") {
    std::printf("%u\n", RegisterWindowMessageW(CString(a2)));
    return 0;
  }
  if (role == "map-read") {
    HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, CString(a2));
    if (!m) {
      std::printf("missing %u\n", static_cast<unsigned>(GetLastError()));
      return 1;
    }
    auto* p = static_cast<const char16_t*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    std::printf("%s\n", p ? win32::Utf16ToUtf8(p).c_str() : "unmapped");
    return 0;
  }
  if (role == "map-create") {
    HANDLE m =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, CString(a2));
    // The error is printed on success too, since an existing mapping of that name gives a handle
    // and sets ERROR_ALREADY_EXISTS.
    std::printf("%d %u\n", m != nullptr, static_cast<unsigned>(GetLastError()));
    return 0;
  }
  if (role == "mutex") {
    HANDLE m = CreateMutexW(nullptr, TRUE, CString(a2));
    // Read before the wait, which may overwrite the last error. A new mutex prints exists=0
    // free=1, since its owner may take it again; one held by another process prints exists=1
    // free=0.
    bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
    bool free = WaitForSingleObject(m, 0) == WAIT_OBJECT_0;
    std::printf("exists=%d free=%d\n", exists, free);
    return 0;
  }
  if (role == "reg-add") {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\W32Multi", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &k, nullptr) != ERROR_SUCCESS) {
      return 1;
    }
    const int base = std::atoi(a2);
    // Writes 20 names: base 20 gives v20 to v39, so processes whose bases lie 20 apart do not
    // share a name.
    for (int i = base; i < base + 20; ++i) {
      DWORD v = static_cast<DWORD>(i);
      CString name;
      name.Format(u"v%d", i);
      if (RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS)
        return 2;
    }
    RegCloseKey(k);
    return 0;
  }
  if (role == "args") {
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    return 0;
  }
  if (role == "exit") {
    std::printf("%s\n", a3);
    std::fflush(stdout);
    std::fprintf(stderr, "to-stderr\n");
    return std::atoi(a2);
  }
  if (role == "self-terminate") {
    MakeWindow(a2);
    std::printf("buffered, never flushed");
    TerminateProcess(GetCurrentProcess(), 21);
    return 1;
  }
  if (role == "sleep") {
    Sleep(30000);
    return 0;
  }
  if (role == "thread-queue") {
    MSG m;
    // Peeking makes the system create this thread's message queue, and the filter is opened next,
    // so a message posted once the id is printed finds both ready.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    ChangeWindowMessageFilter(WM_USER + 9, MSGFLT_ADD);
    std::printf("tid %u\n", static_cast<unsigned>(GetCurrentThreadId()));
    std::fflush(stdout);
    if (GetMessageW(&m, nullptr, 0, 0) > 0)
      std::printf("got %u %u\n", m.message, static_cast<unsigned>(m.wParam));
    return 0;
  }
  return 64;
}
