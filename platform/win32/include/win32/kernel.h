// Kernel objects: handles, events, waits, threads, critical sections, time,
// completion ports, named file mappings and named mutexes.
// Every waitable object is a file descriptor underneath, so waits are poll().
#pragma once

#include "win32/base.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

struct MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;
  PVOID AllocationBase;
  DWORD AllocationProtect;
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
};

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u
#define HANDLE_FLAG_INHERIT 0x1u
#define DUPLICATE_SAME_ACCESS 0x2u
#define DUPLICATE_CLOSE_SOURCE 0x1u
#define CREATE_SUSPENDED 0x4u
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define MEM_COMMIT 0x1000u
#define MEM_MAPPED 0x40000u

// GetCurrentProcess / GetCurrentThread: pseudo handles, never closed.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
// GetCurrentProcessId: the pid. GetCurrentThreadId: the kernel thread id (unique system-wide).
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

// CloseHandle: releases the handle; the object goes when its last handle does.
BOOL CloseHandle(HANDLE handle);
// DuplicateHandle: within this process, or from another process of the session
// into this one for the events that process shared (win32/procmem.h).
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD access, BOOL inherit, DWORD options);
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);
BOOL GetHandleInformation(HANDLE handle, LPDWORD flags);

// Events (eventfd). Named events are not supported (null, ERROR_NOT_SUPPORTED).
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits on events, threads, processes and mutexes; auto-reset events and
// mutexes are taken by the wait that returns them.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Threads. The handle is signalled when the thread function has returned.
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
// _beginthreadex: as CreateThread, for the run-time library's signature; returns the handle.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                         unsigned flags, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// ResumeThread: starts a thread created with CREATE_SUSPENDED; returns the previous suspend count.
DWORD ResumeThread(HANDLE thread);
// SetThreadPriority: accepted and recorded; scheduling is left to the system.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// SetThreadAffinityMask: restricts the thread (current thread or a handle of this process) to
// the processors of the mask; returns the previous mask, 0 on failure.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);

// Critical sections (recursive).
struct CRITICAL_SECTION {
  void* impl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);

// Time: the counter runs at 10 MHz from boot; the tick count is milliseconds from boot.
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetSystemInfo(SYSTEM_INFO* info);
void GetNativeSystemInfo(SYSTEM_INFO* info);
// GetComputerNameW: the host name; *size is in characters, without the NUL on
// success, with it (and ERROR_BUFFER_OVERFLOW) when the buffer is too small.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

// I/O completion ports: only the packet queue (file == INVALID_HANDLE_VALUE).
HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existingPort, ULONG_PTR key, DWORD concurrency);
BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped);
// GetQueuedCompletionStatus: FALSE with WAIT_TIMEOUT on time-out, with
// ERROR_ABANDONED_WAIT_0 when the port was closed while waiting.
BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped,
                               DWORD milliseconds);

// File mappings backed by shared memory (file must be INVALID_HANDLE_VALUE).
// Named ones are session objects (shm_open, mode 0600); a name that exists
// returns the existing object with ERROR_ALREADY_EXISTS. The object goes with
// its last handle in any process; one left by a dead process is replaced.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCWSTR name);
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
// MapViewOfFile: bytes 0 maps the whole object. UnmapViewOfFile takes the base address.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);
// VirtualQuery: answers for views of this layer (region = the view, page-rounded).
SIZE_T VirtualQuery(LPCVOID address, MEMORY_BASIC_INFORMATION* info, SIZE_T length);

// Named mutexes: a locked file in the session. ERROR_ALREADY_EXISTS when
// another handle (any process) holds the name open. A mutex whose owner died
// is free again (the wait reports WAIT_OBJECT_0, not WAIT_ABANDONED_0).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
