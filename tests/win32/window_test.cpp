// Windows and queues within one process: threads, order, sends, timers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "win32.h"

namespace {

// What LogProc has seen for one window. Entry i of messages and entry i of params belong to the
// same message. There is no lock, because a window procedure runs on the thread that owns the
// window, and the tests read the log on that same thread.
struct Log {
  std::vector<UINT> messages;
  std::vector<WPARAM> params;
  // Messages logged before WM_USER + 100 arrived, or -1 while it has not; 0 means that no post was
  // dispatched first.
  int postedSeenAtSend = -1;
};

// Finds its Log through the window's user data and records messages from WM_USER upwards. Two of
// them have answers a sender can check: WM_USER + 100 gives 4242 and WM_USER + 101 gives twice its
// wParam.
LRESULT LogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* log = reinterpret_cast<Log*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // These arrive inside CreateWindowExW, before MakeLogWindow has stored the log pointer.
  if (msg == WM_NCCREATE || msg == WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
  if (log && msg >= WM_USER) {
    log->messages.push_back(msg);
    log->params.push_back(wp);
    if (msg == WM_USER + 100) {
      // The message itself is already in the list, so it is subtracted.
      log->postedSeenAtSend = static_cast<int>(log->messages.size()) - 1;
      return 4242;
    }
    if (msg == WM_USER + 101) return static_cast<LRESULT>(wp * 2);
  }
  // Destroying a log window leaves a quit message in its thread's queue. Tests on the main thread
  // must drain it after DestroyWindow, usually with Pump, or the next GetMessageW loop would end
  // at once.
  if (msg == WM_DESTROY) PostQuitMessage(5);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterLogClass() {
  // The static makes registration happen once per process, also when several threads get here
  // together. A second registration of the same name would fail.
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = u"W32TestLog";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

HWND MakeLogWindow(Log* log, HWND parent = HWND_MESSAGE) {
  RegisterLogClass();
  HWND h = CreateWindowExW(0, u"W32TestLog", u"", 0x56000000, 0, 0, 1, 1, parent, nullptr, nullptr,
                           nullptr);
  // The log is attached only after creation, so messages sent during creation are not recorded.
  if (h) SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(log));
  return h;
}

// Empties the calling thread's queue without blocking. PeekMessageW hands out a pending quit
// message like any other, so this also clears the one posted by LogProc.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

TEST(Window, ClassesAndCreation) {
  RegisterLogClass();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = LogProc;
  wc.lpszClassName = u"w32testLOG";  // names compare without case
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(
      CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  Log log;
  HWND h = MakeLogWindow(&log);
  ASSERT_NE(h, nullptr);
  // A handle below 2^31 survives being carried as a signed 32-bit number.
  EXPECT_LT(reinterpret_cast<uintptr_t>(h), uintptr_t(1) << 31);
  EXPECT_TRUE(IsWindow(h));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&log));
  EXPECT_EQ(FindWindowW(u"W32TestLog", nullptr), nullptr);  // message-only windows are not found
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"w32testlog", nullptr), h);
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // A send to a window that is gone returns 0 at once instead of waiting for an answer.
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
  MSG m;
  // Takes out the quit message that LogProc posted on destruction.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(Window, StateAndGeometryOfVisibleWindow) {
  Log log;
  RegisterLogClass();
  HWND h = CreateWindowExW(0, u"W32TestLog", u"Main", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindWindowW(u"W32TestLog", u"Main"), h);
  // WS_OVERLAPPEDWINDOW does not contain WS_VISIBLE, so the window starts hidden.
  EXPECT_FALSE(IsWindowVisible(h));
  ShowWindow(h, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 10);
  // Bottom is top plus height: 20 + 200.
  EXPECT_EQ(r.bottom, 220);
  // SWP_NOSIZE makes the two zeros for the size irrelevant, so the width stays 300 and right
  // becomes 5 + 300 = 305.
  SetWindowPos(h, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right, 305);
  MoveWindow(h, 0, 0, 800, 600, TRUE);
  GetClientRect(h, &r);
  // The client area is as large as the window itself, with nothing taken off for a frame, although
  // the style asks for one.
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  SetWindowTextW(h, u"Renamed");
  char16_t buf[32];
  EXPECT_EQ(GetWindowTextW(h, buf, 32), 7);
  EXPECT_EQ(FindWindowW(nullptr, u"Renamed"), h);
  Log childLog;
  HWND child = MakeLogWindow(&childLog, h);
  EXPECT_EQ(GetParent(child), h);
  EXPECT_EQ(FindWindowExW(h, nullptr, u"W32TestLog", nullptr), child);
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(child));  // children go with their parent
  MSG m;
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), 0);  // WM_DESTROY posted the quit message
  EXPECT_EQ(m.wParam, 5u);
}

