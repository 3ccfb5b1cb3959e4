/*
 * Starts a helper program with its output on a pipe, and gives the test process a session folder
 * of its own through a global object. StartPeerProcess fills a PeerProcess, ReadLine cuts its
 * output into lines, Wait fetches the exit code, and the destructor ends what still runs. Text
 * read past a newline stays in the buffer for the next ReadLine.
 */
#include "peer_process.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {
namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Before main: a fresh session and registry folder for this test process.
struct SessionSetUp {
  std::string dir;
  SessionSetUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/w32t-XXXXXX";
    // mkdtemp writes the final name over the X's in place; when it fails, dir stays empty and the
    // destructor removes nothing.
    if (mkdtemp(&t[0])) {
      dir = t;
      setenv("WIN32_SESSION_DIR", (dir + "/session").c_str(), 1);
      setenv("WIN32_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    }
  }
  ~SessionSetUp() {
    // FTW_DEPTH visits a folder's contents before the folder, as remove() needs it empty; FTW_PHYS
    // keeps the walk from following symbolic links out of the tree.
    if (!dir.empty()) nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  }
} g_session;

}  // namespace

PeerProcess::~PeerProcess() {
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

std::string PeerProcess::ReadLine(DWORD timeoutMs) {
  // One deadline covers all rounds, so output trickling in without a newline cannot extend the
  // wait.
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    const size_t nl = buffered.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered.substr(0, nl);
      buffered.erase(0, nl + 1);
      return line;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end || WaitForSingleObject(out, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0)
      return "";
    char buf[4096];
    DWORD n = 0;
    if (!ReadFile(out, buf, sizeof buf, &n, nullptr)) return "";
    buffered.append(buf, n);
  }
}

DWORD PeerProcess::Wait(DWORD timeoutMs) {
  WaitForSingleObject(pi.hProcess, timeoutMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  return code;
}

bool StartPeerProcess(PeerProcess& peer, std::u16string commandLine, bool hidden) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  // The child is to inherit the write end only, so the read end is taken out of inheritance.
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | (hidden ? STARTF_USESHOWWINDOW : 0);
  si.wShowWindow = SW_HIDE;
  si.hStdOutput = w;
  si.hStdError = w;
  const bool ok =
      CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                     hidden ? CREATE_NO_WINDOW : 0, nullptr, nullptr, &si, &peer.pi) != FALSE;
  // While this process held a write end, reads would never see the end of the output after the
  // child exits.
  CloseHandle(w);
  if (!ok) {
    CloseHandle(r);
    return false;
  }
  peer.out = r;
  return true;
}

}  // namespace testsupport
