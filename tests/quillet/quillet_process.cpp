/*
 * Builds one quoted command line and starts a program with it, either through the peer's pipe or
 * on this process's own output.
 */
#include "quillet_process.h"

namespace quillettest {

bool StartProgram(ipctest::Peer& peer, const std::string& program,
                  const std::vector<std::string>& args, bool capture) {
  std::u16string cl = win32::QuoteArgument(win32::Utf8ToUtf16(program));
  for (const auto& a : args) cl += u" " + win32::QuoteArgument(win32::Utf8ToUtf16(a));
  if (!capture) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    return CreateProcessW(nullptr, &cl[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &peer.pi) != FALSE;
  }
  return testsupport::StartPeerProcess(peer, cl, false);
}

}  // namespace quillettest
