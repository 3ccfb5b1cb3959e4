/*
 * Implements Win32 handles, waits, threads, events, ports, file mappings and mutexes on Linux
 * primitives. A creating call builds a KObject and enters it in one mutex-guarded table; later
 * calls look the handle up and work on the object behind it. Waits go through WaitCore, which
 * sleeps in poll and then claims the signal with TryAcquire. Named mappings and mutexes have no
 * server process: file locks show who still holds a name, and creating, opening and last closing
 * must run under a SessionGuard so that these locks are read in a settled state. Mapped views are
 * tracked in a table of their own, apart from handles.
 */
#include "win32/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal.h"
#include "win32/session.h"
#include "win32/text.h"

namespace win32 {
namespace detail {

namespace {

struct Entry {
  std::shared_ptr<KObject> object;
  // Belongs to the handle, not to the object: two handles to one object can differ here.
  bool inherit = false;
};

// The mutex guards both the map and the counter, and is held just for table work, not while an
// object is used or destroyed.
struct HandleTable {
  std::mutex m;
  std::unordered_map<uintptr_t, Entry> entries;
  // Grows by 4 per handle, so the first three are 0x100, 0x104 and 0x108. Starting above 0 leaves
  // null free to mean failure.
  uintptr_t next = 0x100;
};

HandleTable& Table() {
  static HandleTable* t = new HandleTable;  // lives until exit, past static destructors
  return *t;
}

}  // namespace

// The counter moves forward and closed numbers are not handed out again, so a stale handle fails
// its lookup instead of reaching a newer object.
HANDLE AddHandle(std::shared_ptr<KObject> object, bool inherit) {
  auto& t = Table();
  std::lock_guard<std::mutex> lock(t.m);
  uintptr_t h = t.next;
  t.next += 4;
  t.entries[h] = Entry{std::move(object), inherit};
  return reinterpret_cast<HANDLE>(h);
}

// Hands out a shared pointer copied under the lock, so the object outlives a CloseHandle made by
// another thread while the caller still uses it. The pseudo handles -1 and -2 are not in the
// table; callers that accept them must test for them first.
std::shared_ptr<KObject> GetObject(HANDLE handle) {
  auto& t = Table();
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.object;
}

// An unknown handle gives false and leaves the last error alone, unlike GetObject.
bool GetInherit(HANDLE handle) {
  auto& t = Table();
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
  return it != t.entries.end() && it->second.inherit;
}

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Works in rounds: build the poll set, sleep, then try to claim what became ready. Being readable
// is not enough, since another waiter may take the signal first; then the loop goes round again
// with the time that is left. A count of 0 is allowed here and waits for the extra source or the
// timeout alone.
DWORD WaitCore(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, int extraFd,
               const std::function<bool()>& extraReady) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // These references keep the objects, and so their descriptors, open for the whole wait even if a
  // handle is closed meanwhile.
  std::vector<std::shared_ptr<KObject>> objects(count);
  bool anyPolled = false;
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = GetObject(handles[i]);
    if (!objects[i]) return WAIT_FAILED;
    anyPolled = anyPolled || objects[i]->Polled();
  }
  // A fixed end time, so that rounds cut short by signals or lost races don't lengthen the wait;
  // -1 stands for no end.
  const int64_t deadline =
      milliseconds == INFINITE ? -1 : MonotonicNs() + static_cast<int64_t>(milliseconds) * 1000000;
  std::vector<pollfd> fds;
  std::vector<int> index;  // object index per pollfd, -1 for the extra fd
  for (;;) {
    if (extraReady && extraReady()) return WAIT_OBJECT_0 + count;
    fds.clear();
    index.clear();
    for (DWORD i = 0; i < count; ++i) {
      int fd = objects[i]->WaitFd();
      if (fd >= 0) {
        fds.push_back({fd, POLLIN, 0});
        index.push_back(static_cast<int>(i));
      }
    }
    if (extraFd >= 0) {
      fds.push_back({extraFd, POLLIN, 0});
      index.push_back(-1);
    }
    int timeout = -1;
    if (deadline >= 0) {
      int64_t left = deadline - MonotonicNs();
      // Rounded up to whole milliseconds: 1,500,000 ns left gives 2, and 1 ns gives 1. Rounding
      // down would give 0 for the last part and spin until the deadline.
      timeout = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
    }
    // Polled objects have no descriptor to wake poll, so the sleep is capped at 2 ms and they are
    // tried again each round.
    if (anyPolled && (timeout < 0 || timeout > 2)) timeout = 2;
    int r = poll(fds.data(), fds.size(), timeout);
    // An interrupting signal is no failure: r is negative, the result loop is skipped and the
    // round ends with the deadline check.
    if (r < 0 && errno != EINTR) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    std::vector<bool> ready(count, false);
    bool extra = false;
    for (size_t k = 0; k < fds.size() && r > 0; ++k) {
      // Any event bit counts, not just POLLIN: poll also reports hang-up and error unasked, and a
      // pipe whose other end closed must end the wait.
      if (fds[k].revents == 0) continue;
      if (index[k] < 0) {
        extra = true;
      } else {
        ready[index[k]] = true;
      }
    }
    if (waitAll) {
      bool all = true;
      for (DWORD i = 0; i < count && all; ++i) all = ready[i] || objects[i]->Polled();
      if (all && count > 0) {
        bool got = true;
        for (DWORD i = 0; i < count; ++i) got = objects[i]->TryAcquire() && got;
        if (got) return WAIT_OBJECT_0;
      }
    } else {
      // The lowest index wins and the loop stops there. If objects 1 and 3 are both ready, the
      // result is WAIT_OBJECT_0 + 1 and object 3 keeps its signal for a later wait.
      for (DWORD i = 0; i < count; ++i) {
        if ((ready[i] || objects[i]->Polled()) && objects[i]->TryAcquire())
          return WAIT_OBJECT_0 + i;
      }
    }
    // With an extraReady callback a readable extra fd is only a wake-up; the callback decides at
    // the top of the next round.
    if (extra && !extraReady) return WAIT_OBJECT_0 + count;
    if (deadline >= 0 && MonotonicNs() >= deadline) {
      // One last look, so that work that arrived during the final sleep is not reported as a
      // timeout.
      if (extraReady && extraReady()) return WAIT_OBJECT_0 + count;
      return WAIT_TIMEOUT;
    }
  }
}

}  // namespace detail
}  // namespace win32

