// Test helpers of the Win32 layer: every test process runs in a session folder
// of its own (peer_process.h), and multi-process cases start the helper
// program win32_test_peer.
#pragma once

#include <string>
#include <vector>

#include "peer_process.h"
#include "win32.h"

namespace w32test {

// Peer: a started helper whose standard output (and error) comes through a pipe.
using Peer = testsupport::PeerProcess;

// Start: runs the helper with the arguments; false when it could not start.
bool Start(Peer& peer, const std::vector<std::string>& args);
// Run: runs the helper to its end; returns its whole output.
std::string Run(const std::vector<std::string>& args, DWORD* exitCode = nullptr);
// StartServing: starts a peer role that prints "ready <hwnd>"; returns that window.
HWND StartServing(Peer& peer, const std::string& role, const std::string& className);
// PeerPath: the helper program.
std::string PeerPath();

}  // namespace w32test
