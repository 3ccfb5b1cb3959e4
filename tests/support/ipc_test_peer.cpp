// Helper program of the two-process IPC tests: one role per first argument.
//   echo <hwnd>          a channel; every message is sent back to the channel <hwnd>
//                        the same way ("Sync..." names synchronously, others posted)
//   wire <close|keep>    a bare window that reads each block by hand and prints it
//   write <hwnd> <low> <high> <text> [<bytes>]
//                        writes one block by hand (the header claiming <bytes>)
//                        and signals the channel <hwnd>
//   hang                 a window whose thread never reads its messages
//   die                  a window whose process ends on the first block
//   exit <code> <ms>     ends with the code after the pause
//   monitor              a process monitor; prints "ready <worker> <notify>"
//   post <hwnd> <msg> <wParam> <lParam>
//                        posts one message, prints "posted <result>"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IPCChannel.h"
#include "PostBox.h"
#include "ParasHelper.h"
#include "ProcessMonitor.h"
#include "win32.h"

namespace {

// The number under which the channel hands received messages to its owner window; EchoProc passes
// all others on to the default handling.
constexpr UINT kOwnerMessage = 0x500;

// Registered names give the same number to each process that registers them, but the value is
// known only at run time, so it is compared with if and not in a switch.
UINT StartNumber() { return RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_START"); }
UINT CloseNumber() { return RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_CLOSE"); }

HWND ParseHwnd(const char* text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(text, nullptr, 10)));
}

unsigned long HwndNumber(HWND h) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h));
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  // Output to a pipe is buffered in full, so without the flush the test would wait for a line
  // still held here.
  std::fflush(stdout);
}

HWND MakeWindow(LPCWSTR className, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  // HWND_MESSAGE makes a message-only window: it is never shown but can receive posted messages.
  return CreateWindowExW(0, className, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

int Loop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

// ---- echo ----
CIPCChannel* g_channel = nullptr;
// A window procedure gets no pointer of ours, so Echo leaves the channel and the target window
// here before it creates the owner.
HWND g_back = nullptr;

LRESULT EchoProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kOwnerMessage) return DefWindowProcW(hwnd, msg, wp, lp);
  // Take hands over the message object, and the unique_ptr frees it on each way out; null means
  // there is nothing to echo.
  std::unique_ptr<CParasHelper> m = postbox::Take<CParasHelper>(hwnd, msg, wp);
  if (!m) return 0;
  if (m->m_name == u"Quit") {
    PostQuitMessage(0);
    return 0;
  }
  // Only a name that begins with "Sync" matches, as Find must return 0; such a message goes back
  // with FALSE as the last argument, others with TRUE.
  const bool sync = m->m_name.Find(u"Sync") == 0;
  if (!g_channel->Send(g_back, m.get(), sync ? FALSE : TRUE)) Say("echo lost");
  return 0;
}

int Echo(HWND back) {
  g_back = back;
  CIPCChannel channel;
  g_channel = &channel;
  DWORD parent = 0;
  GetWindowThreadProcessId(back, &parent);
  // The process that owns the target window is entered as a peer before the channel starts.
  channel.Peers().Add(parent);
  HWND owner = MakeWindow(u"IpcPeerOwner", EchoProc);
  if (!owner || !channel.Start(owner, kOwnerMessage)) return 2;
  // Printed only after Start succeeded, so the reader can use the handle at once. StartReady
  // expects exactly these two words.
  Say("ready " + std::to_string(HwndNumber(channel.GetChannelWindow())));
  Loop();
  // Reached when "Quit" ends the loop; the channel is stopped while the owner window's globals
  // still point to live objects.
  channel.Stop();
  return 0;
}

// ---- wire ----
bool g_keep = false;

// Builds a block's name from the two message parameters as signed 32-bit numbers: 7 and 0 give
// "SELVANE_IPC_FILE_7_0", and 4294967295 is written as -1.
std::u16string BlockName(WPARAM wp, LPARAM lp) {
  return win32::FormatWide(u"SELVANE_IPC_FILE_%d_%d", static_cast<int>(static_cast<int32_t>(wp)),
                           static_cast<int>(static_cast<int32_t>(lp)));
}

LRESULT WireProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (msg != StartNumber()) return DefWindowProcW(hwnd, msg, wp, lp);
  const std::u16string name = BlockName(wp, lp);
  struct stat st {};
  // Fetches the block's file mode for the printed line; st starts zeroed, so a failed stat prints
  // 0.
  stat(("/dev/shm" + win32::SharedMemoryName(name)).c_str(), &st);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  const BYTE* view =
      mapping ? static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
  if (!view) {
    Say("unreadable " + win32::Utf16ToUtf8(name));
    return 0;
  }
  uint64_t window = 0, handle = 0;
  uint32_t bytes = 0;
  // The block holds the sender's window in bytes 0 to 7, its mapping handle in 8 to 15, the text
  // size in 16 to 19 and zero-terminated UTF-16 text from 20. memcpy reads the fields whatever
  // their alignment.
  std::memcpy(&window, view, 8);
  std::memcpy(&handle, view + 8, 8);
  std::memcpy(&bytes, view + 16, 4);
  std::u16string text(reinterpret_cast<const char16_t*>(view + 20));
  char line[256];
  // The mode is printed in octal, and snprintf cuts the line at 255 characters.
  std::snprintf(line, sizeof line, "block %s %llu %llu %u %o %s", win32::Utf16ToUtf8(name).c_str(),
                static_cast<unsigned long long>(window), static_cast<unsigned long long>(handle),
                bytes, static_cast<unsigned>(st.st_mode & 0777), win32::Utf16ToUtf8(text).c_str());
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  Say(line);
  // The close message returns the sender's own handle value, which tells it which block was read.
  // With "keep" the sender gets no answer.
  if (!g_keep)
    PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), CloseNumber(), handle, 0);
  return 0;
}

