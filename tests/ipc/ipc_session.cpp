/*
 * Starts the helper program for the channel tests, talks to it through a pipe and keeps window
 * messages moving meanwhile. A static object first makes a temporary folder and puts its paths
 * into the environment, which the helper inherits, so both sides use the same session. Start fills
 * a Peer with the process and the pipe's read end; StartReady also expects a first line with the
 * word ready and a window handle. The Peer then reads further lines, and its destructor ends the
 * process.
 */
#include "ipc_session.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace ipctest {
namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Before main: a fresh session folder for this test process and its helpers.
struct SessionSetUp {
  // Stays empty if the folder could not be made; the destructor then removes nothing.
  std::string dir;
  SessionSetUp() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so the string must be writable.
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/ipct-XXXXXX";
    if (mkdtemp(&t[0])) {
      dir = t;
      setenv("WIN32_SESSION_DIR", (dir + "/session").c_str(), 1);
      setenv("WIN32_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    }
  }
  ~SessionSetUp() {
    // FTW_DEPTH visits contents before their folder, because remove fails on a folder that is not
    // empty. FTW_PHYS keeps the walk from following symbolic links out of it.
    if (!dir.empty()) nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  }
} g_session;

}  // namespace

// Ends a helper that is still running, so a failed test leaves no process behind.
Peer::~Peer() {
  if (pi.hProcess) {
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE)
      TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
  }
  if (out) CloseHandle(out);
}

// Returns an empty string for a timeout, a closed pipe and a blank line alike.
std::string Peer::ReadLine(DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    const size_t nl = buffered.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered.substr(0, nl);
      // One read can bring several lines; the rest waits here for the next call.
      buffered.erase(0, nl + 1);
      return line;
    }
    const ULONGLONG now = GetTickCount64();
    // ReadFile would block on an empty pipe. Testing now >= end first keeps the unsigned
    // subtraction from wrapping.
    if (now >= end || WaitForSingleObject(out, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0)
      return "";
    char buf[4096];
    DWORD n = 0;
    if (!ReadFile(out, buf, sizeof buf, &n, nullptr)) return "";
    buffered.append(buf, n);
  }
}

// Gives STILL_ACTIVE if the process has not ended in time.
DWORD Peer::Wait(DWORD timeoutMs) {
  WaitForSingleObject(pi.hProcess, timeoutMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  return code;
}

bool Start(Peer& peer, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  // Only the write end may be inherited by the helper.
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  std::u16string cl = win32::QuoteArgument(win32::Utf8ToUtf16(TYX_BIN_DIR "/ipc_test_peer"));
  for (const auto& a : args) cl += u" " + win32::QuoteArgument(win32::Utf8ToUtf16(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = w;
  si.hStdError = w;
  const bool ok = CreateProcessW(nullptr, &cl[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                                 &peer.pi) != FALSE;
  // While this copy stays open, the pipe would not report its end after the helper exits.
  CloseHandle(w);
  if (!ok) {
    CloseHandle(r);
    return false;
  }
  peer.out = r;
  return true;
}

HWND StartReady(Peer& peer, const std::vector<std::string>& args) {
  if (!Start(peer, args)) return nullptr;
  const std::vector<std::string> words = Words(peer.ReadLine());
  if (words.size() != 2 || words[0] != "ready") return nullptr;
  return reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::strtoul(words[1].c_str(), nullptr, 10)));
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string HwndText(HWND hwnd) {
  return std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd)));
}

// Tests the condition before each message, so it can stop with others still queued.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  MSG m;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&m);
    } else {
      // Wakes after 10 ms even without a message, since conditions such as ShmExists change
      // without one.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  return true;
}

bool ShmExists(const std::u16string& name) {
  struct stat st;
  return stat(("/dev/shm" + win32::SharedMemoryName(name)).c_str(), &st) == 0;
}

}  // namespace ipctest