TEST(Queue, PostedMessagesKeepOrderAcrossThreads) {
  Log log;
  HWND h = MakeLogWindow(&log);
  std::thread poster([&] {
    for (WPARAM i = 0; i < 500; ++i) ASSERT_TRUE(PostMessageW(h, WM_USER + 1, i, 0));
    // A different message marks the end, so the reading loop can stop without knowing the count.
    PostMessageW(h, WM_USER + 2, 0, 0);
  });
  MSG m;
  // Reading runs while the other thread still posts, so the order is checked under real overlap.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    DispatchMessageW(&m);
    if (m.message == WM_USER + 2) break;
  }
  poster.join();
  // The 500 numbered posts and the end marker.
  ASSERT_EQ(log.params.size(), 501u);
  for (WPARAM i = 0; i < 500; ++i) ASSERT_EQ(log.params[i], i);
  DestroyWindow(h);
  Pump();
}

TEST(Queue, SentMessageOvertakesPostedOnes) {
  Log log;
  HWND h = MakeLogWindow(&log);
  std::atomic<LRESULT> answer{0};
  std::thread sender([&] {
    PostMessageW(h, WM_USER + 1, 1, 0);
    PostMessageW(h, WM_USER + 1, 2, 0);
    // The send comes last and blocks this thread, so both posts are already queued when it
    // arrives.
    answer = SendMessageW(h, WM_USER + 100, 0, 0);
  });
  // Wait until the sent message is queued, then read the queue.
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_SENDMESSAGE), WAIT_OBJECT_0);
  MSG m;
  // GetMessageW runs the waiting send inside the call and only then returns the first post.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(log.postedSeenAtSend, 0);  // the send was handled before either post
  DispatchMessageW(&m);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  DispatchMessageW(&m);
  sender.join();
  EXPECT_EQ(answer.load(), 4242);
  // Entry 0 belongs to the send, and the two posts follow in their order.
  ASSERT_EQ(log.params.size(), 3u);
  EXPECT_EQ(log.params[1], 1u);
  EXPECT_EQ(log.params[2], 2u);
  DestroyWindow(h);
  Pump();
}

TEST(Queue, SendWithinThreadCallsDirectly) {
  Log log;
  HWND h = MakeLogWindow(&log);
  // On the same thread the procedure is called directly, with no message loop needed: 21 * 2 = 42.
  EXPECT_EQ(SendMessageW(h, WM_USER + 101, 21, 0), 42);
  DWORD_PTR r = 0;
  // The return value tells only success; the procedure's answer, 5 * 2 = 10, comes back through r.
  EXPECT_TRUE(SendMessageTimeoutW(h, WM_USER + 101, 5, 0, SMTO_ABORTIFHUNG, 100, &r));
  EXPECT_EQ(r, 10u);
  DestroyWindow(h);
  Pump();
}

