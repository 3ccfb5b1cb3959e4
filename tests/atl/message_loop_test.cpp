// CMessageLoop: filters (last added first), idle handlers and the idle
// count, removal while the lists are walked; CAppModule's loop registry.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "atlapp.h"

namespace {

// Both numbers start above WM_USER, so no system message that turns up in the queue can be
// mistaken for one of them.
constexpr UINT kWork = WM_USER + 1;
constexpr UINT kSwallow = WM_USER + 2;

// Logs what it sees in a shared trace; takes kSwallow when asked to.
class Filter : public CMessageFilter {
 public:
  Filter(std::string name, std::vector<std::string>* trace, bool takes)
      : name_(std::move(name)), trace_(trace), takes_(takes) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    // Other messages leave no trace entry, so window traffic the tests did not post cannot disturb
    // the expected order.
    if (msg->message != kWork && msg->message != kSwallow) return FALSE;
    trace_->push_back(name_);
    // The name is logged before the callback runs, so a callback that changes the filter list
    // still leaves this filter on record.
    if (onCall) onCall();
    // A filter built with takes set to false logs kSwallow but lets it through; kWork is passed on
    // by both kinds.
    return takes_ && msg->message == kSwallow;
  }
  std::function<void()> onCall;

 private:
  std::string name_;
  // Not owned; the vector has to outlive the filter.
  std::vector<std::string>* trace_;
  bool takes_;
};

class Idle : public CIdleHandler {
 public:
  explicit Idle(int wantMore) : wantMore_(wantMore) {}
  BOOL OnIdle() override {
    ++calls;
    if (onCall) onCall();
    // The count already includes this call: with wantMore_ 2, calls 1 and 2 return TRUE and call 3
    // returns FALSE. It is not reset between idle periods, so call 4 declines as well.
    return calls <= wantMore_ ? TRUE : FALSE;
  }
  int calls = 0;
  std::function<void()> onCall;

 private:
  int wantMore_;
};

// A loop that records the idle counts it is asked for.
class CountingLoop : public CMessageLoop {
 public:
  BOOL OnIdle(int count) override {
    // Recorded before the base class runs the handlers, so a round in which a handler posts a quit
    // is still listed.
    counts.push_back(count);
    return CMessageLoop::OnIdle(count);
  }
  std::vector<int> counts;
};

// The window that sees what the loop dispatches.
class Sink : public CWindowImpl<Sink> {
 public:
  BEGIN_MSG_MAP(Sink)
  MESSAGE_HANDLER(kWork, OnWork)
  MESSAGE_HANDLER(kSwallow, OnWork)
  END_MSG_MAP()
  LRESULT OnWork(UINT msg, WPARAM wParam, LPARAM, BOOL&) {
    // The tests use wParam as a serial number, which shows which posts arrived and in what order.
    dispatched.push_back(static_cast<int>(wParam));
    return 0;
  }
  std::vector<int> dispatched;
};

TEST(MessageLoop, FiltersLastAddedFirstAndTakenMessagesAreNotDispatched) {
  CMessageLoop loop;
  std::vector<std::string> trace;
  Filter first("first", &trace, true), second("second", &trace, false);
  EXPECT_TRUE(loop.AddMessageFilter(&first));
  EXPECT_TRUE(loop.AddMessageFilter(&second));
  EXPECT_FALSE(loop.AddMessageFilter(&second)) << "added twice";
  EXPECT_FALSE(loop.AddMessageFilter(nullptr));
  Sink sink;
  ASSERT_NE(sink.Create(HWND_MESSAGE), nullptr);
  // Message 2 is logged by both filters, because "second" declines it and "first" then takes it.
  // That gives six trace entries but only 1 and 3 in the sink.
  sink.PostMessage(kWork, 1);
  sink.PostMessage(kSwallow, 2);
  sink.PostMessage(kWork, 3);
  // WM_QUIT is handed out only once the posted messages are gone, so Run deals with all three
  // before it returns 17.
  PostQuitMessage(17);
  EXPECT_EQ(loop.Run(), 17);
  EXPECT_EQ(trace,
            (std::vector<std::string>{"second", "first", "second", "first", "second", "first"}));
  EXPECT_EQ(sink.dispatched, (std::vector<int>{1, 3}));
  EXPECT_TRUE(loop.RemoveMessageFilter(&first));
  EXPECT_FALSE(loop.RemoveMessageFilter(&first));
  sink.DestroyWindow();
}

TEST(MessageLoop, FilterRemovedDuringTheWalkIsNotCalled) {
  CMessageLoop loop;
  std::vector<std::string> trace;
  Filter low("low", &trace, false), high("high", &trace, false);
  loop.AddMessageFilter(&low);
  loop.AddMessageFilter(&high);
  // "high" was added last and so runs first; it takes "low" off the list while the walk is still
  // on its way there.
  high.onCall = [&] { loop.RemoveMessageFilter(&low); };
  MSG m{};
  m.message = kWork;
  EXPECT_FALSE(loop.PreTranslateMessage(&m));
  EXPECT_EQ(trace, (std::vector<std::string>{"high"}));
  EXPECT_EQ(loop.m_aMsgFilter.size(), 1u);
}

