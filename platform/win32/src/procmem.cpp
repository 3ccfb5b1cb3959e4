// Memory and events that a process shares with the processes of its session.
//
// A process's shared region is one named mapping, mapped once at a fixed
// address in that process; the session file procmem/<pid> tells peers its
// name, its address and the process's start time. Peers map the same object
// and translate addresses. Allocations inside the region are kept in a table
// in the region's header, under a lock word in the shared memory itself.
// Shared events are handed out over an abstract local socket of the sharing
// process, only to peers of the same user, as duplicated descriptors.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "internal.h"
#include "win32/cstring.h"
#include "win32/files.h"
#include "win32/process.h"
#include "win32/procmem.h"
#include "win32/session.h"
#include "win32/text.h"

namespace {

constexpr uint64_t kMagic = 0x31454d434f525057ull;  // "WPROCME1"
// Limits the live allocations in one region; a freed slot can be used again.
constexpr int kSlots = 256;
constexpr size_t kAlign = 16;
// 64 MiB, counting the header as well as the data.
constexpr size_t kMaxRegion = size_t(1) << 26;

// Offsets count from the start of the region, header included, so they mean the same in each
// process whatever the mapping address.
struct Slot {
  uint64_t offset;
  uint64_t size;
};

// Lies at the very start of the shared memory, so each process that maps the region must agree on
// this layout. The lock word is 0 when free and 1 when held, and only the first count slots are in
// use.
struct RegionHeader {
  uint64_t magic;
  uint64_t base;
  uint64_t total;
  std::atomic<uint32_t> lock;
  uint32_t count;
  Slot slots[kSlots];  // sorted by offset
};

// Rounds the header up to a multiple of 64. With 32 bytes of fields and 256 slots of 16 bytes,
// 4128 becomes 4160, the lowest offset an allocation can have.
constexpr size_t kDataOffset = (sizeof(RegionHeader) + 63) & ~size_t(63);

// A region as this process sees it: its address in the owner and here.
struct Region {
  uint64_t start = 0;  // the owner's start time
  uint64_t base = 0;   // address in the owner
  size_t total = 0;
  HANDLE mapping = nullptr;
  BYTE* view = nullptr;
};

// Guards the regions, the set of shared events and the server flag within this process. A Region
// pointer from Peer or RegionOf may be used only while it is held, as a later lookup can erase the
// entry.
std::mutex g_lock;
// Its view stays null until ShareProcessMemory has succeeded.
Region g_own;
std::map<DWORD, Region> g_peers;

// Guards the slot table between processes, which g_lock cannot do. Take it after g_lock, as both
// allocation calls do, and hold it briefly, because waiters spin.
class RegionLock {
 public:
  explicit RegionLock(RegionHeader* h) : h_(h) {
    uint32_t expected = 0;
    while (!h_->lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
      // A failed exchange overwrites expected with the value it saw; without the reset the next
      // try could take a held lock.
      expected = 0;
      std::this_thread::yield();
    }
  }
  ~RegionLock() { h_->lock.store(0, std::memory_order_release); }

