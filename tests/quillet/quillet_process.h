// Test helper: starts one of the test's programs with its output on a pipe.
#pragma once

#include <string>
#include <vector>

#include "ipc_session.h"

namespace quillettest {
// StartProgram: runs the program (a path) with the arguments; output and
// errors through peer.ReadLine, or this process's own when capture is false.
// False when it could not start.
bool StartProgram(ipctest::Peer& peer, const std::string& program,
                  const std::vector<std::string>& args, bool capture = true);
}  // namespace quillettest