TEST(MessageLoop, IdleRunsUntilAHandlerDeclinesAndRestartsAfterAMessage) {
  CountingLoop loop;
  // The limit of 1000 is far beyond the four calls made here, so this handler never declines and
  // only wantsTwoMore can end a period.
  Idle wantsTwoMore(2), always(1000);
  loop.AddIdleHandler(&always);
  loop.AddIdleHandler(&wantsTwoMore);
  Sink sink;
  ASSERT_NE(sink.Create(HWND_MESSAGE), nullptr);
  int rounds = 0;
  // First idle period: counts 0, 1, 2 (the third call of the second handler declines).
  // Then a message; the second period starts from 0 again.
  wantsTwoMore.onCall = [&] {
    // Posted from inside the third idle call. kWork counts as an idle message, so once it is
    // dispatched a new period begins at 0.
    if (wantsTwoMore.calls == 3 && rounds++ == 0) sink.PostMessage(kWork, 9);
    // Call 4 is the first of the second period; quitting there leaves exactly one more 0 in the
    // counts.
    if (wantsTwoMore.calls == 4) PostQuitMessage(0);
  };
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(loop.counts, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(sink.dispatched, (std::vector<int>{9}));
  // One call for each recorded count: the other handler's refusal does not cost this one its turn.
  EXPECT_EQ(always.calls, 4);
  sink.DestroyWindow();
}

TEST(MessageLoop, NoIdleHandlersMeansOneIdleCallPerPeriod) {
  CountingLoop loop;
  // The quit is pending before Run starts, so the first look at the queue already finds something
  // and no idle call is made.
  PostQuitMessage(3);
  EXPECT_EQ(loop.Run(), 3);
  EXPECT_TRUE(loop.counts.empty()) << "the queue was never empty";
  EXPECT_FALSE(loop.OnIdle(0));
}

TEST(MessageLoop, MouseMovesDoNotRestartIdle) {
  MSG m{};
  struct Case {
    UINT msg;
    BOOL idle;
  };
  for (const Case& c :
       {Case{WM_MOUSEMOVE, FALSE}, Case{WM_NCMOUSEMOVE, FALSE}, Case{WM_PAINT, FALSE},
        Case{WM_SYSTIMER, FALSE}, Case{WM_TIMER, TRUE}, Case{kWork, TRUE}}) {
    // Only the message number changes between cases; the other fields stay zero.
    m.message = c.msg;
    EXPECT_EQ(CMessageLoop::IsIdleMessage(&m), c.idle) << c.msg;
  }
}

TEST(AppModule, OneLoopPerThread) {
  CAppModule module;
  ASSERT_EQ(module.Init(nullptr, nullptr), S_OK);
  EXPECT_EQ(module.m_dwMainThreadID, GetCurrentThreadId());
  CMessageLoop a, b;
  EXPECT_EQ(module.GetMessageLoop(), nullptr);
  EXPECT_TRUE(module.AddMessageLoop(&a));
  EXPECT_FALSE(module.AddMessageLoop(&b)) << "the thread has one";
  EXPECT_EQ(module.GetMessageLoop(), &a);
  DWORD other = 0;
  // The loop refused on the main thread is accepted here, because entries are kept by thread id
  // and this thread has none yet.
  std::thread t([&] {
    other = GetCurrentThreadId();
    EXPECT_EQ(module.GetMessageLoop(), nullptr);
    EXPECT_TRUE(module.AddMessageLoop(&b));
    EXPECT_EQ(module.GetMessageLoop(), &b);
  });
  t.join();
  // b was not removed by its thread, so its entry outlasts the thread and is still found by id
  // until Term.
  EXPECT_EQ(module.GetMessageLoop(other), &b);
  EXPECT_EQ(module.GetMessageLoop(), &a);
  EXPECT_TRUE(module.RemoveMessageLoop());
  EXPECT_FALSE(module.RemoveMessageLoop());
  EXPECT_EQ(module.GetMessageLoop(), nullptr);
  module.Term();
  EXPECT_EQ(module.GetMessageLoop(other), nullptr) << "Term empties the registry";
}

// A termination function receives nothing but a DWORD_PTR, so the test's vector has to be reached
// through a global set beforehand.
std::vector<int>* g_termOrder = nullptr;
void TermFunc(DWORD_PTR data) { g_termOrder->push_back(static_cast<int>(data)); }

TEST(AppModule, TermRunsTerminationFunctionsOnceLastFirst) {
  std::vector<int> order;
  g_termOrder = &order;
  {
    CAppModule module;
    module.Init(nullptr, nullptr);
    EXPECT_EQ(_pAtlModule, &module);
    EXPECT_EQ(module.AddTermFunc(TermFunc, 1), S_OK);
    EXPECT_EQ(module.AddTermFunc(TermFunc, 2), S_OK);
    EXPECT_EQ(module.AddTermFunc(nullptr, 3), E_INVALIDARG);
    module.Term();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    // The second call, and then the module's destructor at the closing brace, must find the list
    // empty; order lives outside the block so that both can be checked.
    module.Term();
  }
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(_pAtlModule, nullptr);
}

}  // namespace