using win32::detail::AddHandle;
using win32::detail::GetAs;
using win32::detail::GetObject;
using win32::detail::KObject;

namespace {

// Events: an eventfd whose count is non-zero while signalled.
class EventObject : public KObject {
 public:
  EventObject(bool manual, bool initial) : manual_(manual) {
    fd_ = eventfd(initial ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  // Over an event descriptor received from another process (taken over).
  EventObject(int fd, bool manual) : fd_(fd), manual_(manual) {}
  int fd() const { return fd_; }
  bool manual() const { return manual_; }
  ~EventObject() override {
    if (fd_ >= 0) close(fd_);
  }
  int WaitFd() override { return fd_; }
  // Reading an eventfd returns its count and sets it to 0, so one read takes the signal whole: two
  // SetEvent calls before a wait still release one waiter. The descriptor is non-blocking, so the
  // loser of a race gets a failed read rather than a hang. A manual-reset event is not read and
  // stays signalled for the other waiters.
  bool TryAcquire() override {
    if (manual_) return true;
    uint64_t v = 0;
    return read(fd_, &v, sizeof v) == sizeof v;
  }
  bool Set() {
    uint64_t one = 1;
    if (write(fd_, &one, sizeof one) == sizeof one) return true;
    return errno == EAGAIN;  // count saturated: already signalled
  }
  // The first successful read already empties the count; the loop ends on the read that finds it
  // 0.
  void Reset() {
    uint64_t v = 0;
    while (read(fd_, &v, sizeof v) == sizeof v) {
    }
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool manual_;
};

// Threads: signalled (eventfd written) when the start routine returns.
class ThreadObject : public KObject {
 public:
  ThreadObject() { fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~ThreadObject() override {
    if (fd_ >= 0) close(fd_);
  }
  int WaitFd() override { return fd_; }
  // The exit code is stored before the write, so a waiter woken by the descriptor reads the final
  // code and not STILL_ACTIVE. Nothing reads the count back, so the thread object stays signalled.
  void Finish(DWORD code) {
    exitCode.store(code);
    uint64_t one = 1;
    ssize_t w = write(fd_, &one, sizeof one);
    (void)w;
  }
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
  // Stays 0 until the new thread has stored its own id; StartThread waits for that.
  std::atomic<pid_t> tid{0};
  pthread_t thread{};
  int priority = 0;
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m; the start routine is not entered until it is 0.
  int suspendCount = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  unsigned (*crtStart)(void*) = nullptr;
  LPVOID param = nullptr;

 private:
  int fd_ = -1;
};

// Carries a reference into the new thread, so the object lives as long as the thread runs even if
// the creator closes the handle at once.
struct ThreadStart {
  std::shared_ptr<ThreadObject> self;
};

void* ThreadMain(void* arg) {
  std::unique_ptr<ThreadStart> st(static_cast<ThreadStart*>(arg));
  auto self = st->self;
  self->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
  {
    // The id is stored before this lock is taken and the notify comes after, so StartThread either
    // sees the id or is already waiting; the wake-up can't fall in between.
    std::unique_lock<std::mutex> lock(self->m);
    self->cv.notify_all();
    self->cv.wait(lock, [&] { return self->suspendCount == 0; });
  }
  // The creator sets one of the two start pointers: CreateThread sets start, _beginthreadex sets
  // crtStart.
  DWORD code = self->start ? self->start(self->param) : self->crtStart(self->param);
  win32::detail::EndThreadMessaging();
  self->Finish(code);
  return nullptr;
}

// Returns only once the thread has published its id, so threadId and later calls by id are valid
// even for a suspended thread, which reports its id before it blocks.
HANDLE StartThread(std::shared_ptr<ThreadObject> t, DWORD flags, LPDWORD threadId) {
  // Set before the thread exists, so no lock is needed and the thread can't slip past the check.
  if (flags & CREATE_SUSPENDED) t->suspendCount = 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* st = new ThreadStart{t};
  int rc = pthread_create(&t->thread, &attr, ThreadMain, st);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The thread did not start, so ThreadMain will not free this.
    delete st;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(t->m);
    t->cv.wait(lock, [&] { return t->tid.load() != 0; });
  }
  if (threadId) *threadId = static_cast<DWORD>(t->tid.load());
  return AddHandle(t);
}

// Completion ports: a queue of packets.
class PortObject : public KObject {
 public:
  struct Packet {
    DWORD bytes;
    ULONG_PTR key;
    LPOVERLAPPED overlapped;
  };
  std::mutex m;
  std::condition_variable cv;
  std::deque<Packet> packets;
  // Set under m when the last handle goes; it releases threads that would otherwise wait for ever.
  bool closed = false;
};

// Serialises the create/open/last-close decisions on named objects across
// the session; held only for a few system calls.
// One open guard file per kind and process; the mutex keeps this process's
// threads apart, the lock other processes.
class SessionGuard {
 public:
  // The slot is found before its mutex is locked, so slot_ must stay declared ahead of lock_. The
  // mutex is needed because threads share one descriptor, and a second flock on the same open file
  // succeeds at once. It is not recursive: a thread must not create a second guard of the same
  // kind while it holds one.
  explicit SessionGuard(const char* which) : slot_(Slot(which)), lock_(slot_.m) {
    if (slot_.fd >= 0) {
      while (flock(slot_.fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  // The body runs before lock_ is released, so the file lock goes first. The other way round, this
  // unlock could drop the lock of the next thread, as both use the same descriptor.
  ~SessionGuard() {
    if (slot_.fd >= 0) flock(slot_.fd, LOCK_UN);
  }

 private:
  struct GuardSlot {
    std::mutex m;
    int fd = -1;
  };
  // Map nodes don't move, so the returned reference stays valid as other kinds are added. A failed
  // open is tried again at the next call.
  static GuardSlot& Slot(const char* which) {
    static std::mutex mapMutex;
    static auto* slots = new std::map<std::string, GuardSlot>;
    std::lock_guard<std::mutex> lock(mapMutex);
    GuardSlot& s = (*slots)[which];
    if (s.fd < 0) {
      s.fd = open(win32::detail::SessionPath(std::string("obj/") + which).c_str(),
                  O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    }
    return s;
  }
  GuardSlot& slot_;
  std::lock_guard<std::mutex> lock_;
};

// Tests without blocking whether another open of the file holds a lock, shared or exclusive. On
// success the caller holds the exclusive lock until it unlocks, converts or closes.
bool TryExclusive(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// File mappings. A named one is a shm object; every handle holds a shared
// lock on it, so the last handle (in any process) can tell that it is the
// last, and a name nobody holds is known to be left by a dead process.
class MappingObject : public KObject {
 public:
  // Drops this object's own shared lock and then asks for the exclusive one; success means no
  // other holder is left, and the name is removed. The guard keeps a process from opening the name
  // between test and removal. An unnamed mapping has an empty shmName and is just closed.
  ~MappingObject() override {
    if (fd >= 0 && !shmName.empty()) {
      SessionGuard guard(".shm-guard");
      flock(fd, LOCK_UN);
      if (TryExclusive(fd)) shm_unlink(shmName.c_str());
    }
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  bool writable = true;
  std::string shmName;
};

struct View {
  size_t length;
};
std::mutex g_viewsMutex;
// Start address to length of the live views, guarded by g_viewsMutex. The length must be kept
// because munmap needs it and UnmapViewOfFile is given only the address.
std::map<uintptr_t, View>& Views() {
  static auto* v = new std::map<uintptr_t, View>;
  return *v;
}

// "Global\Foo", "Local\Foo" and "Foo" all become "Foo" and so name the same object. One prefix is
// removed at most, and its case must match.
std::u16string StripNamespace(const char16_t* name) {
  std::u16string n = name;
  for (const char16_t* prefix : {u"Global\\", u"Local\\"}) {
    std::u16string p = prefix;
    if (n.compare(0, p.size(), p) == 0) return n.substr(p.size());
  }
  return n;
}

// Named mutexes: presence is a shared lock on "<name>.ref" held per handle,
// ownership an exclusive lock on "<name>.own".
class MutexObject : public KObject {
 public:
  // Closing ownFd gives up ownership if it was still held. The files are removed only when no
  // other handle holds its shared lock on the ref file; an unnamed mutex has no ref file and skips
  // that part.
  ~MutexObject() override {
    SessionGuard guard(".mutex-guard");
    if (ownFd >= 0) close(ownFd);
    if (refFd >= 0) {
      flock(refFd, LOCK_UN);
      if (TryExclusive(refFd)) {
        unlink(refPath.c_str());
        unlink(ownPath.c_str());
      }
      close(refFd);
    }
  }
  // A file lock gives poll nothing to watch, so WaitCore has to retry TryAcquire.
  bool Polled() const override { return true; }
  // Two levels: owner keeps apart the threads that share this object, for which flock on the same
  // descriptor would succeed, and the file lock keeps apart other opens of the mutex. The owning
  // thread just counts up, so two acquisitions need two releases.
  bool TryAcquire() override {
    std::lock_guard<std::mutex> lock(m);
    pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
    if (owner == me) {
      ++count;
      return true;
    }
    if (owner == 0 && flock(ownFd, LOCK_EX | LOCK_NB) == 0) {
      owner = me;
      count = 1;
      return true;
    }
    return false;
  }
  // Only the owning thread may release, and the file lock is dropped when the count reaches 0.
  // From a count of 2 the first call leaves 1 and the mutex stays held.
  bool Release() {
    std::lock_guard<std::mutex> lock(m);
    pid_t me = static_cast<pid_t>(syscall(SYS_gettid));
    if (owner != me) return false;
    if (--count == 0) {
      owner = 0;
      flock(ownFd, LOCK_UN);
    }
    return true;
  }
  std::mutex m;
  pid_t owner = 0;
  int count = 0;
  int refFd = -1;
  int ownFd = -1;
  std::string refPath, ownPath;
};

std::string ShmName(const std::u16string& name) { return win32::SharedMemoryName(name); }

}  // namespace

// The "/w32-", tag and "-" prefix must match the one SweepDeadObjects looks for. The cut at 200
// leaves room for it below the 255 bytes Linux allows for a file name.
std::string win32::SharedMemoryName(const std::u16string& name) {
  std::string safe = win32::detail::SafeName(name);
  if (safe.size() > 200) safe.resize(200);
  return "/w32-" + win32::detail::SessionTag() + "-" + safe;
}

std::string win32::SessionDirectory() { return win32::detail::SessionDir(); }

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
// Cached per thread, so the system call is made once in each. It is the kernel's thread id, which
// the sched_ calls accept directly.
DWORD GetCurrentThreadId() {
  static thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KObject> doomed;
  {
    auto& t = win32::detail::Table();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.entries.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Moved out so that the object is destroyed after the table lock is released; destructors may
    // take a SessionGuard and make system calls.
    doomed = std::move(it->second.object);
    t.entries.erase(it);
  }
  if (auto port = std::dynamic_pointer_cast<PortObject>(doomed)) {
    bool last = true;
    {
      auto& t = win32::detail::Table();
      std::lock_guard<std::mutex> lock(t.m);
      // The reference count can't tell whether this was the last handle, since threads waiting on
      // the port hold references too. The table is searched instead for another handle to the same
      // object, such as one made by DuplicateHandle.
      for (const auto& e : t.entries) last = last && e.second.object != doomed;
    }
    if (last) {
      std::lock_guard<std::mutex> lock(port->m);
      port->closed = true;
      port->cv.notify_all();
    }
  }
  return TRUE;
}

namespace win32 {
namespace detail {
// The descriptor is only lent: the event still owns and closes it, so the caller must be done with
// it before the handle goes.
bool EventDescriptor(HANDLE event, int* fd, bool* manual) {
  auto e = GetAs<EventObject>(event);
  if (!e) return false;
  *fd = e->fd();
  *manual = e->manual();
  return true;
}

// Both processes then share one kernel counter, so setting the event on either side wakes waiters
// on the other.
HANDLE AddEventDescriptor(int fd, bool manual, bool inherit) {
  return AddHandle(std::make_shared<EventObject>(fd, manual), inherit);
}
}  // namespace detail
}  // namespace win32

// Within the process the new handle shares the object itself, so state such as a signal or a mutex
// count is common to both handles.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD access, BOOL inherit, DWORD options) {
  if (sourceProcess != GetCurrentProcess() && targetProcess == GetCurrentProcess() && target)
    return win32::detail::DuplicateForeignHandle(sourceProcess, source, target, inherit, options);
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto o = GetObject(source);
  if (!o) return FALSE;
  *target = AddHandle(o, inherit != FALSE);
  // Closed after the new handle is entered, so the object is never without a handle and a port is
  // not marked closed.
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}

// Only the inherit bit is kept. A mask with that bit and flags of 0 clears it; a mask without it
// changes nothing and still succeeds.
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
  auto& t = win32::detail::Table();
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mask & HANDLE_FLAG_INHERIT) it->second.inherit = (flags & HANDLE_FLAG_INHERIT) != 0;
  return TRUE;
}

BOOL GetHandleInformation(HANDLE handle, LPDWORD flags) {
  if (!GetObject(handle) || !flags) return FALSE;
  *flags = win32::detail::GetInherit(handle) ? HANDLE_FLAG_INHERIT : 0;
  return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name && *name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto e = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
  if (!e->ok()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Callers test for ERROR_ALREADY_EXISTS after a successful create, so an older error must not
  // linger.
  SetLastError(0);
  return AddHandle(e, sa && sa->bInheritHandle);
}

BOOL SetEvent(HANDLE event) {
  auto e = GetAs<EventObject>(event);
  return e && e->Set();
}

BOOL ResetEvent(HANDLE event) {
  auto e = GetAs<EventObject>(event);
  if (!e) return FALSE;
  e->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return win32::detail::WaitCore(1, &handle, false, milliseconds, -1, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return win32::detail::WaitCore(count, handles, waitAll != FALSE, milliseconds, -1, nullptr);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObject>();
  t->start = start;
  t->param = param;
  return StartThread(t, flags, threadId);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                         unsigned flags, unsigned* threadId) {
  if (!start) {
    errno = EINVAL;
    return 0;
  }
  auto t = std::make_shared<ThreadObject>();
  t->crtStart = start;
  t->param = arg;
  DWORD id = 0;
  HANDLE h = StartThread(t, flags, &id);
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = GetAs<ThreadObject>(thread);
  if (!t || !exitCode) return FALSE;
  *exitCode = t->exitCode.load();
  return TRUE;
}

// Returns the count before the call: 1 for a thread created suspended, which this call then lets
// run, and 0 for one already running, which is left as it is.
DWORD ResumeThread(HANDLE thread) {
  auto t = GetAs<ThreadObject>(thread);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(t->m);
  DWORD previous = static_cast<DWORD>(t->suspendCount);
  if (t->suspendCount > 0 && --t->suspendCount == 0) t->cv.notify_all();
  return previous;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (thread == GetCurrentThread()) return TRUE;
  auto t = GetAs<ThreadObject>(thread);
  if (!t) return FALSE;
  t->priority = priority;
  return TRUE;
}

// A failed lookup gives 0x7FFFFFFF because 0 is an ordinary priority.
int GetThreadPriority(HANDLE thread) {
  if (thread == GetCurrentThread()) return 0;
  auto t = GetAs<ThreadObject>(thread);
  return t ? t->priority : 0x7FFFFFFF;
}

// Bit i stands for CPU i, so a mask of 5 allows CPUs 0 and 2. The old mask is read before the
// change because it is the result; 0 reports failure.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
  pid_t tid = 0;
  if (thread == GetCurrentThread()) {
    tid = static_cast<pid_t>(GetCurrentThreadId());
  } else if (auto t = GetAs<ThreadObject>(thread)) {
    tid = t->tid.load();
  } else {
    return 0;
  }
  cpu_set_t old, want;
  CPU_ZERO(&old);
  CPU_ZERO(&want);
  if (sched_getaffinity(tid, sizeof old, &old) != 0) return 0;
  DWORD_PTR previous = 0;
  for (unsigned i = 0; i < sizeof(DWORD_PTR) * 8; ++i) {
    if (CPU_ISSET(i, &old)) previous |= DWORD_PTR(1) << i;
    if (mask & (DWORD_PTR(1) << i)) CPU_SET(i, &want);
  }
  if (mask == 0 || sched_setaffinity(tid, sizeof want, &want) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return previous;
}

// The structure holds just a pointer to a heap mutex, so this must run before any other call on
// it. The mutex is recursive, as the owning thread may enter again and must leave as often.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
  cs->impl = m;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(cs->impl));
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return pthread_mutex_trylock(static_cast<pthread_mutex_t*>(cs->impl)) == 0;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(cs->impl));
}
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  // The pointer is cleared below, so a second delete does nothing.
  if (!cs->impl) return;
  auto* m = static_cast<pthread_mutex_t*>(cs->impl);
  pthread_mutex_destroy(m);
  delete m;
  cs->impl = nullptr;
}

LONG InterlockedIncrement(LONG volatile* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* t, LONG v) {
  return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST);
}
// On a mismatch the builtin writes the current value into comparand; on a match comparand already
// equals the old value, so either way it is the value before the call. With 5 stored, comparing
// with 5 and exchanging 9 stores 9 and returns 5; with 7 stored, nothing changes and 7 is
// returned.
LONG InterlockedCompareExchange(LONG volatile* t, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000),
              static_cast<long>(milliseconds % 1000) * 1000000};
  // nanosleep puts the unslept time back into ts, so an interrupted sleep goes on with the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// CLOCK_BOOTTIME also counts time the machine spends suspended, which CLOCK_MONOTONIC leaves out.
ULONGLONG GetTickCount64() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Keeps the low 32 bits, so it wraps after about 49.7 days; unsigned differences stay right across
// the wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (!counter) return FALSE;
  // Ticks of 100 ns, which makes 10,000,000 a second; QueryPerformanceFrequency must report the
  // same rate.
  counter->QuadPart = win32::detail::MonotonicNs() / 100;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 10000000;
  return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  std::memset(info, 0, sizeof *info);
  info->wProcessorArchitecture = 9;  // x64
  info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  // Matches the 65536 multiple that MapViewOfFile demands of offsets.
  info->dwAllocationGranularity = 65536;
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = n > 0 ? static_cast<DWORD>(n) : 1;
  // One bit per processor: 8 give 0xFF. From 64 on the mask is full, as shifting by the type's
  // width is undefined.
  info->dwActiveProcessorMask = n >= 64 ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << n) - 1);
}

