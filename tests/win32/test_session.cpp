/*
 * Gives each test process a private session and registry folder, and runs helper processes with
 * their output captured through a pipe. A global object creates the folder and exports its paths
 * in the environment before main, then removes the tree at exit. Start creates the pipe and the
 * child, ReadLine and Wait work on the resulting Peer, and Run and StartServing are built from
 * these. The Peer destructor ends a child that still runs and closes the handles, so a test may
 * return early.
 */
#include "test_session.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace w32test {
namespace {

// A nonzero result stops the walk, so the clean-up ends at the first entry that cannot be removed.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Before main: a fresh session and registry folder for this test process.
struct SessionSetUp {
  // Stays empty when no folder could be made, and then the destructor removes nothing.
  std::string dir;
  SessionSetUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/w32t-XXXXXX";
    // mkdtemp replaces the X characters in place, so t holds the real path afterwards.
    if (mkdtemp(&t[0])) {
      dir = t;
      // Helper processes inherit both variables and so join the same session and registry.
      setenv("WIN32_SESSION_DIR", (dir + "/session").c_str(), 1);
      setenv("WIN32_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    }
  }
  ~SessionSetUp() {
    // FTW_DEPTH visits the contents before their folder, since remove takes only empty folders.
    // FTW_PHYS does not follow symbolic links, so nothing outside the tree is deleted.
    if (!dir.empty()) nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  }
} g_session;

}  // namespace

std::string PeerPath() { return std::string(TYX_BIN_DIR) + "/win32_test_peer"; }

Peer::~Peer() {
  if (pi.hProcess) {
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE)
      TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  if (out) CloseHandle(out);
}

// One read may bring several lines, so what follows the first newline stays in buffered for the
// next call: "a\nb\n" gives "a" now and "b" later without another read. Text without a closing
// newline is never returned.
std::string Peer::ReadLine(DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    size_t nl = buffered.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered.substr(0, nl);
      buffered.erase(0, nl + 1);
      return line;
    }
    ULONGLONG now = GetTickCount64();
    // The deadline is compared first, because end - now is unsigned and would wrap to a huge
    // timeout.
    if (now >= end || WaitForSingleObject(out, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0)
      return "";
    char buf[4096];
    DWORD n = 0;
    if (!ReadFile(out, buf, sizeof buf, &n, nullptr)) return "";
    buffered.append(buf, n);
  }
}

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
  // Only the write end is meant for the child, so the read end is made non-inheritable.
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  CString cl;
  cl.Format(u"\"%S\"", PeerPath().c_str());
  for (const auto& a : args)
    cl.AppendFormat(u" %s", win32::QuoteArgument(win32::Utf8ToUtf16(a)).c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdOutput = w;
  si.hStdError = w;
  bool ok = CreateProcessW(nullptr, cl.GetBuffer(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                           nullptr, nullptr, &si, &peer.pi) != FALSE;
  // The parent's copy of the write end must go, or reads would never see the end of the pipe after
  // the child exits.
  CloseHandle(w);
  if (!ok) {
    CloseHandle(r);
    return false;
  }
  peer.out = r;
  return true;
}

std::string Run(const std::vector<std::string>& args, DWORD* exitCode) {
  Peer p;
  if (!Start(p, args)) return "<not started>";
  // The pipe is drained before the wait, because a child blocked on a full pipe would never exit.
  std::string all;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(p.out, buf, sizeof buf, &n, nullptr)) all.append(buf, n);
  DWORD code = p.Wait();
  if (exitCode) *exitCode = code;
  return all;
}

HWND StartServing(Peer& peer, const std::string& role, const std::string& className) {
  if (!Start(peer, {role, className})) return nullptr;
  std::string line = peer.ReadLine();
  // The prefix has 6 characters, and the decimal number after it is the window handle. On a
  // mismatch the child may still run, and the Peer destructor takes care of it.
  if (line.compare(0, 6, "ready ") != 0) return nullptr;
  return reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::strtoul(line.c_str() + 6, nullptr, 10)));
}

}  // namespace w32test