 private:
  RegionHeader* h_;
};

std::string RecordPath(DWORD pid) {
  return win32::detail::SessionPath("procmem/" + std::to_string(pid));
}

// The start time is part of the name, so a later process with the same pid gets a different
// mapping.
std::u16string MappingName(DWORD pid, uint64_t start) {
  return win32::Utf8ToUtf16("procmem_" + std::to_string(pid) + "_" + std::to_string(start));
}

// Works on a partly built region too, since each part is released only if set, and leaves it
// empty.
void Unmap(Region& r) {
  if (r.view) UnmapViewOfFile(r.view);
  if (r.mapping) CloseHandle(r.mapping);
  r = Region();
}

// Peer: the region of the process, mapped here; null when it shared none or ended.
Region* Peer(DWORD pid) {
  // The own region is never mapped a second time.
  if (pid == GetCurrentProcessId()) return g_own.view ? &g_own : nullptr;
  auto it = g_peers.find(pid);
  if (it != g_peers.end()) {
    // A live pid is not enough: the start time must match too, or the number now belongs to
    // another process and the cached view is dropped.
    if (win32::detail::ProcessAlive(static_cast<int>(pid), it->second.start)) return &it->second;
    Unmap(it->second);
    g_peers.erase(it);
  }
  std::ifstream f(RecordPath(pid));
  unsigned long long start = 0, base = 0, total = 0;
  // The same three numbers, in the same order, that ShareProcessMemory writes.
  if (!(f >> start >> base >> total)) return nullptr;
  if (!win32::detail::ProcessAlive(static_cast<int>(pid), start) || total < kDataOffset ||
      total > kMaxRegion)
    return nullptr;
  Region r;
  r.start = start;
  r.base = base;
  r.mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, MappingName(pid, start).c_str());
  if (r.mapping) r.view = static_cast<BYTE*>(MapViewOfFile(r.mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  MEMORY_BASIC_INFORMATION info{};
  // The mapping must really span the recorded size before the header is read or any later access
  // relies on total.
  if (!r.view || VirtualQuery(r.view, &info, sizeof info) == 0 || info.RegionSize < total) {
    Unmap(r);
    return nullptr;
  }
  auto* h = reinterpret_cast<RegionHeader*>(r.view);
  // Header and record must agree, so a stale or foreign object under this name is turned away.
  if (h->magic != kMagic || h->base != base || h->total != total) {
    Unmap(r);
    return nullptr;
  }
  r.total = static_cast<size_t>(total);
  // References into a std::map survive later insertions, so the returned pointer stays good until
  // this entry is erased.
  return &(g_peers[pid] = r);
}

Region* RegionOf(HANDLE process) {
  // GetCurrentProcess gives a pseudo handle and is therefore compared first. A pid of 0 means the
  // handle names no process.
  const DWORD pid = process == GetCurrentProcess() ? GetCurrentProcessId() : GetProcessId(process);
  Region* r = pid ? Peer(pid) : nullptr;
  if (!r) SetLastError(ERROR_ACCESS_DENIED);
  return r;
}

// Local: where the owner's [address, address + size) lies here, inside the
// region's data; null (ERROR_PARTIAL_COPY) otherwise.
BYTE* Local(Region* r, uint64_t address, SIZE_T size) {
  // Addresses from callers are always the owner's, so they are checked against the owner's base
  // and only then moved to the local view. With base 0x20000000, address 0x20001040 is the first
  // one accepted and becomes view + 0x1040; the header below it is out of reach.
  const uint64_t first = r->base + kDataOffset;
  const uint64_t end = r->base + r->total;
  // Comparing size with the room left avoids address + size, which could wrap around. An empty
  // range exactly at the end is accepted.
  if (address < first || address > end || size > end - address) {
    SetLastError(ERROR_PARTIAL_COPY);
    return nullptr;
  }
  return r->view + (address - r->base);
}

// ---- shared events ----
std::set<HANDLE> g_sharedEvents;
bool g_serverStarted = false;

// Owner and peer each compute this name from the pid and start time, so it needs no record. The
// length covers only the bytes in use, because in an abstract name trailing NULs would count as
// part of it.
sockaddr_un EventAddress(DWORD pid, uint64_t start, socklen_t* length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = "win32-procmem-" + win32::detail::SessionTag() + "-" +
                           std::to_string(pid) + "-" + std::to_string(start);
  // Abstract name: a leading NUL, no file.
  std::memcpy(addr.sun_path + 1, name.data(), std::min(name.size(), sizeof addr.sun_path - 2));
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                   std::min(name.size(), sizeof addr.sun_path - 2));
  return addr;
}

// One second each way, so a silent partner cannot hold up the caller or the single server thread
// for good.
void SetTimeouts(int fd) {
  timeval tv{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Answers one request: the peer sends a handle value as 8 bytes and gets one byte back, with the
// descriptor attached if the handle is shared. A peer of another user, or a short request, gets no
// reply.
void AnswerOne(int conn) {
  SetTimeouts(conn);
  ucred cred{};
  socklen_t len = sizeof cred;
  uint64_t wanted = 0;
  if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid() ||
      recv(conn, &wanted, sizeof wanted, 0) != sizeof wanted)
    return;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(wanted));
  int fd = -1;
  bool manual = false;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // The set is asked first, so a number sent by a peer reaches EventDescriptor only if
    // ShareHandle has registered it.
    if (!g_sharedEvents.count(handle) || !win32::detail::EventDescriptor(handle, &fd, &manual))
      fd = -1;
  }
  // m is a manual-reset event, a an auto-reset one, and x a refusal without a descriptor.
  char kind = fd >= 0 ? (manual ? 'm' : 'a') : 'x';
  iovec iov{&kind, 1};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    // The kernel gives the receiver its own descriptor for the same open object, so a change made
    // through one is seen through the other.
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  sendmsg(conn, &msg, MSG_NOSIGNAL);
}

// Serves connections one after another on its own thread. An interrupted or aborted accept is
// retried; another error ends the loop.
void EventServer(int listener) {
  for (;;) {
    const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    AnswerOne(conn);
    close(conn);
  }
}

// Call with g_lock held, which protects the flag. The flag is set only once the thread runs, so a
// failed start can be tried again.
bool StartEventServer() {
  if (g_serverStarted) return true;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len = 0;
  const DWORD pid = GetCurrentProcessId();
  sockaddr_un addr = EventAddress(pid, win32::detail::ProcessStartTime(static_cast<int>(pid)), &len);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return false;
  }
  std::thread(EventServer, fd).detach();
  g_serverStarted = true;
  return true;
}

