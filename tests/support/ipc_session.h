// Test helpers of the IPC link: each test process runs in a session folder of
// its own (peer_process.h), and the two-process cases start the helper
// program ipc_test_peer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "peer_process.h"
#include "win32.h"

namespace ipctest {

// Peer: a started helper whose standard output comes through a pipe.
using Peer = testsupport::PeerProcess;

// Start: runs the helper with the arguments; false when it could not start.
bool Start(Peer& peer, const std::vector<std::string>& args);
// StartReady: starts the helper and reads its "ready <hwnd>" line; null on failure.
HWND StartReady(Peer& peer, const std::vector<std::string>& args);
// Words: the line split at blanks.
std::vector<std::string> Words(const std::string& line);
// HwndText: a window handle as the decimal text the helper reads.
std::string HwndText(HWND hwnd);
// PumpUntil: handles this thread's messages until done() or timeoutMs; false on time-out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// ShmExists: true while the named block exists in the session.
bool ShmExists(const std::u16string& name);

}  // namespace ipctest
