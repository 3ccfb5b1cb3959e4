// A helper program started by a multi-process test, its output read through
// a pipe; and, before main, a session folder of the test process's own (the
// Win32 layer's runtime and registry folders), removed at its end.
#pragma once

#include <string>

#include "win32.h"

namespace testsupport {

// A started helper whose standard output (and error) comes through a pipe.
// The destructor ends the helper when it still runs and closes the handles.
struct PeerProcess {
  PROCESS_INFORMATION pi{};
  HANDLE out = nullptr;
  std::string buffered;
  PeerProcess() = default;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess();
  // ReadLine: the next output line, "" at the end or after timeoutMs.
  std::string ReadLine(DWORD timeoutMs = 10000);
  // Wait: the exit code once the process ended within timeoutMs, else STILL_ACTIVE.
  DWORD Wait(DWORD timeoutMs = 10000);
};

// StartPeerProcess: runs the command line (program first, quoted) with its
// output into peer.out; `hidden` starts it without a window. False when it
// could not start.
bool StartPeerProcess(PeerProcess& peer, std::u16string commandLine, bool hidden);

}  // namespace testsupport