// MapLow: the named object mapped below 2^31, where a 32-bit address can
// name it (request records carry such addresses); null when no room is free.
BYTE* MapLow(const std::u16string& name, size_t total) {
  // Opens without creating, so CreateFileMappingW must already have made the object.
  const int fd = shm_open(win32::SharedMemoryName(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  void* view = nullptr;
  // Tries addresses 16 MiB apart until one is free. The whole region has to end below the limit:
  // at the full 64 MiB the last candidate is 0x7B000000.
  for (uintptr_t at = 0x20000000; at + total < 0x7FFF0000 && !view; at += 0x01000000) {
    void* p = mmap(reinterpret_cast<void*>(at), total, PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (p == MAP_FAILED) continue;
    if (p != reinterpret_cast<void*>(at)) {  // an old kernel took the address as a hint
      munmap(p, total);
      continue;
    }
    view = p;
  }
  // The mapping keeps the object alive without the descriptor.
  close(fd);
  return static_cast<BYTE*>(view);
}

}  // namespace

namespace win32 {

// Sets up this process's region in a fixed order: create the object, map it low, fill in the
// header, then publish the record. Peers find the region through the record, so it must come last.
bool ShareProcessMemory(SIZE_T bytes) {
  std::lock_guard<std::mutex> lock(g_lock);
  // A region is made once; later calls succeed whatever size they ask for.
  if (g_own.view) return true;
  if (bytes == 0 || bytes > kMaxRegion - kDataOffset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const DWORD pid = GetCurrentProcessId();
  const uint64_t start = detail::ProcessStartTime(static_cast<int>(pid));
  // The data part is rounded up to 16 bytes: a request for 100 gives 112, and with the 4160-byte
  // header a total of 4272.
  const size_t total = kDataOffset + ((bytes + kAlign - 1) & ~(kAlign - 1));
  Region r;
  r.start = start;
  r.total = total;
  r.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                 static_cast<DWORD>(uint64_t(total) >> 32),
                                 static_cast<DWORD>(total), MappingName(pid, start).c_str());
  if (r.mapping) r.view = MapLow(MappingName(pid, start), total);
  if (!r.view) {
    if (r.mapping) CloseHandle(r.mapping);
    return false;
  }
  r.base = reinterpret_cast<uintptr_t>(r.view);
  // Constructing the header in place zeroes the slots and leaves the lock free.
  auto* h = new (r.view) RegionHeader();
  h->base = r.base;
  h->total = total;
  h->count = 0;
  h->magic = kMagic;
  const std::string path = RecordPath(pid);
  // Written under another name and then renamed, which replaces the record in one step, so a peer
  // never reads half a line.
  const std::string temp = path + ".new";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) {
    Unmap(r);
    return false;
  }
  std::fprintf(f, "%llu %llu %llu\n", static_cast<unsigned long long>(start),
               static_cast<unsigned long long>(r.base), static_cast<unsigned long long>(total));
  const bool written = std::fclose(f) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!written) {
    munmap(r.view, total);
    CloseHandle(r.mapping);
    return false;
  }
  g_own = r;
  return true;
}

// Registers an event that peers may then duplicate. A handle that EventDescriptor does not accept
// is refused; the descriptor itself is not needed here and is looked up afresh for each request.
bool ShareHandle(HANDLE event) {
  int fd = -1;
  bool manual = false;
  std::lock_guard<std::mutex> lock(g_lock);
  if (!detail::EventDescriptor(event, &fd, &manual)) return false;
  if (!StartEventServer()) return false;
  g_sharedEvents.insert(event);
  return true;
}

namespace detail {

// The asking side of AnswerOne: connects to the owner's socket, sends the handle value and wraps
// the descriptor that comes back in a new local handle.
BOOL DuplicateForeignHandle(HANDLE sourceProcess, HANDLE source, LPHANDLE target, BOOL inherit,
                            DWORD) {
  const DWORD pid = GetProcessId(sourceProcess);
  // The start time is needed to form the socket name, so 0 ends the call here.
  const uint64_t start = pid ? ProcessStartTime(static_cast<int>(pid)) : 0;
  if (!start) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  SetTimeouts(fd);
  socklen_t len = 0;
  sockaddr_un addr = EventAddress(pid, start, &len);
  const uint64_t wanted = reinterpret_cast<uintptr_t>(source);
  // These starting values mean refusal, so a failure at any step below ends in the same error
  // path.
  char kind = 'x';
  int received = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      send(fd, &wanted, sizeof wanted, MSG_NOSIGNAL) == sizeof wanted) {
    ucred cred{};
    socklen_t credLen = sizeof cred;
    iovec iov{&kind, 1};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // Only the process itself, of this user, answers for its handles.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 &&
        cred.pid == static_cast<pid_t>(pid) && cred.uid == geteuid() &&
        recvmsg(fd, &msg, MSG_CMSG_CLOEXEC) == 1) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(int)))
          std::memcpy(&received, CMSG_DATA(c), sizeof received);
      }
    }
  }
  close(fd);
  if (received < 0 || (kind != 'm' && kind != 'a')) {
    // A descriptor that arrived with an unknown kind would leak if it were not closed.
    if (received >= 0) close(received);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *target = AddEventDescriptor(received, kind == 'm', inherit != FALSE);
  return TRUE;
}

}  // namespace detail
}  // namespace win32