void GetNativeSystemInfo(SYSTEM_INFO* info) { GetSystemInfo(info); }

// The size counts the terminator on input and on failure, but not on success: for the host "box" a
// short buffer reports 4 and a good call reports 3.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  const std::u16string name = win32::Utf8ToUtf16(host);
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existingPort, ULONG_PTR key, DWORD concurrency) {
  if (file != INVALID_HANDLE_VALUE || existingPort) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return AddHandle(std::make_shared<PortObject>());
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) {
  auto p = GetAs<PortObject>(port);
  if (!p) return FALSE;
  std::lock_guard<std::mutex> lock(p->m);
  p->packets.push_back({bytes, key, overlapped});
  p->cv.notify_one();
  return TRUE;
}

// A timeout and a closed port both return FALSE with a null overlapped; the last error tells them
// apart. Queued packets are still delivered after closing, and ERROR_ABANDONED_WAIT_0 comes only
// once the queue is empty.
BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped,
                               DWORD milliseconds) {
  auto p = GetAs<PortObject>(port);
  if (!p) return FALSE;
  std::unique_lock<std::mutex> lock(p->m);
  auto ready = [&] { return !p->packets.empty() || p->closed; };
  if (milliseconds == INFINITE) {
    p->cv.wait(lock, ready);
  } else if (!p->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
    if (overlapped) *overlapped = nullptr;
    SetLastError(WAIT_TIMEOUT);
    return FALSE;
  }
  if (p->packets.empty()) {
    if (overlapped) *overlapped = nullptr;
    SetLastError(ERROR_ABANDONED_WAIT_0);
    return FALSE;
  }
  auto pk = p->packets.front();
  p->packets.pop_front();
  if (bytes) *bytes = pk.bytes;
  if (key) *key = pk.key;
  if (overlapped) *overlapped = pk.overlapped;
  return TRUE;
}