// Two threads that send to each other synchronously at once both finish,
// because a thread waiting in a send handles messages sent to it.
LRESULT CrossProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) return 7;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Queue, ThreadsSendingToEachOtherDoNotDeadlock) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CrossProc;
  wc.lpszClassName = u"W32TestCross";
  RegisterClassExW(&wc);
  std::atomic<HWND> a{nullptr}, b{nullptr};
  std::atomic<LRESULT> ra{0}, rb{0};
  // Counts each thread twice: at 2 both windows exist, at 4 both threads have finished sending.
  std::atomic<int> ready{0};
  // Both threads run this body with the two windows swapped, so each sends to the other's window.
  auto body = [&](std::atomic<HWND>& mine, std::atomic<HWND>& theirs,
                  std::atomic<LRESULT>& result) {
    mine = CreateWindowExW(0, u"W32TestCross", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
    ++ready;
    while (ready.load() < 2 || !theirs.load()) Sleep(1);
    DWORD_PTR r = 0;
    for (int i = 0; i < 200; ++i) {
      if (!SendMessageTimeoutW(theirs.load(), WM_USER + 1, 0, 0, SMTO_NORMAL, 5000, &r)) return;
      result += static_cast<LRESULT>(r);
    }
    ++ready;
    // Keep serving until the other side is done too.
    while (ready.load() < 4) {
      // PeekMessageW also handles incoming sends, so the other thread's remaining calls still get
      // answers.
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Sleep(1);
    }
    // A window can be destroyed only by the thread that created it, so each side removes its own.
    DestroyWindow(mine.load());
  };
  std::thread ta(body, std::ref(a), std::ref(b), std::ref(ra));
  std::thread tb(body, std::ref(b), std::ref(a), std::ref(rb));
  ta.join();
  tb.join();
  // 200 sends, each answered with 7.
  EXPECT_EQ(ra.load(), 1400);
  EXPECT_EQ(rb.load(), 1400);
}

TEST(Queue, SendToThreadThatNeverReadsTimesOut) {
  Log log;
  HWND h = MakeLogWindow(&log);
  std::atomic<LRESULT> ok{1};
  std::atomic<DWORD> err{0};
  std::thread sender([&] {
    DWORD_PTR r = 0;
    ok = SendMessageTimeoutW(h, WM_USER + 101, 1, 0, SMTO_NORMAL, 80, &r);
    // The last error is kept per thread, so it must be read here and not after the join.
    err = GetLastError();
  });
  // The owner of the window is stuck in this join and handles nothing, so the 80 ms must run out.
  sender.join();
  EXPECT_EQ(ok.load(), 0);
  EXPECT_EQ(err.load(), static_cast<DWORD>(ERROR_TIMEOUT));
  Pump();  // the late message is still handled, its answer dropped
  DestroyWindow(h);
  Pump();
}

TEST(Queue, ThreadMessagesQuitAndFilters) {
  MSG m;
  // The first peek makes sure that this thread has a message queue before another thread posts to
  // it.
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  const DWORD me = GetCurrentThreadId();
  std::thread t([&] {
    PostThreadMessageW(me, WM_USER + 7, 70, 0);
    PostThreadMessageW(me, WM_USER + 8, 80, 0);
  });
  t.join();
  // The filter takes the newer message and leaves the older one in the queue, where the next peek
  // finds it.
  EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 8, WM_USER + 8, PM_REMOVE));
  EXPECT_EQ(m.wParam, 80u);
  EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 70u);
  EXPECT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  // A message posted to a thread belongs to no window.
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
  PostQuitMessage(3);
  // GetMessageW returns 0 for the quit message, and its wParam carries the exit code.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  // An error gives -1, which is why the loops here test for > 0 and not just for nonzero.
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
}

TEST(Queue, QueueLimitRefusesFurtherPosts) {
  Log log;
  HWND h = MakeLogWindow(&log);
  // The bound of 20000 ends the loop even if posts were never refused.
  int accepted = 0;
  while (PostMessageW(h, WM_USER + 1, 0, 0) && accepted < 20000) ++accepted;
  EXPECT_EQ(accepted, 10000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  DestroyWindow(h);
  Pump();
}

// A plain int will do, because DispatchMessageW calls the timer procedure on the thread that also
// reads the counter.
int g_timerProcCalls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_timerProcCalls; }

