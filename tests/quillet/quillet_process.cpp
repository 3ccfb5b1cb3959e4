#include "quillet_process.h"

namespace quillettest {

bool StartProgram(ipctest::Peer& peer, const std::string& program,
                  const std::vector<std::string>& args, bool capture) {
  std::u16string cl = win32::QuoteArgument(win32::Utf8ToUtf16(program));
  for (const auto& a : args) cl += u" " + win32::QuoteArgument(win32::Utf8ToUtf16(a));
  if (!capture) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    return CreateProcessW(nullptr, &cl[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &peer.pi) != FALSE;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = w;
  si.hStdError = w;
  const bool ok = CreateProcessW(nullptr, &cl[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                                 &peer.pi) != FALSE;
  CloseHandle(w);
  if (!ok) {
    CloseHandle(r);
    return false;
  }
  peer.out = r;
  return true;
}

}  // namespace quillettest
