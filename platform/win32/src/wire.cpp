// Frames between processes: connecting, bounded reading, writing.
#include "wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "win32/window.h"

namespace win32 {
namespace detail {
namespace {

// Payload bytes charged over all connections together. Atomic because a charge travels with its
// message and may be released on another thread than the one that took it.
std::atomic<size_t> g_totalPayload{0};

// Fills a socket address for path; long paths go through /proc/self/fd of the folder.
bool MakeAddress(const std::string& path, sockaddr_un& addr, int& dirFd) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  dirFd = -1;
  std::string use = path;
  // The path needs room for its terminating zero, so a path exactly as long as sun_path already
  // takes the detour.
  if (use.size() >= sizeof addr.sun_path) {
    size_t slash = path.rfind('/');
    // With the folder open as descriptor 7, the address becomes "/proc/self/fd/7/12.sock". It
    // works only while that descriptor is open, so it is handed back in dirFd for the caller to
    // hold until bind or connect is done.
    dirFd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    use = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
    if (use.size() >= sizeof addr.sun_path) return false;
  }
  std::memcpy(addr.sun_path, use.c_str(), use.size() + 1);
  return true;
}

bool WriteAll(int fd, const void* data, size_t len, int64_t deadlineNs) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // by default end the process.
    ssize_t w = send(fd, p, len, MSG_NOSIGNAL);
    if (w > 0) {
      p += w;
      len -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int timeout = -1;
      // The deadline is looked at only when the socket is full, so data that can go out at once is
      // written even if the time is already up. A negative deadline waits without limit.
      if (deadlineNs >= 0) {
        int64_t left = deadlineNs - MonotonicNs();
        if (left <= 0) return false;
        timeout = static_cast<int>(left / 1000000 + 1);
      }
      pollfd pfd{fd, POLLOUT, 0};
      if (poll(&pfd, 1, timeout) <= 0 && errno != EINTR) return false;
      if (pfd.revents & (POLLERR | POLLHUP)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Writes as much of the outbox as the socket takes now; false when broken.
bool WriteOutbox(Connection& c) {
  while (!c.outbox.empty()) {
    ssize_t w = send(c.fd, c.outbox.data(), c.outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      c.outbox.erase(0, static_cast<size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    // A full socket counts as success: the rest stays in the outbox for later. Both callers hold
    // writeMutex, which guards the outbox.
    return w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void WatchWritable(Connection& c, bool on) {
  if (c.epollFd < 0) return;
  epoll_event ev{};
  // EPOLL_CTL_MOD replaces the whole mask, so the read events are repeated. EPOLLOUT must go off
  // once the outbox is empty, or a writable socket would wake the server loop without pause.
  ev.events = EPOLLIN | EPOLLRDHUP | (on ? EPOLLOUT : 0u);
  ev.data.fd = c.fd;
  epoll_ctl(c.epollFd, EPOLL_CTL_MOD, c.fd, &ev);
}

// A header that no process of the layer sends breaks the stream.
bool HeaderValid(const Connection& c, const Frame& f) {
  switch (f.type) {
    case kPost:
    case kPostThread:
    case kReply:
      return f.payloadLen == 0;
    case kSend:
      // Only the serving side takes a payload, and only for WM_COPYDATA. The length is checked
      // before any memory is set aside for it.
      return f.payloadLen == 0 ||
             (c.serving && f.msg == WM_COPYDATA && f.payloadLen <= kMaxPayload);
    default:
      return false;
  }
}

// Feeds bytes into the frame being assembled; false when the stream is broken.
bool Consume(Connection& c, const char* p, size_t n, const std::function<void(InFrame&)>& onFrame) {
  // The handler may move the payload and the charge out of `current`. The reset releases a charge
  // it left behind and readies the connection for the next header.
  auto deliver = [&] {
    onFrame(c.current);
    c.current = InFrame{};
    c.headHave = 0;
    c.payloadHave = 0;
  };
  while (n > 0) {
    // Bytes arrive in pieces of any size, so progress is kept in the connection: a header split
    // over two reads is completed by the next call, and one read may hold several frames.
    if (c.headHave < sizeof c.head) {
      const size_t k = std::min(n, sizeof c.head - c.headHave);
      std::memcpy(c.head + c.headHave, p, k);
      c.headHave += k;
      p += k;
      n -= k;
      if (c.headHave < sizeof c.head) return true;
      Frame& f = c.current.frame;
      std::memcpy(&f, c.head, sizeof f);
      if (!HeaderValid(c, f)) return false;
      // Delivered here and not on the next pass: when the header ends the input, the loop stops
      // and the frame would lie until more bytes came.
      if (f.payloadLen == 0) {
        deliver();
      } else if (c.current.charge.TakeBytes(c, f.payloadLen)) {
        c.current.payload.resize(f.payloadLen);
      } else {
        c.skip = f.payloadLen;  // read past it; the frame is answered as over quota
        c.current.overQuota = true;
      }
      continue;
    }
    if (c.skip > 0) {
      // With 100000 bytes to skip and 65536 at hand, 34464 remain for the next read. Skipping
      // keeps the stream in step, so the frames after this one can still be read.
      const size_t k = std::min(n, c.skip);
      c.skip -= k;
      p += k;
      n -= k;
      if (c.skip == 0) deliver();
      continue;
    }
    const size_t want = c.current.payload.size() - c.payloadHave;
    const size_t k = std::min(n, want);
    std::memcpy(c.current.payload.data() + c.payloadHave, p, k);
    c.payloadHave += k;
    p += k;
    n -= k;
    if (c.payloadHave == c.current.payload.size()) deliver();
  }
  return true;
}

}  // namespace

InputCharge::InputCharge(InputCharge&& other) noexcept
    : conn_(other.conn_), bytes_(other.bytes_), send_(other.send_) {
  // The source is emptied so that the amounts are given back once, by the new owner.
  other.conn_ = nullptr;
  other.bytes_ = 0;
  other.send_ = false;
}

InputCharge& InputCharge::operator=(InputCharge&& other) noexcept {
  if (this != &other) {
    // What this charge already holds is given back first; overwriting it would leave the counters
    // too high for good.
    Release();
    conn_ = other.conn_;
    bytes_ = other.bytes_;
    send_ = other.send_;
    other.conn_ = nullptr;
    other.bytes_ = 0;
    other.send_ = false;
  }
  return *this;
}

InputCharge::~InputCharge() { Release(); }

bool InputCharge::TakeBytes(Connection& conn, size_t bytes) {
  if (conn_ && conn_ != &conn) return false;
  // Adds first and undoes on failure, so two threads cannot both pass on the same old value. With
  // a cap of 100 and 60 held, two requests for 30 see 90 and 120, and the second is taken back.
  if (conn.heldPayload.fetch_add(bytes) + bytes > kConnectionPayloadCap) {
    conn.heldPayload.fetch_sub(bytes);
    return false;
  }
  if (g_totalPayload.fetch_add(bytes) + bytes > kTotalPayloadCap) {
    g_totalPayload.fetch_sub(bytes);
    conn.heldPayload.fetch_sub(bytes);
    return false;
  }
  conn_ = &conn;
  bytes_ += bytes;
  return true;
}

bool InputCharge::TakeSend(Connection& conn) {
  // One charge stands for at most one unanswered send, and for one connection only.
  if (send_ || (conn_ && conn_ != &conn)) return false;
  if (conn.unansweredSends.fetch_add(1) + 1 > kConnectionSendCap) {
    conn.unansweredSends.fetch_sub(1);
    return false;
  }
  conn_ = &conn;
  send_ = true;
  return true;
}

void InputCharge::Release() {
  // Calling this again does nothing, as the first call clears the pointer. The connection is held
  // by plain pointer and must outlive the charge.
  if (!conn_) return;
  if (bytes_) {
    conn_->heldPayload.fetch_sub(bytes_);
    g_totalPayload.fetch_sub(bytes_);
  }
  if (send_) conn_->unansweredSends.fetch_sub(1);
  conn_ = nullptr;
  bytes_ = 0;
  send_ = false;
}

Connection::~Connection() {
  // Released while the connection's counters surely still exist; the member's own destructor then
  // finds an empty charge.
  current.charge.Release();
  if (fd >= 0) close(fd);
}

std::string SocketPath(int pid) { return SessionPath("proc/" + std::to_string(pid) + ".sock"); }

std::shared_ptr<Connection> Connect(int pid) {
  sockaddr_un addr;
  int dirFd = -1;
  if (!MakeAddress(SocketPath(pid), addr, dirFd)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (dirFd >= 0) close(dirFd);
  if (!ok) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  // Set only after connecting, so connect itself may block. From here on WriteAll depends on it: a
  // blocking send would never reach the deadline check.
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  auto c = std::make_shared<Connection>();
  c->fd = fd;
  c->peerPid = pid;
  return c;
}

int ListenSocket() {
  std::string path = SocketPath(getpid());
  sockaddr_un addr;
  int dirFd = -1;
  if (!MakeAddress(path, addr, dirFd)) return -1;
  // bind fails while the path exists, so the file has to go first.
  unlink(path.c_str());  // a socket left by a dead process with our pid
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            listen(fd, 128) == 0;
  if (dirFd >= 0) close(dirFd);
  if (!ok) {
    if (fd >= 0) close(fd);
    return -1;
  }
  chmod(path.c_str(), 0600);
  return fd;
}

bool SendFrame(Connection& c, const Frame& f, const void* payload, int64_t deadlineNs) {
  // Held over header and payload, since another frame written in between would be read as payload.
  // After a false return the stream may stop in mid-frame.
  std::lock_guard<std::mutex> lock(c.writeMutex);
  if (c.fd < 0 || c.closed) return false;
  if (!WriteAll(c.fd, &f, sizeof f, deadlineNs)) return false;
  return f.payloadLen == 0 || WriteAll(c.fd, payload, f.payloadLen, deadlineNs);
}

void QueueReply(const std::shared_ptr<Connection>& c, const Frame& f) {
  std::lock_guard<std::mutex> lock(c->writeMutex);
  if (c->closed) return;
  const bool wasEmpty = c->outbox.empty();
  c->outbox.append(reinterpret_cast<const char*>(&f), sizeof f);
  // Earlier replies still wait, so this one may only join the end; writing it now would put it
  // into the middle of another frame.
  if (!wasEmpty) {
    // The server thread is waiting for room already.
    if (c->outbox.size() > kOutboxCap) {
      c->outbox.clear();
      c->closed = true;
      // Shut down but not closed: the server loop still knows the fd, sees the hang-up and drops
      // the connection itself.
      shutdown(c->fd, SHUT_RDWR);
    }
    return;
  }
  if (!WriteOutbox(*c)) {
    c->outbox.clear();
    c->closed = true;
    shutdown(c->fd, SHUT_RDWR);
    return;
  }
  // The server loop sends the rest through FlushOutbox when the peer makes room, so the replying
  // thread never waits.
  if (!c->outbox.empty()) WatchWritable(*c, true);
}

bool FlushOutbox(Connection& c) {
  std::lock_guard<std::mutex> lock(c.writeMutex);
  if (c.closed) return false;
  if (!WriteOutbox(c)) return false;
  if (c.outbox.empty()) WatchWritable(c, false);
  return true;
}

void CloseForWriting(Connection& c) {
  std::lock_guard<std::mutex> lock(c.writeMutex);
  c.closed = true;
  c.outbox.clear();
  shutdown(c.fd, SHUT_RDWR);
}

ReadStatus ReadFrames(Connection& c, const std::function<void(InFrame&)>& onFrame) {
  constexpr size_t kReadBudget = 256u << 10;
  char buf[65536];
  size_t total = 0;
  for (;;) {
    ssize_t r = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) {
      if (!Consume(c, buf, static_cast<size_t>(r), onFrame)) return ReadStatus::kBroken;
      total += static_cast<size_t>(r);
      // A short read means the socket was most likely emptied. After four full buffers (4 * 65536
      // = 262144) the call returns as well, so one busy peer cannot hold the thread; the rest is
      // reported again by the next poll.
      if (static_cast<size_t>(r) < sizeof buf || total >= kReadBudget) return ReadStatus::kOpen;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadStatus::kOpen;
    return ReadStatus::kClosed;
  }
}

}  // namespace detail
}  // namespace win32