TEST(Timer, FiresPeriodicallyAndStopsOnKill) {
  Log log;
  HWND h = MakeLogWindow(&log);
  EXPECT_EQ(SetTimer(h, 100, 20, nullptr), 100u);
  // Without a window the system picks the number, which has to be kept for KillTimer.
  UINT_PTR free = SetTimer(nullptr, 0, 15, CountingTimerProc);
  EXPECT_NE(free, 0u);
  int timers = 0;
  ULONGLONG t0 = GetTickCount64();
  MSG m;
  while (timers < 3 && GetMessageW(&m, nullptr, 0, 0) > 0) {
    // Messages of the windowless timer have a null hwnd and are not counted, though they are
    // dispatched, which is what calls CountingTimerProc.
    if (m.message == WM_TIMER && m.hwnd == h) {
      EXPECT_EQ(m.wParam, 100u);
      ++timers;
    }
    DispatchMessageW(&m);
  }
  // Three periods of 20 ms make 60; the lower bound leaves room for clock rounding.
  EXPECT_GE(GetTickCount64() - t0, 50u);
  EXPECT_GE(g_timerProcCalls, 1);
  EXPECT_TRUE(KillTimer(h, 100));
  EXPECT_TRUE(KillTimer(nullptr, free));
  EXPECT_FALSE(KillTimer(h, 100));
  // Longer than either period, so a timer still alive would have fired by the peek below.
  Sleep(40);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DestroyWindow(h);
  Pump();
}

TEST(Wait, MsgWaitWakesForObjectsInputAndTimers) {
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  // An auto-reset event: the wait that succeeds clears it, so the later waits can wake only for
  // the queue.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  SetEvent(e);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  const DWORD me = GetCurrentThreadId();
  std::thread t([&] {
    Sleep(20);
    PostThreadMessageW(me, WM_USER, 0, 0);
  });
  // With one handle in the list, WAIT_OBJECT_0 + 1 means that the queue has input.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  t.join();
  // Removes the posted message, so the next wait can wake only for the timer.
  PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
  UINT_PTR id = SetTimer(nullptr, 0, 30, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  KillTimer(nullptr, id);
  CloseHandle(e);
}

TEST(Atom, RegisteredNumbersAreStableAndCaseless) {
  UINT a = RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_START");
  UINT b = RegisterWindowMessageW(u"WM_SELVANE_IPC_MESSAGE_CLOSE");
  // Registered messages lie between 0xC000 and 0xFFFF, and 0 reports failure, as for the empty and
  // the null name below.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessageW(u"wm_selvane_ipc_message_start"), a);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

TEST(Window, CreateRefusedByProcedure) {
  struct Refuse {
    // C++ allows no function inside a function, so the procedure is a static member of a local
    // struct. Answering WM_CREATE with -1 cancels the creation.
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      return m == WM_CREATE ? -1 : DefWindowProcW(h, m, w, l);
    }
  };
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Refuse::Proc;
  wc.lpszClassName = u"W32TestRefuse";
  RegisterClassExW(&wc);
  EXPECT_EQ(CreateWindowExW(0, u"W32TestRefuse", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                            nullptr),
            nullptr);
  // The refused window must not stay behind in the list of message-only windows.
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, u"W32TestRefuse", nullptr), nullptr);
}

TEST(Window, ThreadEndTakesItsWindowsAndReleasesSenders) {
  std::atomic<HWND> h{nullptr};
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    Log log;
    h = MakeLogWindow(&log);
    WaitForSingleObject(go, 5000);
    // Ends without reading its queue.
  });
  while (!h.load()) Sleep(1);
  std::atomic<LRESULT> ok{1};
  std::thread sender([&] {
    DWORD_PTR r;
    ok = SendMessageTimeoutW(h.load(), WM_USER + 101, 1, 0, SMTO_NORMAL, 5000, &r);
  });
  // Gives the sender time to queue its message before the owner is allowed to end.
  Sleep(30);
  ULONGLONG t0 = GetTickCount64();
  SetEvent(go);
  owner.join();
  sender.join();
  EXPECT_EQ(ok.load(), 0);
  // The bound is far below the sender's own limit of 5000 ms, so the end of the owner released it
  // and not its timeout.
  EXPECT_LT(GetTickCount64() - t0, 2000u);
  EXPECT_FALSE(IsWindow(h.load()));
  CloseHandle(go);
}

}  // namespace

