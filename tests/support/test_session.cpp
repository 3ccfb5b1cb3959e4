/*
 * Runs the helper program of the Win32 tests, either to its end with its output collected (Run) or
 * as a server that reports a window handle (StartServing).
 */
#include "test_session.h"

#include <cstdlib>

namespace w32test {

std::string PeerPath() { return std::string(TYX_BIN_DIR) + "/win32_test_peer"; }

bool Start(Peer& peer, const std::vector<std::string>& args) {
  CString cl;
  cl.Format(u"\"%S\"", PeerPath().c_str());
  for (const auto& a : args)
    cl.AppendFormat(u" %s", win32::QuoteArgument(win32::Utf8ToUtf16(a)).c_str());
  return testsupport::StartPeerProcess(peer, cl.GetString(), true);
}

std::string Run(const std::vector<std::string>& args, DWORD* exitCode) {
  Peer p;
  if (!Start(p, args)) return "<not started>";
  // The output is drained before the wait, as a helper blocked on a full pipe would never exit.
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
  // A helper answering "ready 1234" yields the handle of value 1234; a timeout gives "" and so
  // null.
  if (line.compare(0, 6, "ready ") != 0) return nullptr;
  return reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::strtoul(line.c_str() + 6, nullptr, 10)));
}

}  // namespace w32test
