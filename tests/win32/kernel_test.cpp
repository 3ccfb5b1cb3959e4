/*
 * Checks that events, waits, threads, critical sections, completion ports, clocks, file mappings
 * and mutexes keep the Win32 rules on a POSIX host. Each test makes and closes its own handles, so
 * the tests share nothing but the space of object names. Where a name has to reach a second
 * process, w32test::Run starts the helper with a command word and the test compares the text it
 * prints. The last error is read right after the call it belongs to, since a later call may change
 * it. Waits with a limit of 0 look at an object's state without blocking.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "test_session.h"
#include "win32.h"

namespace {

// A successful wait uses up the signal, so the second wait times out even though SetEvent was
// called twice.
TEST(Event, AutoResetWakesOneWaitAndResets) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  SetEvent(e);  // still one signal
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

// Created signalled. Waits leave a manual-reset event as it is, and only ResetEvent clears it.
TEST(Event, ManualResetStaysUntilReset) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Wait, LowestSignalledIndexAndBadHandles) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE c = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE hs[] = {a, b, c};
  // Event a is not set while b and c are, so the lowest signalled index is 1. Waiting for all
  // three has to time out until a is set.
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, hs, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(3, hs, TRUE, 0), WAIT_OBJECT_0);
  CloseHandle(b);
  // One closed handle fails the whole wait, although a and c are signalled.
  EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(b));
  CloseHandle(a);
  CloseHandle(c);
}

TEST(Wait, TimeoutIsHonoured) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ULONGLONG t0 = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
  // 5 ms below the requested 60, to allow for a coarse tick count.
  EXPECT_GE(GetTickCount64() - t0, 55u);
  CloseHandle(e);
}

// Stores the id seen inside the thread, to compare with the one CreateThread reported, and returns
// a value that is easy to recognise as the exit code.
DWORD ThreadBody(LPVOID p) {
  static_cast<std::atomic<int>*>(p)->store(GetCurrentThreadId());
  return 77;
}

TEST(Thread, HandleSignalsAtEndWithExitCode) {
  std::atomic<int> seen{0};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, ThreadBody, &seen, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 77u);
  EXPECT_EQ(static_cast<DWORD>(seen.load()), id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(t);
}

TEST(Thread, SuspendedStartsOnResume) {
  std::atomic<int> seen{0};
  HANDLE t = CreateThread(nullptr, 0, ThreadBody, &seen, CREATE_SUSPENDED, nullptr);
  // The timeout and the untouched 0 together show that the body has not run.
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(seen.load(), 0);
  // ResumeThread returns the suspend count from before the call, which is 1 for a thread created
  // suspended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  CloseHandle(t);
}

// Runs on a thread of its own so that the test thread's affinity stays unchanged. The first call
// returns whatever mask the thread started with, the second the 1 that the first call set.
unsigned PinBody(void* p) {
  auto* r = static_cast<DWORD_PTR*>(p);
  r[0] = SetThreadAffinityMask(GetCurrentThread(), 1);
  r[1] = SetThreadAffinityMask(GetCurrentThread(), 1);
  return 0;
}

TEST(Thread, AffinityReturnsPreviousMask) {
  DWORD_PTR r[2] = {};
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, PinBody, r, 0, nullptr));
  // The thread writes into r on this stack, so it must end before r is read or goes away.
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  EXPECT_NE(r[0], 0u);
  EXPECT_EQ(r[1], 1u);
}

TEST(CriticalSection, IsRecursiveAndExcludes) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // Starts as true, so the false expected below must come from the attempt.
  std::atomic<bool> got{true};
  // The attempt needs another thread, because the owner could simply enter again.
  std::thread other([&] { got = TryEnterCriticalSection(&cs); });
  other.join();
  EXPECT_FALSE(got);
  // Two enters need two leaves before another thread can get in.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread again([&] {
    got = TryEnterCriticalSection(&cs);
    if (got) LeaveCriticalSection(&cs);
  });
  again.join();
  EXPECT_TRUE(got);
  DeleteCriticalSection(&cs);
}

TEST(CompletionPort, FifoKeysTimeoutAndClose) {
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  ASSERT_NE(port, nullptr);
  // The keys 1, 2, 3 are queued with no data and must come out in the same order, each without
  // waiting.
  for (ULONG_PTR k = 1; k <= 3; ++k) PostQueuedCompletionStatus(port, 0, k, nullptr);
  for (ULONG_PTR k = 1; k <= 3; ++k) {
    DWORD bytes = 9;
    ULONG_PTR key = 0;
    LPOVERLAPPED ov = nullptr;
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 0));
    EXPECT_EQ(key, k);
  }
  DWORD bytes;
  ULONG_PTR key;
  LPOVERLAPPED ov;
  // The port is empty now, so the call fails after 20 ms with WAIT_TIMEOUT as the last error.
  EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &ov, 20));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WAIT_TIMEOUT));
  std::atomic<DWORD> err{0};
  std::thread waiter([&] {
    DWORD b;
    ULONG_PTR k;
    LPOVERLAPPED o;
    if (!GetQueuedCompletionStatus(port, &b, &k, &o, 5000)) err = GetLastError();
  });
  // Gives the waiter time to block, so that the close meets a pending wait. That wait must end
  // with its own error and not run out its 5 s.
  Sleep(30);
  CloseHandle(port);
  waiter.join();
  EXPECT_EQ(err.load(), static_cast<DWORD>(ERROR_ABANDONED_WAIT_0));
}

TEST(Time, CountersAdvance) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // One count is 100 ns, so Sleep(20) is about 200000 counts; the check below accepts 190000, or
  // 19 ms.
  EXPECT_EQ(f.QuadPart, 10000000);
  QueryPerformanceCounter(&a);
  DWORD t0 = GetTickCount();
  Sleep(20);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart - a.QuadPart, 190000);
  // The unsigned difference stays right even if the tick count wraps between the two reads.
  EXPECT_GE(GetTickCount() - t0, 19u);
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
}

TEST(Kernel, ComputerNameIsTheHostNameAndTooSmallABufferSaysWhatItNeeds) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::u16string expected = win32::Utf8ToUtf16(host);
  // The u'x' shows whether the failing call wrote into the buffer.
  char16_t small[1] = {u'x'};
  DWORD size = 1;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameW(small, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  // On failure the size includes the terminator, on success it does not: a three-letter host name
  // gives 4 first and 3 afterwards.
  EXPECT_EQ(size, expected.size() + 1);
  EXPECT_EQ(small[0], u'x');
  std::vector<char16_t> name(size);
  EXPECT_TRUE(GetComputerNameW(name.data(), &size));
  EXPECT_EQ(size, expected.size());
  EXPECT_EQ(std::u16string(name.data()), expected);
  EXPECT_FALSE(GetComputerNameW(name.data(), nullptr));
}

TEST(FileMapping, NamedCreateOpenExistsAndVanishesWithLastHandle) {
  const char16_t* name = u"SELVANE_IPC_FILE_-5_1";
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  std::strcpy(p, "hello");
  // Creating an existing name still returns a usable handle; only the last error tells that the
  // object was there before.
  HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE o = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  ASSERT_NE(o, nullptr);
  auto* q = static_cast<const char*>(MapViewOfFile(o, FILE_MAP_READ, 0, 0, 0));
  EXPECT_STREQ(q, "hello");
  MEMORY_BASIC_INFORMATION mbi;
  ASSERT_EQ(VirtualQuery(q, &mbi, sizeof mbi), sizeof mbi);
  // Regions are whole pages, so the size may be more than the 100 bytes asked for.
  EXPECT_GE(mbi.RegionSize, 100u);
  EXPECT_EQ(MapViewOfFile(o, FILE_MAP_WRITE, 0, 0, 0), nullptr);  // opened for reading only
  UnmapViewOfFile(q);
  UnmapViewOfFile(p);
  CloseHandle(again);
  CloseHandle(o);
  CloseHandle(m);
  // The name lives as long as a handle to it does, and the last of the three has just been closed.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileMapping, BadArguments) {
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"zero"),
            nullptr);
  EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(0x7777), FILE_MAP_READ, 0, 0, 0), nullptr);
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, nullptr);
  // One byte more than the 64 in the mapping.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 65), nullptr);
  EXPECT_FALSE(UnmapViewOfFile(reinterpret_cast<void*>(0x1000)));
  CloseHandle(m);
}

TEST(FileMapping, NameWrittenByOneProcessReadByAnother) {
  const char16_t* name = u"Local\\w32t-shared-text";
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
  auto* p = static_cast<char16_t*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  std::u16string text = u"共享 text";
  // The text has 7 UTF-16 units, so with the terminator 16 bytes are copied.
  std::memcpy(p, text.c_str(), (text.size() + 1) * 2);
  EXPECT_EQ(w32test::Run({"map-read", "Local\\w32t-shared-text"}), "共享 text\n");
  // The name without "Local\" reaches the same object: 183 is ERROR_ALREADY_EXISTS.
  EXPECT_EQ(w32test::Run({"map-create", "w32t-shared-text"}), "1 183\n");
  UnmapViewOfFile(p);
  CloseHandle(m);
  DWORD code = 0;
  // With our handle closed the name is gone, and the helper reports error 2, ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(w32test::Run({"map-read", "w32t-shared-text"}, &code), "missing 2\n");
  EXPECT_EQ(code, 1u);
}

// The helper reports whether the name existed and whether it could take the mutex. Releasing
// changes only the second answer; closing the last handle changes the first.
TEST(Mutex, HeldByFirstProcessSeenBySecond) {
  HANDLE m = CreateMutexW(nullptr, TRUE, u"Halvo_SELVANE_MUTEX_");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(w32test::Run({"mutex", "Halvo_SELVANE_MUTEX_"}), "exists=1 free=0\n");
  ReleaseMutex(m);
  EXPECT_EQ(w32test::Run({"mutex", "Halvo_SELVANE_MUTEX_"}), "exists=1 free=1\n");
  CloseHandle(m);
  EXPECT_EQ(w32test::Run({"mutex", "Halvo_SELVANE_MUTEX_"}), "exists=0 free=1\n");
}

// The owner's two waits count as two holds, so two releases succeed and a third fails. Another
// thread can neither take the mutex nor release it.
TEST(Mutex, RecursiveOwnershipAndWrongReleaser) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"w32t-rec");
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  std::atomic<DWORD> other{0};
  std::thread t([&] { other = WaitForSingleObject(m, 20); });
  t.join();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  std::thread r([&] { other = ReleaseMutex(m); });
  r.join();
  // The variable held WAIT_TIMEOUT before, so 0 is the result of the refused release.
  EXPECT_EQ(other.load(), 0u);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(m);
}

}  // namespace