// Copies all or nothing: the whole range must lie in the region's data, and done stays 0 on
// failure.
BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* done) {
  if (done) *done = 0;
  std::lock_guard<std::mutex> lock(g_lock);
  Region* r = RegionOf(process);
  BYTE* from = r ? Local(r, reinterpret_cast<uintptr_t>(address), size) : nullptr;
  if (!from || (!buffer && size)) return FALSE;
  std::memcpy(buffer, from, size);
  if (done) *done = size;
  return TRUE;
}

// The mirror of ReadProcessMemory, with the same range check and the same all-or-nothing count.
BOOL WriteProcessMemory(HANDLE process, LPVOID address, LPCVOID buffer, SIZE_T size,
                        SIZE_T* done) {
  if (done) *done = 0;
  std::lock_guard<std::mutex> lock(g_lock);
  Region* r = RegionOf(process);
  BYTE* to = r ? Local(r, reinterpret_cast<uintptr_t>(address), size) : nullptr;
  if (!to || (!buffer && size)) return FALSE;
  std::memcpy(to, buffer, size);
  if (done) *done = size;
  return TRUE;
}

// Allocates in the target's region, where peers and the owner share one table. Only committed
// read-write memory at an address of the region's choosing is offered.
LPVOID VirtualAllocEx(HANDLE process, LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (address || size == 0 || !(type & MEM_COMMIT) || protect != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  Region* r = RegionOf(process);
  if (!r) return nullptr;
  auto* h = reinterpret_cast<RegionHeader*>(r->view);
  const uint64_t want = (uint64_t(size) + kAlign - 1) & ~uint64_t(kAlign - 1);
  RegionLock regionLock(h);
  // The count lives in memory other processes can write, so it is capped before it is used as an
  // index.
  const uint32_t count = std::min<uint32_t>(h->count, kSlots);
  if (count == kSlots || want > r->total - kDataOffset) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // First fit between the sorted allocations.
  uint64_t at = kDataOffset;
  uint32_t index = 0;
  for (; index < count; ++index) {
    const Slot& s = h->slots[index];
    // Stops at the first gap that is large enough. With slots at 4160 (32 bytes) and 4224 (16
    // bytes), a request for 32 moves at to 4192, finds 32 bytes free before 4224 and stops at
    // index 1.
    if (s.offset >= at && s.offset - at >= want) break;
    at = std::max<uint64_t>(at, s.offset + s.size);
  }
  // The loop may also have run off the end of the table, so the space after the last allocation is
  // checked here.
  if (at > r->total || r->total - at < want) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Opens a place at index so the table stays sorted, which the search above depends on. There is
  // room because a full table was turned away earlier.
  std::memmove(&h->slots[index + 1], &h->slots[index], (count - index) * sizeof(Slot));
  h->slots[index] = Slot{at, want};
  h->count = count + 1;
  // The space may hold data from a freed allocation, and callers of VirtualAllocEx expect zeroed
  // memory.
  std::memset(r->view + at, 0, static_cast<size_t>(want));
  // The result is an address in the owner, not here; this process reaches it through
  // ReadProcessMemory and WriteProcessMemory.
  return reinterpret_cast<LPVOID>(static_cast<uintptr_t>(r->base + at));
}

// Frees a whole allocation, named by the exact address VirtualAllocEx returned; an address inside
// a block matches no slot and fails.
BOOL VirtualFreeEx(HANDLE process, LPVOID address, SIZE_T size, DWORD type) {
  if (type != MEM_RELEASE || size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  Region* r = RegionOf(process);
  if (!r) return FALSE;
  auto* h = reinterpret_cast<RegionHeader*>(r->view);
  const uint64_t offset = reinterpret_cast<uintptr_t>(address) - r->base;
  RegionLock regionLock(h);
  const uint32_t count = std::min<uint32_t>(h->count, kSlots);
  for (uint32_t i = 0; i < count; ++i) {
    if (h->slots[i].offset == offset) {
      // Closing the gap keeps the remaining slots sorted and contiguous. The data stays as it was
      // and is cleared when the space is allocated again.
      std::memmove(&h->slots[i], &h->slots[i + 1], (count - i - 1) * sizeof(Slot));
      h->count = count - 1;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
