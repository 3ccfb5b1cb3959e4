// Measures, between two processes: sent-message round trips, and posted
// messages that carry a 64 KiB named shared-memory block (the IPC channel's
// pattern: create, write, post start, the peer copies out and posts close).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32.h"

namespace {

constexpr UINT kEcho = WM_USER + 1;
// A size in bytes, not in UTF-16 units; g_copy has 64 bytes to spare beyond it.
constexpr size_t kBlockText = 64 * 1024;
// Filled in main by RegisterWindowMessageW, which gives both processes the same number for the
// same name. The window procedures also test for nonzero, so an id that failed to register does
// not match message 0.
UINT g_start = 0, g_close = 0;
std::vector<char> g_copy(kBlockText + 64);

// Both sides build the name from the same two counter halves, so the start message can carry the
// halves instead of a string.
std::u16string BlockName(LONG low, LONG high) {
  return win32::FormatWide(u"SELVANE_IPC_FILE_%ld_%ld", low, high);
}

LRESULT ServerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The answer is one more than the argument, so the client can tell a real reply from the 0 of a
  // failed send.
  if (msg == kEcho) return static_cast<LRESULT>(wp) + 1;
  if (msg == g_start && g_start) {
    HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE,
                                BlockName(static_cast<LONG>(wp), static_cast<LONG>(lp)).c_str());
    if (!m) return 0;
    auto* p = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    if (p) {
      uint64_t sender = 0, handle = 0;
      uint32_t bytes = 0;
      // Block layout: sender window in bytes 0 to 7, the sender's mapping handle in 8 to 15, text
      // size in 16 to 19, text from 20.
      std::memcpy(&sender, p, 8);
      std::memcpy(&handle, p + 8, 8);
      std::memcpy(&bytes, p + 16, 4);
      std::memcpy(g_copy.data(), p + 20, std::min<size_t>(bytes, g_copy.size()));
      UnmapViewOfFile(p);
      // The server's view and handle are closed before the notice goes out, so the client's handle
      // is the last one when it closes it. The handle value read from the block means nothing in
      // this process and is just sent back.
      CloseHandle(m);
      PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(sender)), g_close,
                   static_cast<WPARAM>(handle), 0);
    } else {
      CloseHandle(m);
    }
    return 0;
  }
  if (msg == WM_CLOSE) {
    DestroyWindow(hwnd);
    // Makes GetMessageW in Server return 0, which ends its loop and the process.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool g_closed = false;
LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g_close && g_close) {
    // This is the client's own handle come back; closing it frees the block and its name. The flag
    // then ends the wait in Client.
    CloseHandle(reinterpret_cast<HANDLE>(wp));
    g_closed = true;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A null parent gives a top-level window that FindWindowW can find, as the server needs.
// HWND_MESSAGE gives the client a message-only window.
HWND MakeWindow(const char16_t* cls, WNDPROC proc, HWND parent) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, cls, u"", 0, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr);
}

