// Shared inner parts of the layer: kernel objects behind handles, the wait
// core, and the session folder.
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "win32/base.h"

namespace win32 {
namespace detail {

// One kernel object. WaitFd is readable while the object is signalled (or -1
// when the object must be polled by TryAcquire); TryAcquire takes the signal
// (auto-reset events, mutexes) and returns false when another waiter got it.
class KObject {
 public:
  virtual ~KObject() = default;
  virtual int WaitFd() { return -1; }
  virtual bool TryAcquire() { return true; }
  // Polled: checked at a short interval instead of through WaitFd.
  virtual bool Polled() const { return false; }
};

// Files, pipe ends and standard descriptors: one descriptor each.
class FileObject : public KObject {
 public:
  ~FileObject() override {
    if (owns && fd >= 0) ::close(fd);
  }
  int WaitFd() override { return fd; }
  int fd = -1;
  bool owns = true;
};

// AddHandle: enters the object in the handle table; returns the new handle.
HANDLE AddHandle(std::shared_ptr<KObject> object, bool inherit = false);
// GetObject: the object behind a handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<KObject> GetObject(HANDLE handle);
bool GetInherit(HANDLE handle);

template <typename T>
std::shared_ptr<T> GetAs(HANDLE handle) {
  auto o = GetObject(handle);
  auto t = std::dynamic_pointer_cast<T>(o);
  if (o && !t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

// WaitCore: waits for one (or all) of the handles, or for the extra fd to be
// readable (result WAIT_OBJECT_0 + count), or for extraReady() to return true
// (checked before each sleep). Returns WAIT_* codes as WaitForMultipleObjects.
DWORD WaitCore(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, int extraFd,
               const std::function<bool()>& extraReady);

// MonotonicNs: CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNs();

// SessionDir: the session folder (created 0700 on first use); SessionPath
// joins a relative name to it and creates the parent folder.
const std::string& SessionDir();
std::string SessionPath(const std::string& sub);
// SessionTag: a short hash of the session folder, for names outside it (shm).
const std::string& SessionTag();
// SafeName: a name made safe as one file name (separators and odd bytes escaped).
std::string SafeName(const std::u16string& name);

// ReadSessionFile: a regular file of the session (written by any of its
// processes) whole into `out`; false when it is missing, not a regular file
// or longer than `limit` bytes.
bool ReadSessionFile(const std::string& path, size_t limit, std::string& out);

// MakeDirs: creates the folder and its parents (mode 0700); existing ones stay.
void MakeDirs(const std::string& path);
// FoldAscii: the text with ASCII letters in lower case, for names compared without case.
std::u16string FoldAscii(const std::u16string& text);

// EndThreadMessaging: called when a thread of the layer ends, before its handle
// is signalled: its windows go and senders waiting on it are released.
void EndThreadMessaging();

// RemoveProcessSocket: removes this process's socket file (at its end).
void RemoveProcessSocket();

// EventDescriptor: the descriptor and kind of an event, for handing it to a
// peer process; false when the handle is no event.
bool EventDescriptor(HANDLE event, int* fd, bool* manual);
// AddEventDescriptor: a new handle over an event descriptor (taken over).
HANDLE AddEventDescriptor(int fd, bool manual, bool inherit);
// DuplicateForeignHandle: DuplicateHandle from another process into this one
// (procmem.cpp): only events that process shared.
BOOL DuplicateForeignHandle(HANDLE sourceProcess, HANDLE source, LPHANDLE target, BOOL inherit,
                            DWORD options);

// ProcessStartTime: the start time of a process (from /proc), 0 when it is gone;
// a pid with another start time is another process.
uint64_t ProcessStartTime(int pid);
bool ProcessAlive(int pid, uint64_t startTime);

}  // namespace detail
}  // namespace win32
