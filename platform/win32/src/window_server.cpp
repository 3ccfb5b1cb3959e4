// The process's server for messages of other processes: one socket per
// process, read by one thread; and each thread's connections to others.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "message_filter.h"
#include "messaging.h"
#include "wire.h"

using win32::detail::Connection;
using win32::detail::Frame;
using win32::detail::InFrame;
using win32::detail::kAbortIfHung;
using win32::detail::kHung;
using win32::detail::kOverQuota;
using win32::detail::kPost;
using win32::detail::kPostThread;
using win32::detail::kRefused;
using win32::detail::kReply;
using win32::detail::kSend;
using win32::detail::MonotonicNs;

namespace win32 {
namespace messaging {
namespace {

struct Server {
  std::once_flag once;
  int listenFd = -1;
  int epollFd = -1;
  std::map<int, std::shared_ptr<Connection>> conns;
};

Server& S() {
  static Server* s = new Server;
  return *s;
}

// A frame read by the server thread. What comes from another process is
// queued only when the filter lets it through; a posted WM_COPYDATA carries
// nothing but an address of its sender and is never queued.
void OnFrame(const std::shared_ptr<Connection>& c, InFrame& in) {
  const Frame& f = in.frame;
  const bool foreign = c->peerPid != getpid();
  const HWND h = f.type == kPostThread ? nullptr : ToHwnd(f.hwnd);
  const bool allowed = (!foreign || win32::detail::ForeignMessageAllowed(h, f.msg)) &&
                       (f.type == kSend || f.msg != WM_COPYDATA);
  switch (f.type) {
    case kPost:
      if (!allowed) return;
      if (auto q = WindowQueue(f.hwnd))
        PushPosted(q, MakeMsg(h, f.msg, f.wParam, f.lParam, c->peerPid));
      return;
    case kPostThread:
      if (!allowed) return;
      if (auto q = ThreadQueueOf(f.tid))
        PushPosted(q, MakeMsg(nullptr, f.msg, f.wParam, f.lParam, c->peerPid));
      return;
    case kSend: {
      auto q = WindowQueue(f.hwnd);
      if (in.overQuota) return ReplyTo(c, f.id, kOverQuota, 0);
      if (!q) return ReplyTo(c, f.id, 0, 0);
      if (!allowed) return ReplyTo(c, f.id, kRefused, 0);
      if ((f.flags & kAbortIfHung) && q->Hung()) return ReplyTo(c, f.id, kHung, 0);
      auto sm = std::make_shared<SentMessage>();
      sm->conn = c;
      sm->id = f.id;
      sm->charge = std::move(in.charge);
      if (!sm->charge.TakeSend(*c)) return Complete(sm, kOverQuota, 0);
      sm->hwnd = h;
      sm->msg = f.msg;
      sm->wParam = f.wParam;
      sm->lParam = f.lParam;
      sm->payload.swap(in.payload);
      sm->copied = f.msg == WM_COPYDATA;
      sm->senderPid = c->peerPid;
      if (!PushSent(q, sm))
        Complete(sm, GetLastError() == ERROR_NOT_ENOUGH_QUOTA ? kOverQuota : 0, 0);
      return;
    }
    default:
      return;
  }
}

// Accepting is paused this long after the process ran out of descriptors
// (the listening socket stays readable and would wake the loop at once),
// doubling up to a second while no connection at all could be taken.
constexpr int64_t kAcceptBackoffNs = 50000000;
constexpr int64_t kAcceptBackoffMaxNs = 1000000000;

// Accepts what waits and counts it in `accepted`; false when out of descriptors or memory.
bool AcceptAll(Server& s, int& accepted) {
  accepted = 0;
  for (;;) {
    int cfd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (cfd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
    }
    ++accepted;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(cfd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      close(cfd);  // only processes of this user take part
      continue;
    }
    auto c = std::make_shared<Connection>();
    c->fd = cfd;
    c->peerPid = cred.pid;
    c->serving = true;
    c->epollFd = s.epollFd;
    s.conns[cfd] = c;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = cfd;
    epoll_ctl(s.epollFd, EPOLL_CTL_ADD, cfd, &ev);
  }
}

void WatchListener(Server& s, bool on) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = s.listenFd;
  epoll_ctl(s.epollFd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, s.listenFd, &ev);
}

void DropConnection(Server& s, std::map<int, std::shared_ptr<Connection>>::iterator it) {
  auto c = it->second;
  epoll_ctl(s.epollFd, EPOLL_CTL_DEL, c->fd, nullptr);
  s.conns.erase(it);
  // Replies still owed hold the connection; the fd closes with the last one.
  win32::detail::CloseForWriting(*c);
  c->current = InFrame{};
}

void ServerLoop() {
  auto& s = S();
  epoll_event events[64];
  int64_t busyUntil = 0;
  int64_t acceptResume = -1, backoff = 0;
  const auto onFrame = [](const std::shared_ptr<Connection>& c) {
    return [c](InFrame& in) { OnFrame(c, in); };
  };
  for (;;) {
    int timeout = -1;
    if (acceptResume >= 0) {
      const int64_t left = acceptResume - MonotonicNs();
      timeout = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
    }
    // Right after traffic, look again without sleeping for a short while.
    int n = epoll_wait(s.epollFd, events, 64, 0);
    while (n == 0 && MonotonicNs() < busyUntil) n = epoll_wait(s.epollFd, events, 64, 0);
    if (n == 0) n = epoll_wait(s.epollFd, events, 64, timeout);
    busyUntil = MonotonicNs() + kSpinNs;
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (acceptResume >= 0 && MonotonicNs() >= acceptResume) {
      acceptResume = -1;
      WatchListener(s, true);
    }
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == s.listenFd) {
        int accepted = 0;
        if (AcceptAll(s, accepted)) {
          backoff = 0;
        } else if (acceptResume < 0) {
          // Keep serving the open connections; try again later.
          WatchListener(s, false);
          backoff =
              backoff && !accepted ? std::min(backoff * 2, kAcceptBackoffMaxNs) : kAcceptBackoffNs;
          acceptResume = MonotonicNs() + backoff;
        }
        continue;
      }
      auto it = s.conns.find(fd);
      if (it == s.conns.end()) continue;
      auto c = it->second;
      bool ok = true;
      if (events[i].events & EPOLLOUT) ok = win32::detail::FlushOutbox(*c);
      if (ok && (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        ok = win32::detail::ReadFrames(*c, onFrame(c)) == win32::detail::ReadStatus::kOpen;
      if (!ok) DropConnection(s, it);
    }
  }
}

}  // namespace

// ReplyTo: answers a send of another process without waiting for it to read.
void ReplyTo(const std::shared_ptr<Connection>& conn, uint64_t id, uint32_t flags, LRESULT result) {
  Frame f{};
  f.type = kReply;
  f.id = id;
  f.flags = flags;
  f.result = result;
  win32::detail::QueueReply(conn, f);
}

void StartServer() {
  auto& s = S();
  std::call_once(s.once, [&] {
    const int fd = win32::detail::ListenSocket();
    if (fd < 0) return;
    std::atexit(win32::detail::RemoveProcessSocket);
    s.listenFd = fd;
    s.epollFd = epoll_create1(EPOLL_CLOEXEC);
    WatchListener(s, true);
    std::thread(ServerLoop).detach();
  });
}

std::shared_ptr<Connection> OutConnection(int pid) {
  auto it = t_state.out.find(pid);
  if (it != t_state.out.end()) return it->second;
  auto c = win32::detail::Connect(pid);
  if (c) t_state.out[pid] = c;
  return c;
}

void DropOutConnection(int pid) { t_state.out.erase(pid); }

}  // namespace messaging
}  // namespace win32

void win32::detail::RemoveProcessSocket() {
  if (win32::messaging::S().listenFd >= 0) unlink(win32::detail::SocketPath(getpid()).c_str());
}
