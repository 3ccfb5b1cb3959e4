// Memory and handles of another process, between processes of this user that
// share the session folder. Nothing attaches to another process: a process
// makes part of its memory reachable by sharing it (a named mapping of the
// session, at an address its peers can name) and its events by sharing them;
// peers then reach only that.
//
// Addresses passed to the functions below are addresses in the named process.
// Access outside the memory it shared fails with ERROR_PARTIAL_COPY and copies
// nothing. A process that ended, or shared nothing, cannot be reached
// (ERROR_ACCESS_DENIED).
#pragma once

#include "win32/base.h"
#include "win32/kernel.h"

#define PROCESS_VM_OPERATION 0x0008u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_VM_WRITE 0x0020u
#define PROCESS_DUP_HANDLE 0x0040u
#define MEM_RESERVE 0x2000u
#define MEM_RELEASE 0x8000u
#define ERROR_PARTIAL_COPY 299L

namespace win32 {
// ShareProcessMemory: once per process, a region of at least `bytes` of this
// process's memory that peers can read, write and allocate in; the
// VirtualAllocEx of this process and of its peers take their memory from it.
// True when the region exists (a later call with any size keeps the first).
bool ShareProcessMemory(SIZE_T bytes);
// ShareHandle: lets the processes of the session duplicate this event out of
// this process (DuplicateHandle with this process as the source). The
// handle stays this process's; closing it ends the sharing.
bool ShareHandle(HANDLE event);
}  // namespace win32

// ReadProcessMemory / WriteProcessMemory: copy `size` bytes; *done (may be
// null) gets the bytes copied, 0 on failure.
BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* done);
BOOL WriteProcessMemory(HANDLE process, LPVOID address, LPCVOID buffer, SIZE_T size,
                        SIZE_T* done);
// VirtualAllocEx: `size` bytes of committed read-write memory, zeroed, in the
// process's shared region (address must be null); null with
// ERROR_NOT_ENOUGH_MEMORY when the region is full.
LPVOID VirtualAllocEx(HANDLE process, LPVOID address, SIZE_T size, DWORD type, DWORD protect);
// VirtualFreeEx: MEM_RELEASE (size 0) of memory VirtualAllocEx gave.
BOOL VirtualFreeEx(HANDLE process, LPVOID address, SIZE_T size, DWORD type);
