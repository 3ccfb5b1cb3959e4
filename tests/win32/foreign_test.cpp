// Attacks from another process on a window of the helper program: what the
// filter refuses never arrives, foreign pointers are never followed, and input
// taken from other processes stays bounded. The helper must survive each one
// unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_session.h"
#include "win32.h"
#include "win32_peer_protocol.h"
#include "process_scan.h"
#include "wire.h"

namespace {

using peerproto::Fnv;

using win32::detail::Frame;

// The helper's "victim" role and its control message.
struct Victim {
  w32test::Peer peer;
  HWND hwnd = nullptr;
  UINT control = RegisterWindowMessageW(u"W32Victim.Control");

  explicit Victim(const std::string& cls, const std::string& nofile = "") {
    hwnd = nofile.empty() ? w32test::StartServing(peer, "victim", cls) : nullptr;
    if (!nofile.empty() && w32test::Start(peer, {"victim", cls, nofile})) {
      const std::string line = peer.ReadLine();
      if (line.compare(0, 6, "ready ") == 0)
        hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(line.substr(6))));
    }
  }
  // Control: the answer to one control request, -1 when none came.
  LRESULT Control(WPARAM op, UINT msg = 0) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(hwnd, control, op, msg, SMTO_NORMAL, 5000, &r)) return -1;
    return static_cast<LRESULT>(r);
  }
  // Alive: the process runs and its window answers.
  bool Alive() { return peer.Wait(0) == STILL_ACTIVE && Control(0) == 1; }
  LRESULT Seen(UINT msg) { return Control(1, msg); }
  // Sync: returns once everything posted to the window before has been handled
  // (a registered message posted after it has reached the procedure).
  bool Sync() {
    const UINT mark = RegisterWindowMessageW(u"W32Victim.Mark");
    const LRESULT before = Seen(mark);
    if (before < 0 || !PostMessageW(hwnd, mark, 0, 0)) return false;
    const ULONGLONG end = GetTickCount64() + 5000;
    while (GetTickCount64() < end) {
      if (Seen(mark) > before) return true;
      Sleep(1);
    }
    return false;
  }
  std::u16string Title() {
    char16_t buf[64] = {};
    GetWindowTextW(hwnd, buf, 64);
    return buf;
  }
  int Pid() const { return static_cast<int>(peer.pi.dwProcessId); }
};

// A connection to another process's socket that writes frames by hand.
class RawConnection {
 public:
  explicit RawConnection(int pid, bool blocking = true) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = win32::SessionDirectory() + "/proc/" + std::to_string(pid) + ".sock";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS && errno != EAGAIN) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Write: the bytes whole; false when the peer closed.
  bool Write(const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
      ssize_t w = send(fd_, p, len, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      len -= static_cast<size_t>(w);
    }
    return true;
  }
  bool WriteFrame(const Frame& f) { return Write(&f, sizeof f); }
  // ClosedByPeer: true once reading shows the peer closed within timeoutMs.
  bool ClosedByPeer(int timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    char buf[4096];
    while (GetTickCount64() < end) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 50) <= 0) continue;
      ssize_t r = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

Frame MakeFrame(uint32_t type, HWND hwnd, UINT msg, uint64_t wParam, int64_t lParam) {
  Frame f{};
  f.type = type;
  f.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
  f.msg = msg;
  f.wParam = wParam;
  f.lParam = lParam;
  return f;
}

// SyncThrough: as Victim::Sync, for what was written on the raw connection.
bool SyncThrough(Victim& v, RawConnection& raw) {
  const UINT mark = RegisterWindowMessageW(u"W32Victim.Mark");
  const LRESULT before = v.Seen(mark);
  if (before < 0 || !raw.WriteFrame(MakeFrame(win32::detail::kPost, v.hwnd, mark, 0, 0)))
    return false;
  const ULONGLONG end = GetTickCount64() + 5000;
  while (GetTickCount64() < end) {
    if (v.Seen(mark) > before) return true;
    Sleep(1);
  }
  return false;
}

