/*
 * Starts the helper program, reads the window handle it announces and gives tests the means to
 * wait on messages and look for shared memory blocks. Handles cross the process boundary as
 * decimal text, written by HwndText and parsed in StartReady.
 */
#include "ipc_session.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

namespace ipctest {

bool Start(Peer& peer, const std::vector<std::string>& args) {
  std::u16string cl = win32::QuoteArgument(win32::Utf8ToUtf16(TYX_BIN_DIR "/ipc_test_peer"));
  // Quoting each argument keeps blanks inside it from splitting it in the helper.
  for (const auto& a : args) cl += u" " + win32::QuoteArgument(win32::Utf8ToUtf16(a));
  return testsupport::StartPeerProcess(peer, cl, false);
}

HWND StartReady(Peer& peer, const std::vector<std::string>& args) {
  if (!Start(peer, args)) return nullptr;
  const std::vector<std::string> words = Words(peer.ReadLine());
  if (words.size() != 2 || words[0] != "ready") return nullptr;
  return reinterpret_cast<HWND>(
      static_cast<uintptr_t>(std::strtoul(words[1].c_str(), nullptr, 10)));
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string HwndText(HWND hwnd) {
  return std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd)));
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  MSG m;
  // The condition is checked before each message, so the loop stops as soon as one makes it true
  // and leaves the rest queued.
  while (!done()) {
    if (GetTickCount64() > end) return false;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&m);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  return true;
}

bool ShmExists(const std::u16string& name) {
  struct stat st;
  return stat(("/dev/shm" + win32::SharedMemoryName(name)).c_str(), &st) == 0;
}

}  // namespace ipctest