int Server() {
  HWND self = MakeWindow(u"W32BenchServer", ServerProc, nullptr);
  ChangeWindowMessageFilterEx(self, kEcho, MSGFLT_ALLOW, nullptr);
  ChangeWindowMessageFilterEx(self, WM_CLOSE, MSGFLT_ALLOW, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

// The tick count advances in steps of roughly 10 to 16 ms, so small counts give coarse results.
double Seconds(ULONGLONG t0) { return static_cast<double>(GetTickCount64() - t0) / 1000.0; }

int Client(const char* self, int sendCount, int postCount) {
  CString cl;
  // The quotes keep a program path with blanks in one piece, and "server" becomes argv[1] of the
  // child. CreateProcessW may write to the command line, hence the writable buffer.
  cl.Format(u"\"%S\" server", self);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cl.GetBuffer(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start the server process\n");
    return 1;
  }
  HWND server = nullptr;
  // Polls up to 500 times with 10 ms pauses, about 5 seconds, because the child needs time to
  // create its window.
  for (int i = 0; i < 500 && !server; ++i, Sleep(10))
    server = FindWindowW(u"W32BenchServer", nullptr);
  if (!server) {
    std::fprintf(stderr, "the server window did not appear\n");
    TerminateProcess(pi.hProcess, 1);
    return 1;
  }
  HWND self_wnd = MakeWindow(u"W32BenchClient", ClientProc, HWND_MESSAGE);

  // Warm up the connection, then time synchronous round trips.
  for (int i = 0; i < 1000; ++i) SendMessageW(server, kEcho, i, 0);
  ULONGLONG t0 = GetTickCount64();
  for (int i = 0; i < sendCount; ++i) {
    if (SendMessageW(server, kEcho, static_cast<WPARAM>(i), 0) != i + 1) {
      std::fprintf(stderr, "wrong answer at %d\n", i);
      return 1;
    }
  }
  double s = Seconds(t0);
  std::printf("sent round trips: %d in %.3f s = %.0f per second (%.1f us each)\n", sendCount, s,
              sendCount / s, s * 1e6 / sendCount);

  // Posted start message with a 64 KiB block, until its close notice returns.
  std::u16string text(kBlockText / 2 - 1, u'x');
  // The text has 65536 / 2 - 1 = 32767 units; with its terminator that makes 65536 bytes, and the
  // mapping adds 20 for the header.
  const uint32_t bytes = static_cast<uint32_t>(text.size() * 2 + 2);
  t0 = GetTickCount64();
  int done = 0;
  for (int i = 0; i < postCount; ++i) {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    LONG low = static_cast<LONG>(c.u.LowPart), high = c.u.HighPart;
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20 + bytes,
                                  BlockName(low, high).c_str());
    if (!m || GetLastError() == ERROR_ALREADY_EXISTS) continue;
    auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    uint64_t sender = reinterpret_cast<uintptr_t>(self_wnd),
             handle = reinterpret_cast<uintptr_t>(m);
    std::memcpy(p, &sender, 8);
    std::memcpy(p + 8, &handle, 8);
    std::memcpy(p + 16, &bytes, 4);
    std::memcpy(p + 20, text.c_str(), bytes);
    // The view can go now, but m stays open until the close notice, because the block would vanish
    // if its last handle closed before the server opened it.
    UnmapViewOfFile(p);
    // Cleared before the post, so the loop below waits for this round's notice. One block is under
    // way at a time.
    g_closed = false;
    // Going through DWORD avoids sign extension: a low half of -1 travels as 4294967295, and the
    // server's cast to LONG turns it back into -1 for the name.
    PostMessageW(server, g_start, static_cast<WPARAM>(static_cast<DWORD>(low)),
                 static_cast<LPARAM>(high));
    MSG msg;
    while (!g_closed && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // Rounds skipped above do not count, so the average divides by completed rounds.
    ++done;
  }
  s = Seconds(t0);
  std::printf("posted 64 KiB block round trips: %d in %.3f s = %.0f per second (%.1f us each)\n",
              done, s, done / s, s * 1e6 / done);

  PostMessageW(server, WM_CLOSE, 0, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Both roles need these ids, so they are registered before the role is chosen.
  g_start = RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_START");
  g_close = RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_CLOSE");
  if (argc > 1 && std::strcmp(argv[1], "server") == 0) return Server();
  int sends = argc > 1 ? std::atoi(argv[1]) : 200000;
  int posts = argc > 2 ? std::atoi(argv[2]) : 20000;
  // atoi gives 0 for text that is no number, so such arguments end here; the counts also serve as
  // divisors in the results.
  if (sends <= 0 || posts <= 0) {
    std::fprintf(stderr, "usage: win32_ipc_bench [sent-count [post-count]]\n");
    return 2;
  }
  return Client(argv[0], sends, posts);
}
