// Test helpers: every test process runs in a session folder of its own, and
// multi-process cases start the helper program win32_test_peer.
#pragma once

#include <string>
#include <vector>

#include "win32.h"

namespace w32test {

// Peer: a started helper whose standard output (and error) comes through a pipe.
struct Peer {
  PROCESS_INFORMATION pi{};
  HANDLE out = nullptr;
  std::string buffered;
  ~Peer();
  // ReadLine: the next output line, "" at the end or after timeoutMs.
  std::string ReadLine(DWORD timeoutMs = 10000);
  // Wait: the exit code once the process ended within timeoutMs, else STILL_ACTIVE.
  DWORD Wait(DWORD timeoutMs = 10000);
};

// Start: runs the helper with the arguments; false when it could not start.
bool Start(Peer& peer, const std::vector<std::string>& args);
// Run: runs the helper to its end; returns its whole output.
std::string Run(const std::vector<std::string>& args, DWORD* exitCode = nullptr);
// StartServing: starts a peer role that prints "ready <hwnd>"; returns that window.
HWND StartServing(Peer& peer, const std::string& role, const std::string& className);
// PeerPath: the helper program.
std::string PeerPath();

}  // namespace w32test