namespace {

// Sweeps on a process's first named mapping and then at most every 10 s.
void SweepDeadMappings() {
  static std::atomic<int64_t> last{0};
  const int64_t now = win32::detail::MonotonicNs();
  int64_t seen = last.load();
  if (seen != 0 && now - seen < 10000000000LL) return;
  // When several threads find the sweep due, the exchange lets one through and the others go on
  // without it.
  if (!last.compare_exchange_strong(seen, now)) return;
  win32::SweepDeadObjects();
}

}  // namespace

void win32::SweepDeadObjects() {
  const std::string prefix = "w32-" + win32::detail::SessionTag() + "-";
  DIR* d = opendir("/dev/shm");
  if (!d) return;
  // Without the guard, a mapping just created but not yet locked by its maker would look dead and
  // lose its name.
  SessionGuard guard(".shm-guard");
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    std::string shm = std::string("/") + e->d_name;
    int fd = shm_open(shm.c_str(), O_RDONLY | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    if (TryExclusive(fd)) shm_unlink(shm.c_str());
    close(fd);
  }
  closedir(d);
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCWSTR name) {
  // Joins the halves: high 1 and low 0 make 4 GiB.
  const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (file != INVALID_HANDLE_VALUE || size == 0) {
    SetLastError(file != INVALID_HANDLE_VALUE ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto m = std::make_shared<MappingObject>();
  m->writable = (protect & PAGE_READWRITE) != 0;
  bool existed = false;
  if (!name || !*name) {
    m->fd = memfd_create("w32-mapping", MFD_CLOEXEC);
    if (m->fd < 0 || ftruncate(m->fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  } else {
    const std::string shm = ShmName(StripNamespace(name));
    // Must come before the guard below, since the sweep takes the same guard and its mutex is not
    // recursive.
    SweepDeadMappings();
    SessionGuard guard(".shm-guard");
    // The second attempt serves a left-over name: the first finds it unheld, removes it and
    // continues, and the second creates it afresh. A name in use is opened in the first attempt
    // and keeps its existing size.
    for (int attempt = 0; attempt < 2 && m->fd < 0; ++attempt) {
      int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
          close(fd);
          shm_unlink(shm.c_str());
          SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          return nullptr;
        }
        flock(fd, LOCK_SH);
        m->fd = fd;
        break;
      }
      if (errno != EEXIST || (fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0600)) < 0) break;
      if (TryExclusive(fd)) {
        // Nobody holds the name: it was left by a process that died.
        close(fd);
        shm_unlink(shm.c_str());
        continue;
      }
      flock(fd, LOCK_SH);
      m->fd = fd;
      existed = true;
    }
    if (m->fd < 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // Set only on success: a non-empty name makes the destructor take the guard and perhaps remove
    // the shm object.
    m->shmName = shm;
  }
  HANDLE h = AddHandle(m, sa && sa->bInheritHandle);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string shm = ShmName(StripNamespace(name));
  auto m = std::make_shared<MappingObject>();
  m->writable = (access & FILE_MAP_WRITE) != 0;
  {
    SessionGuard guard(".shm-guard");
    int fd = shm_open(shm.c_str(), m->writable ? O_RDWR | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // A live mapping has at least one shared lock on it, which makes this fail.
    if (TryExclusive(fd)) {
      // A name left by a dead process: clean it away.
      close(fd);
      shm_unlink(shm.c_str());
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    flock(fd, LOCK_SH);
    m->fd = fd;
    m->shmName = shm;
  }
  SetLastError(0);
  return AddHandle(m, inherit != FALSE);
}

// With bytes of 0 the view runs to the end: an object of 0x30000 bytes at offset 0x10000 gives
// 0x20000. The view is independent of the handle and stays valid after the handle is closed.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
  auto m = GetAs<MappingObject>(mapping);
  if (!m) return nullptr;
  struct stat st;
  if (fstat(m->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  const uint64_t total = static_cast<uint64_t>(st.st_size);
  if (offset % 65536 != 0 || offset >= total || (bytes && offset + bytes > total)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool write = (access & FILE_MAP_WRITE) || access == FILE_MAP_ALL_ACCESS;
  if (write && !m->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t length = bytes ? bytes : static_cast<size_t>(total - offset);
  void* p = mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, m->fd,
                 static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_viewsMutex);
  Views()[reinterpret_cast<uintptr_t>(p)] = View{length};
  return p;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(g_viewsMutex);
    auto it = Views().find(reinterpret_cast<uintptr_t>(base));
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    length = it->second.length;
    // Erased before munmap: once unmapped, the address can be given to another thread's new view,
    // whose entry a later erase would remove.
    Views().erase(it);
  }
  munmap(const_cast<void*>(base), length);
  return TRUE;
}

// Knows only the views made by MapViewOfFile and returns 0 for other addresses. With 4096-byte
// pages, a view of 5000 bytes at 0x10000 covers 0x2000; asking about 0x11234 gives base 0x11000
// and a region of 0x1000, from that page to the view's end.
SIZE_T VirtualQuery(LPCVOID address, MEMORY_BASIC_INFORMATION* info, SIZE_T length) {
  if (!info || length < sizeof *info) return 0;
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::lock_guard<std::mutex> lock(g_viewsMutex);
  auto& v = Views();
  // Finds the first view starting above the address; the one before it is the only one that can
  // contain it.
  auto it = v.upper_bound(a);
  if (it == v.begin()) return 0;
  --it;
  const size_t rounded = (it->second.length + page - 1) / page * page;
  if (a >= it->first + rounded) return 0;
  const uintptr_t pageStart = a / page * page;
  info->BaseAddress = reinterpret_cast<PVOID>(pageStart);
  info->AllocationBase = reinterpret_cast<PVOID>(it->first);
  info->AllocationProtect = PAGE_READWRITE;
  info->RegionSize = it->first + rounded - pageStart;
  info->State = MEM_COMMIT;
  info->Protect = PAGE_READWRITE;
  info->Type = MEM_MAPPED;
  return sizeof *info;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name) {
  auto m = std::make_shared<MutexObject>();
  bool existed = false;
  if (!name || !*name) {
    m->ownFd = memfd_create("w32-mutex", MFD_CLOEXEC);
  } else {
    std::string base =
        win32::detail::SessionPath("obj/mutex/" + win32::detail::SafeName(StripNamespace(name)));
    m->refPath = base + ".ref";
    m->ownPath = base + ".own";
    SessionGuard guard(".mutex-guard");
    m->refFd = open(m->refPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (m->refFd >= 0) {
      // Getting the exclusive lock means no handle holds the name, so a file left by a dead
      // process counts as new. The next line turns it into the shared lock that marks this
      // handle's presence.
      existed = !TryExclusive(m->refFd);
      flock(m->refFd, LOCK_SH);
    }
    m->ownFd = open(m->ownPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  }
  if (m->ownFd < 0 || (name && *name && m->refFd < 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A mutex that already existed is not taken even if asked for; the caller learns this from
  // ERROR_ALREADY_EXISTS and must wait for it.
  if (initialOwner && !existed) m->TryAcquire();
  HANDLE h = AddHandle(m, sa && sa->bInheritHandle);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto m = std::make_shared<MutexObject>();
  // Built from SessionDir rather than SessionPath, so that merely looking for a mutex creates no
  // folders.
  std::string base =
      win32::detail::SessionDir() + "/obj/mutex/" + win32::detail::SafeName(StripNamespace(name));
  m->refPath = base + ".ref";
  m->ownPath = base + ".own";
  // Declared after m so that it is released first on return: m's destructor takes the same guard
  // and would otherwise deadlock.
  SessionGuard guard(".mutex-guard");
  m->refFd = open(m->refPath.c_str(), O_RDWR | O_CLOEXEC);
  if (m->refFd < 0 || TryExclusive(m->refFd)) {
    // Absent, or left by processes that are gone (the destructor cleans it).
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  flock(m->refFd, LOCK_SH);
  m->ownFd = open(m->ownPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (m->ownFd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return AddHandle(m, inherit != FALSE);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = GetAs<MutexObject>(mutex);
  if (!m) return FALSE;
  if (!m->Release()) {
    SetLastError(288);  // ERROR_NOT_OWNER
    return FALSE;
  }
  return TRUE;
}
