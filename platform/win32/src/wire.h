// The byte stream between the processes of a session: fixed frames over one
// Unix-domain connection per sending thread and receiving process.
//
// Everything read from a connection comes from another process: frames are
// checked where they are read, their payload is bounded per frame, per
// connection and for the whole process, and replies are written without
// ever waiting for a peer that does not read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {
namespace detail {

enum FrameType : uint32_t { kPost = 1, kSend = 2, kReply = 3, kPostThread = 4 };

// Reply flags.
constexpr uint32_t kHandled = 1;    // the window procedure ran; result is its answer
constexpr uint32_t kHung = 2;       // SMTO_ABORTIFHUNG and the thread counts as hung
constexpr uint32_t kRefused = 4;    // the receiver's message filter refused it
constexpr uint32_t kOverQuota = 8;  // a queue or input cap of the receiver was reached
// Send flags.
constexpr uint32_t kAbortIfHung = 1;

struct Frame {
  uint32_t type;
  uint32_t payloadLen;
  uint64_t id;
  uint32_t hwnd;
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
  uint32_t tid;
  uint32_t flags;
  int64_t result;
};
static_assert(sizeof(Frame) == 56, "frame layout is shared by every process of a session");

// Limits on what another process can make this one hold. Only a sent
// WM_COPYDATA carries a payload (dwData as 8 bytes, then the data).
constexpr uint32_t kMaxCopyData = 4u << 20;
constexpr uint32_t kMaxPayload = 8 + kMaxCopyData;
constexpr size_t kConnectionPayloadCap = 8u << 20;  // payload held for one connection
constexpr size_t kTotalPayloadCap = 32u << 20;      // payload held for all connections
constexpr int kConnectionSendCap = 64;              // unanswered sends of one connection
constexpr size_t kOutboxCap = 64u << 10;            // unwritten reply bytes of one connection

struct Connection;

// InputCharge: payload bytes and an unanswered send taken in from a
// connection, counted against its caps until the charge is destroyed.
class InputCharge {
 public:
  InputCharge() = default;
  InputCharge(const InputCharge&) = delete;
  InputCharge& operator=(const InputCharge&) = delete;
  InputCharge(InputCharge&& other) noexcept;
  InputCharge& operator=(InputCharge&& other) noexcept;
  ~InputCharge();
  // TakeBytes: adds payload bytes; false (nothing taken) past a cap.
  bool TakeBytes(Connection& conn, size_t bytes);
  // TakeSend: adds one unanswered send; false past the connection's cap.
  bool TakeSend(Connection& conn);
  // Release: gives everything back now.
  void Release();

 private:
  Connection* conn_ = nullptr;
  size_t bytes_ = 0;
  bool send_ = false;
};

// One frame read whole from a connection.
struct InFrame {
  Frame frame{};
  std::vector<char> payload;
  InputCharge charge;      // the payload's bytes
  bool overQuota = false;  // the payload did not fit the caps and was skipped
};

struct Connection {
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  int fd = -1;
  int peerPid = 0;
  // Server side: payloads are taken (sent WM_COPYDATA) and the epoll set
  // that flushes replies; a connection made by this process takes none.
  bool serving = false;
  int epollFd = -1;

  // Reading state (one reader at a time): the frame being assembled.
  char head[sizeof(Frame)] = {};
  size_t headHave = 0;
  InFrame current;
  size_t payloadHave = 0;
  size_t skip = 0;  // payload bytes still to discard

  // Writing: guarded by writeMutex; replies that did not fit the socket wait
  // in the outbox for the server thread.
  std::mutex writeMutex;
  std::string outbox;
  bool closed = false;

  std::atomic<size_t> heldPayload{0};
  std::atomic<int> unansweredSends{0};
};

// Connect: a connection to the process's socket, non-blocking; null when it does not serve.
std::shared_ptr<Connection> Connect(int pid);
// ListenSocket: a listening socket for this process (mode 0600), or -1.
int ListenSocket();
// SocketPath: the socket file of a process of the session.
std::string SocketPath(int pid);

// SendFrame: writes the frame and its payload whole, waiting for room until
// the deadline (-1: no limit); false when the connection broke or time ran
// out, after which the stream is unusable.
bool SendFrame(Connection& c, const Frame& f, const void* payload, int64_t deadlineNs);
// QueueReply: writes a reply without waiting; what does not fit now is kept
// for FlushOutbox. A peer that lets kOutboxCap pile up is disconnected.
void QueueReply(const std::shared_ptr<Connection>& c, const Frame& f);
// FlushOutbox: writes what the outbox holds (the server thread, on EPOLLOUT);
// false when the connection broke.
bool FlushOutbox(Connection& c);
// CloseForWriting: marks the connection closed and shuts the socket down.
void CloseForWriting(Connection& c);

enum class ReadStatus { kOpen, kClosed, kBroken };
// ReadFrames: reads what is available (at most a few hundred KiB a call, so
// that one busy peer cannot hold the reader) and hands each complete frame
// to onFrame. kBroken: a frame no process of the layer sends.
ReadStatus ReadFrames(Connection& c, const std::function<void(InFrame&)>& onFrame);

}  // namespace detail
}  // namespace win32