int Wire(bool keep) {
  g_keep = keep;
  HWND h = MakeWindow(u"IpcPeerWire", WireProc);
  if (!h) return 2;
  Say("ready " + std::to_string(HwndNumber(h)));
  return Loop();
}

// ---- write ----
WPARAM g_closed = 0;

LRESULT WriteProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == CloseNumber()) {
    g_closed = wp;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Plays the sending side without a channel: it fills a block, signals the target and waits for the
// close message, which WriteProc stores in g_closed.
int Write(HWND target, DWORD low, DWORD high, const std::string& text, const char* claimed) {
  HWND self = MakeWindow(u"IpcPeerWrite", WriteProc);
  const std::u16string wide = win32::Utf8ToUtf16(text);
  // Two bytes for each UTF-16 unit and two for the terminator: "ab" takes 6 bytes, so the mapping
  // is 26 bytes long.
  const uint32_t bytes = static_cast<uint32_t>(wide.size() * 2 + 2);
  const std::u16string name = BlockName(low, static_cast<LPARAM>(high));
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20 + bytes,
                                      name.c_str());
  BYTE* view =
      mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  if (!self || !view) return 2;
  const uint64_t window = reinterpret_cast<uintptr_t>(self);
  const uint64_t handle = reinterpret_cast<uintptr_t>(mapping);
  std::memcpy(view, &window, 8);
  std::memcpy(view + 8, &handle, 8);
  // A claimed size changes only the header; the mapping and the copied text keep their real size,
  // so a test can send a header that disagrees with its block.
  const uint32_t header =
      claimed ? static_cast<uint32_t>(std::strtoul(claimed, nullptr, 10)) : bytes;
  std::memcpy(view + 16, &header, 4);
  std::memcpy(view + 20, wide.c_str(), bytes);
  // Only the view is released here. The mapping handle stays open until the wait is over, so the
  // target can still open the block by name.
  UnmapViewOfFile(view);
  PostMessageW(target, StartNumber(), low, static_cast<LPARAM>(high));
  const ULONGLONG end = GetTickCount64() + 1500;
  MSG msg;
  // Waits up to 1.5 seconds in steps of at most 10 ms; the posted close message reaches WriteProc
  // only while messages are dispatched here.
  while (!g_closed && GetTickCount64() < end) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    else
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  // Tells apart an answer with this block's handle, one with another value, and none in time.
  Say(g_closed == handle ? "closed" : g_closed ? "closed other" : "no close");
  CloseHandle(mapping);
  return 0;
}

// ---- hang, die ----
LRESULT DieProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Ends the process inside the message handler, without destructors or exit handlers, so the
  // block is neither read nor answered.
  if (msg == StartNumber()) _exit(3);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- monitor ----
int Monitor() {
  CProcessMonitor monitor(u"IpcPeerMonitor");
  if (!monitor.Start()) return 2;
  Say("ready " + std::to_string(HwndNumber(monitor.GetHwnd())) + " " +
      std::to_string(HwndNumber(monitor.NotifyWindow())));
  return Loop();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  // Each role checks its argument count; a wrong count falls through to the unknown-role message
  // and exit status 64.
  if (role == "echo" && argc == 3) return Echo(ParseHwnd(argv[2]));
  if (role == "wire" && argc == 3) return Wire(std::strcmp(argv[2], "keep") == 0);
  if (role == "write" && (argc == 6 || argc == 7))
    return Write(ParseHwnd(argv[2]), static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)),
                 static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)), argv[5],
                 argc == 7 ? argv[6] : nullptr);
  if (role == "hang") {
    HWND h = MakeWindow(u"IpcPeerHang", DefWindowProcW);
    Say("ready " + std::to_string(HwndNumber(h)));
    // The window exists but its thread sleeps, so messages to it stay unhandled; after 30 seconds
    // the process ends by itself.
    Sleep(30000);
    return 0;
  }
  if (role == "die") {
    HWND h = MakeWindow(u"IpcPeerDie", DieProc);
    Say("ready " + std::to_string(HwndNumber(h)));
    return Loop();
  }
  if (role == "monitor") return Monitor();
  if (role == "post" && argc == 6) {
    // Base 0 lets the numbers be given in decimal or, with 0x, in hexadecimal: "0x500" and "1280"
    // are the same message.
    const BOOL ok =
        PostMessageW(ParseHwnd(argv[2]), static_cast<UINT>(std::strtoul(argv[3], nullptr, 0)),
                     static_cast<WPARAM>(std::strtoull(argv[4], nullptr, 0)),
                     static_cast<LPARAM>(std::strtoll(argv[5], nullptr, 0)));
    Say("posted " + std::to_string(ok));
    return 0;
  }
  if (role == "exit" && argc == 4) {
    Sleep(static_cast<DWORD>(std::atoi(argv[3])));
    return std::atoi(argv[2]);
  }
  std::fprintf(stderr, "ipc_test_peer: unknown role\n");
  return 64;
}