namespace {

// Answers 1 only when the number, the size and the bytes all match. The size is 6 because a, b and
// the NUL take 2 bytes each.
LRESULT CopyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
    return cds->dwData == 2024 && cds->cbData == 6 && std::memcmp(cds->lpData, u"ab", 6) == 0 ? 1
                                                                                              : 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Queue, CopyDataFromAnotherThreadIsACopy) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CopyProc;
  wc.lpszClassName = u"W32TestCopy";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, u"W32TestCopy", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
  std::atomic<LRESULT> ok{1};
  std::thread sender([&] {
    // The sender gives up before the owner reads; its record is gone by then.
    auto* text = new char16_t[3]{u'a', u'b', 0};
    auto* cds = new COPYDATASTRUCT{2024, 6, text};
    DWORD_PTR r = 0;
    // The owner sits in the join below, so 30 ms pass unanswered. The record is then cleared and
    // freed, and the late delivery has to work from a copy.
    ok = SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(cds), SMTO_NORMAL, 30, &r);
    std::memset(text, 0, 6);
    delete[] text;
    delete cds;
  });
  sender.join();
  EXPECT_EQ(ok.load(), 0);
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0,
               PM_NOREMOVE);  // handles the late copy without touching freed memory
  std::atomic<LRESULT> answer{0};
  std::thread again([&] {
    // This record may live on the stack, since the sender stays in the call until the answer or
    // the timeout.
    COPYDATASTRUCT cds{2024, 6, const_cast<char16_t*>(u"ab")};
    DWORD_PTR r = 0;
    if (SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                            &r))
      answer = r;
  });
  while (answer.load() == 0) {
    // Even with PM_NOREMOVE the peek runs sends that wait for this thread, and that is how
    // CopyProc gets called.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  again.join();
  EXPECT_EQ(answer.load(), 1);
  // CopyProc posts no quit message, so there is nothing to drain.
  DestroyWindow(h);
}

}  // namespace

namespace {

// Leaves its window undestroyed on purpose of the test below: the end of the thread has to remove
// it. The handle goes back through the parameter.
DWORD WindowThread(LPVOID p) {
  Log log;
  *static_cast<HWND*>(p) = MakeLogWindow(&log);
  return 0;
}

TEST(Window, ThreadHandleSignalsAfterItsWindowsAreGone) {
  HWND h = nullptr;
  HANDLE t = CreateThread(nullptr, 0, WindowThread, &h, 0, nullptr);
  // The wait also orders the access to h, which is why a plain variable is enough here.
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  ASSERT_NE(h, nullptr);
  // Checked at once, without a pause, so the windows must be gone before the thread handle
  // signals.
  EXPECT_FALSE(IsWindow(h));
  CloseHandle(t);
}

}  // namespace

namespace {

TEST(Window, GeometryIsReadWholeWhileAnotherThreadMovesIt) {
  Log log;
  HWND h = MakeLogWindow(&log);
  ASSERT_NE(h, nullptr);
  // Every rectangle written is 10 wide and 20 high; a torn read would show otherwise.
  SetWindowPos(h, nullptr, 0, 0, 10, 20, SWP_NOZORDER | SWP_NOACTIVATE);
  // The window was created 1 by 1, so the resize above has to come before the mover and the checks
  // start.
  std::atomic<bool> stop{false};
  std::thread mover([&] {
    // Left is 7i and top is 13i, so both come from the same move only if top equals left / 7 * 13:
    // for i = 3 that is 21 and 39. A mix of two moves breaks this even when the size looks right.
    for (int i = 0; !stop; i = (i + 1) % 1000)
      SetWindowPos(h, nullptr, i * 7, i * 13, 10, 20, SWP_NOZORDER | SWP_NOACTIVATE);
  });
  int torn = 0;
  for (int i = 0; i < 200000; ++i) {
    RECT r{}, c{};
    GetWindowRect(h, &r);
    GetClientRect(h, &c);
    if (r.right - r.left != 10 || r.bottom - r.top != 20 || c.right != 10 || c.bottom != 20 ||
        r.top != r.left / 7 * 13)
      ++torn;
  }
  stop = true;
  // The mover uses the window until it is joined, so the window is destroyed only afterwards.
  mover.join();
  EXPECT_EQ(torn, 0);
  DestroyWindow(h);
  Pump();
}

}  // namespace
