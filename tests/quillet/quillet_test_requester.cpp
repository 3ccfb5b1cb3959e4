// A requester of cookie answers, as the application would be one: its window,
// a request block in memory it shares, and an event the host signals.
//   requester <block size> <wait ms>
// prints "ready <window> <pid> <block address> <block size>", then
// "reply <length> <text>", "signalled" (no reply data) or "timeout".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32.h"

namespace {
void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const DWORD size = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  const DWORD waitMs = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"QuilletTestRequester";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  if (!window || !win32::ShareProcessMemory(64 * 1024)) return 3;
  BYTE* block = static_cast<BYTE*>(
      VirtualAllocEx(GetCurrentProcess(), nullptr, size ? size : 16, MEM_COMMIT, PAGE_READWRITE));
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!block || !event || !win32::ShareHandle(event)) return 4;
  const uint64_t value = reinterpret_cast<uintptr_t>(event);
  if (size >= 16) std::memcpy(block + 8, &value, sizeof value);
  Say("ready " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " " +
      std::to_string(GetCurrentProcessId()) + " " + std::to_string(reinterpret_cast<uintptr_t>(block)) +
      " " + std::to_string(size));
  if (WaitForSingleObject(event, waitMs) != WAIT_OBJECT_0) {
    Say("timeout");
    return 0;
  }
  uint64_t address = 0;
  uint32_t length = 0;
  if (size >= 556) {
    std::memcpy(&address, block + 544, 8);
    std::memcpy(&length, block + 552, 4);
  }
  if (!address || !length) {
    Say("signalled");
    return 0;
  }
  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
  Say("reply " + std::to_string(length) + " " + std::string(text, strnlen(text, length)));
  VirtualFreeEx(GetCurrentProcess(), reinterpret_cast<LPVOID>(static_cast<uintptr_t>(address)), 0,
                MEM_RELEASE);
  return 0;
}
