// The session's directory of windows: one record file per window, written
// by its process and read by every other one, and the session-wide handle
// counter. Records are outside input: they are read within bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/base.h"

namespace win32 {
namespace detail {

// What a record tells of a window of any process.
struct WindowRecord {
  int pid = 0;
  uint64_t startTime = 0;
  DWORD tid = 0;
  bool messageOnly = false;
  bool child = false;
  std::u16string className;
  std::u16string title;
};

// OwnStartTime: this process's start time, as its records carry it.
uint64_t OwnStartTime();
// AllocateWindowHandle: a handle unique in the session (taken in blocks of 256).
uint32_t AllocateWindowHandle();
// WriteWindowRecord: (re)writes this process's record of the window atomically;
// others see at most 1024 units of the class name and 8192 of the title.
void WriteWindowRecord(uint32_t handle, const WindowRecord& record);
// RemoveWindowRecord: removes the record (the window is gone).
void RemoveWindowRecord(uint32_t handle);
// WindowRecordExists: true while a record of the handle exists.
bool WindowRecordExists(uint32_t handle);
// LookupRemoteWindow: the live record of a window of another process; false
// for none, for a window of this process, and for a record of a dead process
// (which is removed).
bool LookupRemoteWindow(uint32_t handle, WindowRecord& out);
// RecordedWindows: every handle with a record, in increasing order.
std::vector<uint32_t> RecordedWindows();

// ResolveRemoteWindow: as LookupRemoteWindow through a cache of this process
// (`fresh` reads the record again); ForgetRemoteWindow drops the cached entry.
bool ResolveRemoteWindow(uint32_t handle, WindowRecord& out, bool fresh);
void ForgetRemoteWindow(uint32_t handle);

}  // namespace detail
}  // namespace win32