// ProcStatus: a "Key:" value of /proc/<pid>/status, in its own unit.
long ProcStatus(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// CpuTicks: user plus system time of a process, in clock ticks.
long CpuTicks(int pid) {
  const std::string all = testsupport::ReadProcFile(pid, "stat");
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

LRESULT SendCopyData(HWND to, const std::u16string& text, DWORD* error = nullptr) {
  COPYDATASTRUCT cds{2024, static_cast<DWORD>((text.size() + 1) * 2),
                     const_cast<char16_t*>(text.c_str())};
  DWORD_PTR r = 0;
  SetLastError(0);
  LRESULT ok = SendMessageTimeoutW(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                   SMTO_ABORTIFHUNG, 3000, &r);
  if (error) *error = ok ? 0 : GetLastError();
  return ok ? static_cast<LRESULT>(r) : -1;
}

TEST(Foreign, MessagesOutsideTheFilterNeverArrive) {
  Victim v("W32VictimFilter");
  ASSERT_NE(v.hwnd, nullptr);
  const DWORD tid = static_cast<DWORD>(v.Control(7));
  const LPARAM bogus = 0x10;  // no pointer of the victim's
  struct Case {
    const char* how;  // "post", "send" or "thread"
    UINT msg;
    WPARAM wParam;
  } cases[] = {
      {"post", WM_CLOSE, 0},   {"send", WM_CLOSE, 0},   {"post", WM_QUIT, 0},
      {"thread", WM_QUIT, 0},  {"send", WM_SETTEXT, 0}, {"send", WM_GETTEXT, 64},
      {"post", WM_DESTROY, 0}, {"send", WM_USER, 0},    {"post", 2024, 0x1234},
      {"thread", WM_USER, 0},  {"send", 0x10000, 0},    {"post", WM_NCCREATE, 0},
  };
  std::vector<LRESULT> before;
  for (const Case& c : cases) before.push_back(v.Seen(c.msg));  // its own WM_NCCREATE, say
  for (const Case& c : cases) {
    const std::string how = c.how;
    if (how == "send") {
      DWORD_PTR r = 0;
      EXPECT_EQ(SendMessageTimeoutW(v.hwnd, c.msg, c.wParam, bogus, SMTO_NORMAL, 3000, &r), 0)
          << c.msg;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.msg;
    } else if (how == "post") {
      EXPECT_TRUE(PostMessageW(v.hwnd, c.msg, c.wParam, bogus)) << c.msg;  // dropped over there
    } else {
      EXPECT_TRUE(PostThreadMessageW(tid, c.msg, c.wParam, bogus)) << c.msg;
    }
  }
  ASSERT_TRUE(v.Sync());
  ASSERT_TRUE(v.Alive());
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(v.Seen(cases[i].msg), before[i]) << cases[i].how << " " << cases[i].msg;
  EXPECT_EQ(v.Title(), u"victim");
  EXPECT_TRUE(IsWindow(v.hwnd));
  // What passes: WM_NULL, registered messages, and WM_COPYDATA sent, which the process allowed.
  DWORD_PTR r = 7;
  EXPECT_NE(SendMessageTimeoutW(v.hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &r), 0);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(v.Seen(WM_NULL), 1);
  const std::u16string text = u"/enablef12 -debug";
  EXPECT_EQ(SendCopyData(v.hwnd, text), Fnv(text.c_str(), static_cast<DWORD>(text.size() + 1) * 2));
  EXPECT_EQ(v.Seen(WM_COPYDATA), 1);
  EXPECT_EQ(v.peer.Wait(0), static_cast<DWORD>(STILL_ACTIVE));
}

TEST(Foreign, FilterFollowsWhatTheReceiverAllowed) {
  Victim v("W32VictimAllow");
  ASSERT_NE(v.hwnd, nullptr);
  constexpr UINT kMsg = WM_USER + 77;
  auto arrives = [&] {
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(v.hwnd, kMsg, 0, 0, SMTO_NORMAL, 3000, &r) != 0;
  };
  // Each step: a control request of the victim, then whether kMsg arrives.
  struct Step {
    WPARAM op;  // 3 allow for the window, 4 disallow for it, 5 add for the process, 6 remove
    bool arrives;
  } steps[] = {{0, false}, {3, true}, {4, false}, {5, true},
               {4, true},  {3, true}, {6, true},  {4, false}};
  for (const Step& s : steps) {
    if (s.op) {
      EXPECT_EQ(v.Control(s.op, kMsg), 1) << s.op;
    }
    EXPECT_EQ(arrives(), s.arrives) << "after op " << s.op;
  }
  // An allowance cannot open the way for a pointer.
  EXPECT_EQ(v.Control(3, WM_SETTEXT), 1);
  DWORD_PTR r = 0;
  EXPECT_EQ(SendMessageTimeoutW(v.hwnd, WM_SETTEXT, 0, 0x10, SMTO_NORMAL, 3000, &r), 0);
  EXPECT_EQ(v.Title(), u"victim");
  EXPECT_TRUE(v.Alive());
}

TEST(Foreign, ChangeWindowMessageFilterExReportsAndRefuses) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"W32FilterOwn";
  RegisterClassExW(&wc);
  HWND own = CreateWindowExW(0, u"W32FilterOwn", u"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(own, nullptr);
  constexpr UINT kMsg = WM_USER + 78;
  struct Case {
    DWORD action;
    DWORD ext;
  } cases[] = {{MSGFLT_ALLOW, MSGFLTINFO_NONE},
               {MSGFLT_ALLOW, MSGFLTINFO_ALREADYALLOWED_FORWND},
               {MSGFLT_DISALLOW, MSGFLTINFO_NONE},
               {MSGFLT_DISALLOW, MSGFLTINFO_ALREADYDISALLOWED_FORWND},
               {MSGFLT_RESET, MSGFLTINFO_NONE}};
  for (const Case& c : cases) {
    CHANGEFILTERSTRUCT st{sizeof st, 99};
    EXPECT_TRUE(ChangeWindowMessageFilterEx(own, kMsg, c.action, &st)) << c.action;
    EXPECT_EQ(st.ExtStatus, c.ext) << c.action;
  }
  ASSERT_TRUE(ChangeWindowMessageFilter(kMsg, MSGFLT_ADD));
  CHANGEFILTERSTRUCT st{sizeof st, 99};
  EXPECT_TRUE(ChangeWindowMessageFilterEx(own, kMsg, MSGFLT_DISALLOW, &st));
  EXPECT_EQ(st.ExtStatus, static_cast<DWORD>(MSGFLTINFO_ALLOWED_HIGHER));
  EXPECT_TRUE(ChangeWindowMessageFilter(kMsg, MSGFLT_REMOVE));
  EXPECT_FALSE(ChangeWindowMessageFilter(kMsg, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CHANGEFILTERSTRUCT bad{3, 0};
  EXPECT_FALSE(ChangeWindowMessageFilterEx(own, kMsg, MSGFLT_ALLOW, &bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ChangeWindowMessageFilterEx(own, kMsg, 7, nullptr));
  // Another process's window is not ours to open.
  Victim v("W32VictimOther");
  ASSERT_NE(v.hwnd, nullptr);
  EXPECT_FALSE(ChangeWindowMessageFilterEx(v.hwnd, kMsg, MSGFLT_ALLOW, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  DestroyWindow(own);
}

TEST(Foreign, PostedCopyDataIsNeverDelivered) {
  Victim v("W32VictimCopy");
  ASSERT_NE(v.hwnd, nullptr);
  // What PostMessageW refuses to write, written by hand: 56 bytes, lParam an address of nobody's.
  RawConnection raw(v.Pid());
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(raw.WriteFrame(MakeFrame(win32::detail::kPost, v.hwnd, WM_COPYDATA, 0, 0x1234)));
  Frame toThread = MakeFrame(win32::detail::kPostThread, nullptr, WM_COPYDATA, 0, 0x1234);
  toThread.tid = static_cast<uint32_t>(v.Control(7));
  ASSERT_TRUE(raw.WriteFrame(toThread));
  // A sent WM_COPYDATA without its payload is not delivered either.
  ASSERT_TRUE(raw.WriteFrame(MakeFrame(win32::detail::kSend, v.hwnd, WM_COPYDATA, 0, 0x1234)));
  ASSERT_TRUE(SyncThrough(v, raw));
  ASSERT_TRUE(v.Alive());
  EXPECT_EQ(v.Seen(WM_COPYDATA), 0);
  const std::u16string text(3000, u'q');
  EXPECT_EQ(SendCopyData(v.hwnd, text), Fnv(text.c_str(), static_cast<DWORD>(text.size() + 1) * 2));
  EXPECT_EQ(v.Seen(WM_COPYDATA), 1);
}

TEST(Foreign, TimerCallbackComesFromTheReceiversOwnList) {
  Victim v("W32VictimTimer");
  ASSERT_NE(v.hwnd, nullptr);
  // The victim allows WM_TIMER, has timer 7 with a callback of its own and no timer 8.
  struct Case {
    WPARAM id;
    LPARAM lParam;
    LRESULT ownTicks;
    LRESULT seen;  // WM_TIMER at the window procedure
  } cases[] = {{7, 0xdead, 1, 0}, {8, 0xdead, 1, 0}, {8, 0, 1, 1}, {7, 0, 1, 2}};
  for (const Case& c : cases) {
    ASSERT_TRUE(PostMessageW(v.hwnd, WM_TIMER, c.id, c.lParam));
    ASSERT_TRUE(v.Sync()) << c.id << " " << c.lParam;
    ASSERT_TRUE(v.Alive()) << c.id << " " << c.lParam;
    EXPECT_EQ(v.Control(2), c.ownTicks) << c.id << " " << c.lParam;
    EXPECT_EQ(v.Seen(WM_TIMER), c.seen) << c.id << " " << c.lParam;
  }
}

TEST(Foreign, OversizedAndUnfinishedFramesAreBounded) {
  Victim v("W32VictimSize");
  ASSERT_NE(v.hwnd, nullptr);
  const long rssBefore = ProcStatus(v.Pid(), "VmRSS");
  // Beyond what any frame may hold: the connection is dropped at the header.
  {
    RawConnection raw(v.Pid());
    Frame f = MakeFrame(win32::detail::kSend, v.hwnd, WM_COPYDATA, 0, 0);
    f.payloadLen = 256u << 20;
    ASSERT_TRUE(raw.WriteFrame(f));
    EXPECT_TRUE(raw.ClosedByPeer(3000));
  }
  // A payload on a frame that never carries one breaks the stream too.
  {
    RawConnection raw(v.Pid());
    Frame f = MakeFrame(win32::detail::kPost, v.hwnd, WM_USER, 0, 0);
    f.payloadLen = 16;
    ASSERT_TRUE(raw.WriteFrame(f));
    EXPECT_TRUE(raw.ClosedByPeer(3000));
  }
  // Many connections each stop one byte short of a frame of the largest size.
  constexpr int kConnections = 24;
  std::vector<std::unique_ptr<RawConnection>> held;
  std::vector<char> chunk(win32::detail::kMaxPayload - 1, 'x');
  for (int i = 0; i < kConnections; ++i) {
    held.push_back(std::make_unique<RawConnection>(v.Pid()));
    Frame f = MakeFrame(win32::detail::kSend, v.hwnd, WM_COPYDATA, 0, 0);
    f.id = 1;
    f.payloadLen = win32::detail::kMaxPayload;
    ASSERT_TRUE(held.back()->WriteFrame(f));
    ASSERT_TRUE(held.back()->Write(chunk.data(), chunk.size()));
  }
  ASSERT_TRUE(v.Alive());
#ifndef __SANITIZE_THREAD__  // its shadow memory grows with every byte touched
  const long grown = ProcStatus(v.Pid(), "VmRSS") - rssBefore;
  EXPECT_LT(grown, static_cast<long>(win32::detail::kTotalPayloadCap / 1024 + 16 * 1024))
      << "KiB held for " << kConnections << " unfinished frames";
#endif
  // While the caps are full a WM_COPYDATA of the largest size is refused, never queued.
  const std::u16string text(win32::detail::kMaxCopyData / 2 - 1, u'z');
  DWORD error = 0;
  EXPECT_EQ(SendCopyData(v.hwnd, text, &error), -1);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  // Once the connections go, their charge goes with them.
  held.clear();
  LRESULT answer = -1;
  for (int i = 0; i < 50 && answer == -1; ++i, Sleep(20)) answer = SendCopyData(v.hwnd, text);
  EXPECT_EQ(answer, Fnv(text.c_str(), static_cast<DWORD>(text.size() + 1) * 2));
  // The sender refuses what no receiver takes.
  EXPECT_EQ(SendCopyData(v.hwnd, std::u16string(win32::detail::kMaxCopyData / 2, u'z'), &error),
            -1);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  EXPECT_TRUE(v.Alive());
}

TEST(Foreign, BurstOfFramesIsReadInLinearTime) {
  Victim v("W32VictimBurst");
  ASSERT_NE(v.hwnd, nullptr);
  // 200,000 posted frames (11 MB) in one stream, each refused by the filter
  // once read, so that reading is all the work there is.
  constexpr int kFrames = 200000;
  std::vector<Frame> frames(kFrames, MakeFrame(win32::detail::kPost, v.hwnd, WM_USER, 0, 0));
  RawConnection raw(v.Pid());
  ASSERT_TRUE(raw.ok());
  const long ticks0 = CpuTicks(v.Pid());
  ASSERT_TRUE(raw.Write(frames.data(), frames.size() * sizeof(Frame)));
  shutdown(raw.fd(), SHUT_WR);
  EXPECT_TRUE(raw.ClosedByPeer(20000));  // the victim has read it all
  ASSERT_TRUE(v.Alive());
  // Its own time, whatever else the machine does: reading 11 MB frame by frame
  // costs a fraction of a second when each frame is taken without moving the rest.
  const long used = CpuTicks(v.Pid()) - ticks0;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "ticks for the burst";
}

// Sends written by hand as fast as the socket takes them, with the replies
// read or never read; the victim's own thread must keep serving others.
void FloodWithSends(Victim& v, bool readReplies, int& overQuota, int& handled) {
  const UINT slow = RegisterWindowMessageW(u"W32Victim.Slow");
  RawConnection raw(v.Pid());
  ASSERT_TRUE(raw.ok());
  std::atomic<bool> done{false}, hangingUp{false};
  std::atomic<int> handledSoFar{0}, repliesRead{0};
  std::thread reader([&] {
    std::vector<char> in;
    char buf[65536];
    while (!done && readReplies) {
      pollfd pfd{raw.fd(), POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) continue;
      ssize_t r = recv(raw.fd(), buf, sizeof buf, 0);
      if (r <= 0) break;
      in.insert(in.end(), buf, buf + r);
      size_t at = 0;
      for (; at + sizeof(Frame) <= in.size(); at += sizeof(Frame)) {
        Frame f;
        std::memcpy(&f, in.data() + at, sizeof f);
        if (f.flags & win32::detail::kOverQuota) ++overQuota;
        if (f.flags & win32::detail::kHandled) {
          ++handled;
          ++handledSoFar;
        }
        ++repliesRead;
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    }
  });
  constexpr int kSends = 20000;
  std::vector<Frame> frames(kSends, MakeFrame(win32::detail::kSend, v.hwnd, slow, 0, 0));
  for (int i = 0; i < kSends; ++i) frames[i].id = static_cast<uint64_t>(i + 1);
  // Written in bursts of 500, faster than the victim handles them. A reading
  // client stays within 1,000 unread replies (56 KiB), under the victim's cap
  // on what it holds for one reader, however slowly this machine runs it.
  std::thread writer([&] {
    for (int i = 0; i < kSends; i += 500) {
      for (ULONGLONG t0 = GetTickCount64();
           readReplies && !hangingUp && i - repliesRead > 500 && GetTickCount64() - t0 < 10000;)
        Sleep(1);
      if (!raw.Write(&frames[i], 500 * sizeof(Frame))) return;
      Sleep(1);
    }
  });
  // Meanwhile every answer to another client comes quickly.
  ULONGLONG worst = 0;
  for (int i = 0; i < 20; ++i) {
    const ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(v.Control(0), 1);
    worst = std::max(worst, GetTickCount64() - t0);
    Sleep(20);
  }
  EXPECT_LT(worst, 1000u);
  if (!readReplies) {
    EXPECT_TRUE(raw.ClosedByPeer(10000)) << "a reader of nothing is dropped";
  } else {
    // On a loaded machine the slow handler may not have answered yet.
    for (ULONGLONG t0 = GetTickCount64(); handledSoFar == 0 && GetTickCount64() - t0 < 10000;) Sleep(20);
  }
  hangingUp = true;
  shutdown(raw.fd(), SHUT_RDWR);
  writer.join();
  Sleep(100);
  done = true;
  reader.join();
}

TEST(Foreign, SendFloodIsCappedAndNeverBlocksTheReceiver) {
  Victim v("W32VictimFlood");
  ASSERT_NE(v.hwnd, nullptr);
  int overQuota = 0, handled = 0;
  FloodWithSends(v, true, overQuota, handled);
  EXPECT_GT(overQuota, 0) << "unanswered sends of one connection are capped";
  EXPECT_GT(handled, 0);
  EXPECT_TRUE(v.Alive());
  overQuota = handled = 0;
  FloodWithSends(v, false, overQuota, handled);
  EXPECT_TRUE(v.Alive());
}

TEST(Foreign, SentMessagesWaitingForOneThreadAreCapped) {
  Victim v("W32VictimQueue");
  ASSERT_NE(v.hwnd, nullptr);
  // While the victim's thread is held, 24 connections send 64 messages each.
  ASSERT_TRUE(PostMessageW(v.hwnd, RegisterWindowMessageW(u"W32Victim.Pause"), 700, 0));
  ASSERT_EQ(v.peer.ReadLine(), "paused");
  constexpr int kConnections = 24, kEach = 64;
  std::vector<std::unique_ptr<RawConnection>> conns;
  std::vector<Frame> frames(kEach, MakeFrame(win32::detail::kSend, v.hwnd, v.control, 0, 0));
  for (int i = 0; i < kConnections; ++i) {
    conns.push_back(std::make_unique<RawConnection>(v.Pid()));
    ASSERT_TRUE(conns.back()->Write(frames.data(), frames.size() * sizeof(Frame)));
  }
  // Every send gets its reply: handled, or refused at once for the full queue.
  int handled = 0, overQuota = 0;
  for (auto& c : conns) {
    for (int i = 0; i < kEach; ++i) {
      Frame f{};
      size_t have = 0;
      while (have < sizeof f) {
        pollfd pfd{c->fd(), POLLIN, 0};
        ASSERT_GT(poll(&pfd, 1, 5000), 0);
        ssize_t r = recv(c->fd(), reinterpret_cast<char*>(&f) + have, sizeof f - have, 0);
        ASSERT_GT(r, 0);
        have += static_cast<size_t>(r);
      }
      if (f.flags & win32::detail::kHandled) ++handled;
      if (f.flags & win32::detail::kOverQuota) ++overQuota;
    }
  }
  EXPECT_EQ(handled, 1000);
  EXPECT_EQ(overQuota, kConnections * kEach - 1000);
  EXPECT_TRUE(v.Alive());
}

TEST(Foreign, ForgedDirectoryRecordsAreNeitherWaitedForNorHeld) {
  Victim v("W32VictimRecords");
  ASSERT_NE(v.hwnd, nullptr);
  // Window records are files any process of the session may write.
  const std::string folder = win32::SessionDirectory() + "/wnd/";
  const uint32_t fifo = 0x7FFEFF01, huge = 0x7FFEFF02;
  ASSERT_EQ(mkfifo((folder + std::to_string(fifo)).c_str(), 0600), 0);
  {
    std::ofstream f(folder + std::to_string(huge));
    f << v.Pid() << " 0 " << v.Pid() << " 0\nW32Forged\n" << std::string(32 << 20, 't') << "\n";
  }
  const long rssBefore = ProcStatus(v.Pid(), "VmRSS");
  for (uint32_t h : {fifo, huge}) EXPECT_EQ(v.Control(8, h), 0) << h;
  EXPECT_EQ(v.Control(9), 0);
  EXPECT_LT(ProcStatus(v.Pid(), "VmRSS") - rssBefore, 16 * 1024);
  EXPECT_TRUE(v.Alive());
  unlink((folder + std::to_string(fifo)).c_str());
  unlink((folder + std::to_string(huge)).c_str());
}

TEST(Foreign, RunningOutOfDescriptorsBacksOffAndKeepsServing) {
  Victim v("W32VictimFds", "40");
  ASSERT_NE(v.hwnd, nullptr);
  ASSERT_TRUE(v.Alive());  // this thread's connection is open before the flood
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (int i = 0; i < 120; ++i) flood.push_back(std::make_unique<RawConnection>(v.Pid(), false));
  Sleep(200);
  const long ticks0 = CpuTicks(v.Pid());
  Sleep(600);
  const long used = CpuTicks(v.Pid()) - ticks0;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 6) << "ticks spent in 0.6 s without descriptors";
  EXPECT_TRUE(v.Alive());
  // Once descriptors are free again, new connections are taken.
  flood.clear();
  LRESULT fresh = -1;
  std::thread other([&] {
    const ULONGLONG end = GetTickCount64() + 5000;
    while (fresh != 1 && GetTickCount64() < end) fresh = v.Control(0);
  });
  other.join();
  EXPECT_EQ(fresh, 1);
}

}  // namespace
