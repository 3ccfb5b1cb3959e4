// CWindowImpl: routing of messages to the object, message maps and their
// chains and alternate parts, reflection, creation and the final message.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "atlapp.h"
#include "atlcrack.h"
#include "atlwin.h"

namespace {

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kRangeLow = WM_USER + 10;
// The range covers ten messages, WM_USER + 10 to + 19. The next number is left free so that a test
// can step just past the end.
constexpr UINT kRangeHigh = WM_USER + 19;
constexpr UINT kBaseOnly = WM_USER + 30;
constexpr UINT kMember = WM_USER + 40;
constexpr UINT kDeclined = WM_USER + 50;

// A map to chain to as a member: handles kMember in part 0 and kPing in part 1.
class MemberMap {
 public:
  // Entries above ALT_MSG_MAP(1) answer to map id 0 and those below it to id 1, so kPing goes
  // unhandled here unless part 1 is asked for.
  BEGIN_MSG_MAP(MemberMap)
  MESSAGE_HANDLER(kMember, OnMember)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(kPing, OnAltPing)
  END_MSG_MAP()

  LRESULT OnMember(UINT, WPARAM wParam, LPARAM, BOOL&) {
    // The offset marks the result as this handler's and shows that wParam came through the chain:
    // 5 gives 1005.
    return static_cast<LRESULT>(wParam + 1000);
  }
  LRESULT OnAltPing(UINT, WPARAM, LPARAM, BOOL&) { return 77; }
};

// A base class map, chained by the window below.
class BaseMap : public CMessageMap {
 public:
  BEGIN_MSG_MAP(BaseMap)
  MESSAGE_HANDLER(kBaseOnly, OnBaseOnly)
  MESSAGE_HANDLER(kPing, OnBasePing)
  END_MSG_MAP()

  LRESULT OnBaseOnly(UINT, WPARAM, LPARAM, BOOL&) { return 300; }
  // The -1 would surface in the routing test if the chained map were searched before the window's
  // own entries.
  LRESULT OnBasePing(UINT, WPARAM, LPARAM, BOOL&) {
    return -1;
  }  // hidden by the window's own entry
};

class TestWindow : public CWindowImpl<TestWindow>, public BaseMap {
 public:
  // A fixed class name, unlike the classes further down that rely on a generated one.
  DECLARE_WND_CLASS(u"AtlTestWindow")

  BEGIN_MSG_MAP(TestWindow)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(kPing, OnPing)
  MESSAGE_RANGE_HANDLER(kRangeLow, kRangeHigh, OnRange)
  MESSAGE_HANDLER(kDeclined, OnDeclined)
  COMMAND_ID_HANDLER(7, OnCommandSeven)
  COMMAND_HANDLER(8, 2, OnCommandEightTwo)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  CHAIN_MSG_MAP(BaseMap)
  CHAIN_MSG_MAP_MEMBER(member)
  ALT_MSG_MAP(1)
  CHAIN_MSG_MAP_ALT_MEMBER(member, 1)
  END_MSG_MAP()

  LRESULT OnCreate(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // For WM_CREATE, lParam points to the creation data, whose lpCreateParams is the last argument
    // given to Create.
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    createParam = cs->lpCreateParams;
    // The object must already be tied to its window when WM_CREATE reaches the map, so handlers
    // can use m_hWnd from the start.
    sawHandleAtCreate = m_hWnd;
    // Answering WM_CREATE with -1 makes the system abandon the window, and Create then returns
    // null.
    return failCreate ? -1 : 0;
  }
  LRESULT OnPing(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The current message is known only while one is being handled, and is null when
    // ProcessWindowMessage is called directly, hence the test.
    current = GetCurrentMessage() ? GetCurrentMessage()->message : 0;
    return static_cast<LRESULT>(wParam + lParam);
  }
  // The result is the offset into the range, 0 at the low end and 9 at the high end.
  LRESULT OnRange(UINT msg, WPARAM, LPARAM, BOOL&) { return static_cast<LRESULT>(msg - kRangeLow); }
  LRESULT OnDeclined(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Clearing the flag makes the map carry on with later entries and finally with default
    // processing; the 5 returned below is thrown away.
    handled = FALSE;
    return 5;
  }
  // The notification code is the high word of wParam and the id the low word, so MAKELONG(7, 3)
  // gives 703.
  LRESULT OnCommandSeven(WORD code, WORD id, HWND, BOOL&) { return 700 + code; }
  LRESULT OnCommandEightTwo(WORD, WORD, HWND, BOOL&) { return 82; }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
    destroyed = true;
    return 0;
  }
  void OnFinalMessage(HWND hwnd) override {
    // By now m_hWnd is already cleared, so the parameter is the only way left to learn which
    // window has ended.
    finalHandle = hwnd;
    handleAtFinal = m_hWnd;
    ++finals;
  }

  MemberMap member;
  bool failCreate = false;
  bool destroyed = false;
  void* createParam = nullptr;
  HWND sawHandleAtCreate = nullptr;
  HWND finalHandle = nullptr;
  // Starts non-null on purpose: a null found later proves that OnFinalMessage ran and saw a
  // cleared handle.
  HWND handleAtFinal = reinterpret_cast<HWND>(1);
  UINT current = 0;
  int finals = 0;
};

TEST(WindowImpl, RoutesMessagesThroughTheMap) {
  TestWindow w;
  int param = 0;
  HWND h = w.Create(HWND_MESSAGE, nullptr, u"title", 0, 0, 0U, &param);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(w.m_hWnd, h);
  EXPECT_EQ(w.sawHandleAtCreate, h);
  EXPECT_EQ(w.createParam, &param);
  // The control traits apply when no style is given.
  EXPECT_EQ(w.GetStyle(),
            static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS));

  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT expected;
  };
  const Case cases[] = {
      {kPing, 2, 3, 5},                            // own entry first, before the chained ones
      {kRangeLow, 0, 0, 0},                        // range, low end
      {kRangeHigh, 0, 0, kRangeHigh - kRangeLow},  // range, high end
      {kRangeHigh + 1, 0, 0, 0},                   // outside: default processing answers 0
      {kBaseOnly, 0, 0, 300},                      // chained base class
      {kMember, 5, 0, 1005},                       // chained member
      {kDeclined, 0, 0, 0},                        // handler declined: default processing
      {WM_COMMAND, MAKELONG(7, 3), 0, 703},        // command id, any code
      {WM_COMMAND, MAKELONG(8, 2), 0, 82},         // command id and code
      {WM_COMMAND, MAKELONG(8, 1), 0, 0},          // wrong code
  };
  for (const Case& c : cases) {
    // Sending to a window of the same thread calls its procedure directly, so no message loop is
    // needed.
    EXPECT_EQ(::SendMessageW(h, c.msg, c.wParam, c.lParam), c.expected) << "message " << c.msg;
  }
  // Later cases do not reach OnPing, so the value from the first one is still there. Outside any
  // handler there is no current message.
  EXPECT_EQ(w.current, kPing);
  EXPECT_EQ(w.GetCurrentMessage(), nullptr);
  // A posted message comes the same way.
  ASSERT_TRUE(w.PostMessage(kPing, 1, 1));
  MSG m;
  // Nothing pumps the queue in this test, so the posted message is fetched and dispatched by hand.
  ASSERT_TRUE(::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // DispatchMessageW returns the window procedure's result, here 1 + 1.
  EXPECT_EQ(::DispatchMessageW(&m), 2);

  EXPECT_TRUE(w.DestroyWindow());
  EXPECT_TRUE(w.destroyed);
  EXPECT_EQ(w.finals, 1);
  EXPECT_EQ(w.finalHandle, h);
  EXPECT_EQ(w.handleAtFinal, nullptr);
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_FALSE(::IsWindow(h));
}

TEST(WindowImpl, AlternateMapPartsAndUnknownIds) {
  TestWindow w;
  LRESULT r = 0;
  // Called directly with no window, since the map itself needs none. Part 1 of this map chains to
  // part 1 of the member, so 77 comes back instead of the 0 that OnPing would compute.
  EXPECT_TRUE(w.ProcessWindowMessage(nullptr, kPing, 0, 0, r, 1));
  EXPECT_EQ(r, 77);
  // Alternate map 1 holds nothing else; an id without a map handles nothing.
  EXPECT_FALSE(w.ProcessWindowMessage(nullptr, kMember, 0, 0, r, 1));
  EXPECT_FALSE(w.ProcessWindowMessage(nullptr, kPing, 0, 0, r, 9));
}

TEST(WindowImpl, FailedCreationStillEndsWithTheFinalMessage) {
  TestWindow w;
  w.failCreate = true;
  // The window exists briefly until WM_CREATE is answered with -1, so its end is reported like any
  // other.
  EXPECT_EQ(w.Create(HWND_MESSAGE), nullptr);
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(w.finals, 1);
  // The object can make a window again.
  w.failCreate = false;
  HWND h = w.Create(HWND_MESSAGE);
  ASSERT_NE(h, nullptr);
  // Refused because m_hWnd is still set; the first window is left as it was.
  EXPECT_EQ(w.Create(HWND_MESSAGE), nullptr) << "a second window for one object";
  w.DestroyWindow();
  // One for the failed creation and one for the window just destroyed; the refused attempt adds
  // none.
  EXPECT_EQ(w.finals, 2);
}

// A window that deletes itself in OnFinalMessage, and destroys itself from a handler.
class SelfDeleting
    : public CWindowImpl<SelfDeleting, CWindow, CWinTraits<WS_POPUP, WS_EX_TOOLWINDOW>> {
 public:
  explicit SelfDeleting(int* deleted) : deleted_(deleted) {}
  // The counter lives outside the object, since it has to be read after the object is gone.
  ~SelfDeleting() override { ++*deleted_; }
  BEGIN_MSG_MAP(SelfDeleting)
  MESSAGE_HANDLER(kPing, OnPing)
  END_MSG_MAP()
  LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL&) {
    // Destruction runs to its end inside this call, but OnFinalMessage is held back until the
    // outermost handler returns. Without that delay the next statements would touch a deleted
    // object.
    DestroyWindow();
    // Still inside the handler: the object has not been deleted yet.
    stillHere = *deleted_ == 0;
    return 9;
  }
  void OnFinalMessage(HWND) override {
    *outFlag = stillHere;
    // Has to be the last statement, as no member may be touched afterwards. It also means that
    // these objects must be made with new.
    delete this;
  }
  bool stillHere = false;
  // Must be set before the window ends, because OnFinalMessage writes through it without a check.
  bool* outFlag = nullptr;

 private:
  int* deleted_;
};

TEST(WindowImpl, FinalMessageWaitsForTheOutermostHandler) {
  int deleted = 0;
  bool sawItAlive = false;
  // There is no matching delete: the object frees itself, and w must not be used after the kPing
  // below.
  auto* w = new SelfDeleting(&deleted);
  w->outFlag = &sawItAlive;
  // Both styles are 0, so the window gets those of the class's own traits: a popup that is a tool
  // window.
  HWND h = w->Create(nullptr, nullptr, u"", 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP));
  EXPECT_EQ(GetWindowLongPtrW(h, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
  // The 9 still arrives although the object is deleted before the send returns, so the result
  // cannot be kept in the object. The handle is in a local for the same reason.
  EXPECT_EQ(::SendMessageW(h, kPing, 0, 0), 9);
  EXPECT_TRUE(sawItAlive);
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(::IsWindow(h));
}

// Two classes with a generated class name each.
class Unnamed1 : public CWindowImpl<Unnamed1> {
 public:
  BEGIN_MSG_MAP(Unnamed1)
  MESSAGE_HANDLER(kPing, OnPing)
  END_MSG_MAP()
  LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
};
class Unnamed2 : public CWindowImpl<Unnamed2> {
 public:
  BEGIN_MSG_MAP(Unnamed2)
  MESSAGE_HANDLER(kPing, OnPing)
  END_MSG_MAP()
  LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL&) { return 2; }
};

TEST(WindowImpl, GeneratedClassNamesKeepClassesApart) {
  Unnamed1 a;
  Unnamed2 b;
  // A second object of a class that is already registered must share its window class, not clash
  // with it.
  Unnamed1 c;
  ASSERT_NE(a.Create(HWND_MESSAGE), nullptr);
  ASSERT_NE(b.Create(HWND_MESSAGE), nullptr);
  ASSERT_NE(c.Create(HWND_MESSAGE), nullptr);
  // Read after Create, when the generated names are in place.
  const std::u16string n1 = Unnamed1::GetWndClassInfo().m_wc.lpszClassName;
  const std::u16string n2 = Unnamed2::GetWndClassInfo().m_wc.lpszClassName;
  EXPECT_NE(n1, n2);
  EXPECT_EQ(n1.compare(0, 4, u"ATL:"), 0);
  // Results 1, 2, 1 show that each window is served by its own C++ class; with a shared window
  // class two of them could end up with the same procedure.
  EXPECT_EQ(a.SendMessage(kPing), 1);
  EXPECT_EQ(b.SendMessage(kPing), 2);
  EXPECT_EQ(c.SendMessage(kPing), 1);
  a.DestroyWindow();
  b.DestroyWindow();
  c.DestroyWindow();
}

TEST(WindowImpl, SendsFromAnotherThreadRunOnTheOwner) {
  TestWindow w;
  ASSERT_NE(w.Create(HWND_MESSAGE), nullptr);
  const DWORD owner = GetCurrentThreadId();
  LRESULT got = 0;
  // This send blocks its thread until the owning thread has run the handler, so the owner must not
  // join before it has processed messages.
  std::thread t([&] { got = ::SendMessageW(w.m_hWnd, kPing, 40, 2); });
  // The send is handled while this thread waits for messages.
  const ULONGLONG end = GetTickCount64() + 5000;
  MSG m;
  while (got == 0 && GetTickCount64() < end) {
    // Wakes for a message sent from another thread too. PeekMessageW then lets that send run even
    // if it finds nothing posted to return. The 50 ms limit makes the loop look at its own
    // deadline regularly.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  t.join();
  // OnPing adds the two parameters, 40 + 2.
  EXPECT_EQ(got, 42);
  EXPECT_EQ(GetWindowThreadProcessId(w.m_hWnd, nullptr), owner);
  w.DestroyWindow();
}

// Reflection: a parent hands control notifications back to the control.
class Control : public CWindowImpl<Control> {
 public:
  // A reflected message comes back with OCM__BASE added to its number. WM_COMMAND has its own
  // entry; other reflected messages get the default processing of the original message.
  BEGIN_MSG_MAP(Control)
  MESSAGE_HANDLER(OCM__BASE + WM_COMMAND, OnReflectedCommand)
  DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()
  LRESULT OnReflectedCommand(UINT, WPARAM wParam, LPARAM, BOOL&) {
    reflected = LOWORD(wParam);
    return 55;
  }
  WORD reflected = 0;
};

class Parent : public CWindowImpl<Parent> {
 public:
  // The control is found through the message itself: lParam holds its handle for WM_COMMAND, and
  // the notification record names it for WM_NOTIFY. A command with no handle, as from a menu, has
  // nobody to go back to.
  BEGIN_MSG_MAP(Parent)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
};

TEST(WindowImpl, ReflectsNotificationsToTheControl) {
  Parent p;
  Control c;
  ASSERT_NE(p.Create(HWND_MESSAGE), nullptr);
  RECT r{0, 0, 10, 10};
  // The 12 takes the place of a menu handle, which for a child window is its control id.
  ASSERT_NE(c.Create(p, r, nullptr, 0, 0, 12U), nullptr);
  EXPECT_EQ(c.GetDlgCtrlID(), 12);
  // The control's 55 travels back through the parent as the result of the original command.
  EXPECT_EQ(p.SendMessage(WM_COMMAND, MAKELONG(12, 0), reinterpret_cast<LPARAM>(c.m_hWnd)), 55);
  EXPECT_EQ(c.reflected, 12);
  // A notification record names its control too.
  _AtlNotifyHeader nm{c.m_hWnd, 12, 3};
  // Control has no entry for a reflected WM_NOTIFY, so its default reflection handler answers.
  EXPECT_EQ(p.SendMessage(WM_NOTIFY, 12, reinterpret_cast<LPARAM>(&nm)), 0);
  // Not a control notification (a menu command): not handled, default answers 0.
  EXPECT_EQ(p.SendMessage(WM_COMMAND, MAKELONG(5, 0), 0), 0);
  // Destroying the parent destroys its children too, so c loses its handle without a call of its
  // own.
  p.DestroyWindow();
  EXPECT_FALSE(c.IsWindow());
  EXPECT_EQ(c.m_hWnd, nullptr);
}

// Crack macros.
class Cracked : public CWindowImpl<Cracked> {
 public:
  // The EX form of the map also gives the class SetMsgHandled, which OnPing needs.
  BEGIN_MSG_MAP_EX(Cracked)
  MSG_WM_CREATE(OnCreate)
  MSG_WM_TIMER(OnTimer)
  MSG_WM_COPYDATA(OnCopyData)
  MESSAGE_HANDLER_EX(kPing, OnPing)
  COMMAND_ID_HANDLER_EX(4, OnFour)
  END_MSG_MAP()
  int OnCreate(CREATESTRUCTW* cs) {
    created = cs != nullptr;
    return 0;
  }
  void OnTimer(UINT_PTR id) { timer = id; }
  BOOL OnCopyData(HWND, PCOPYDATASTRUCT data) {
    // The cracker hands over lParam already cast to the record; only its dwData tag is kept, not
    // the bytes it points to.
    copied = data ? data->dwData : 0;
    return TRUE;
  }
  LRESULT OnPing(UINT, WPARAM wParam, LPARAM) {
    // Cracked handlers have no handled parameter, so they decline through this call; the 11
    // returned below is then dropped in favour of default processing.
    if (wParam == 0) SetMsgHandled(FALSE);
    return 11;
  }
  // Puts both values in one number: id 4 with code 1 gives 41, so swapped arguments would show.
  void OnFour(UINT code, int id, HWND) { four = id * 10 + static_cast<int>(code); }
  bool created = false;
  UINT_PTR timer = 0;
  ULONG_PTR copied = 0;
  int four = 0;
};

TEST(WindowImpl, CrackersUnpackParameters) {
  Cracked w;
  ASSERT_NE(w.Create(HWND_MESSAGE), nullptr);
  EXPECT_TRUE(w.created);
  // No timer is running; the message is sent by hand with the timer id in wParam.
  w.SendMessage(WM_TIMER, 33, 0);
  EXPECT_EQ(w.timer, 33u);
  char data[4] = {1, 2, 3, 4};
  COPYDATASTRUCT cds{2024, sizeof data, data};
  EXPECT_EQ(w.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
  EXPECT_EQ(w.copied, 2024u);
  EXPECT_EQ(w.SendMessage(kPing, 1), 11);
  EXPECT_EQ(w.SendMessage(kPing, 0), 0) << "declined: default processing";
  w.SendMessage(WM_COMMAND, MAKELONG(4, 1), 0);
  EXPECT_EQ(w.four, 41);
  w.DestroyWindow();
}

TEST(Window, HelpersWorkOnTheHandle) {
  TestWindow owner;
  RECT ro{100, 100, 500, 400};
  ASSERT_NE(owner.Create(nullptr, ro, u"", WS_POPUP), nullptr);
  TestWindow w;
  RECT r{10, 20, 110, 70};
  ASSERT_NE(w.Create(owner, r, u"caption", WS_POPUP), nullptr);
  // A second wrapper around the same handle; it creates nothing and has no message map of its own.
  CWindow cw(w.m_hWnd);
  CString text;
  EXPECT_EQ(cw.GetWindowText(text), 7);
  EXPECT_TRUE(text == u"caption");
  EXPECT_TRUE(cw.SetWindowText(u"other"));
  EXPECT_EQ(cw.GetWindowTextLength(), 5);
  RECT got{};
  ASSERT_TRUE(cw.GetWindowRect(&got));
  EXPECT_EQ(got.left, 10);
  EXPECT_EQ(got.bottom, 70);
  ASSERT_TRUE(cw.GetClientRect(&got));
  // A plain popup has no border or caption, so the client area is as large as the window, 100 by
  // 50, and starts at 0, 0.
  EXPECT_EQ(got.right, 100);
  EXPECT_EQ(got.bottom, 50);
  EXPECT_TRUE(cw.ModifyStyle(0, WS_THICKFRAME));
  // The style bit is already set, so nothing changes and the answer is FALSE, which does not
  // signal an error here.
  EXPECT_FALSE(cw.ModifyStyle(0, WS_THICKFRAME)) << "no change";
  EXPECT_EQ(cw.GetStyle(), static_cast<DWORD>(WS_POPUP | WS_THICKFRAME));
  EXPECT_TRUE(cw.ModifyStyleEx(0, WS_EX_TOOLWINDOW, SWP_NOACTIVATE));
  EXPECT_EQ(cw.GetExStyle(), static_cast<DWORD>(WS_EX_TOOLWINDOW));

  // Centred on its owner.
  EXPECT_TRUE(cw.CenterWindow());
  ASSERT_TRUE(cw.GetWindowRect(&got));
  // The owner is 400 by 300 and the window 100 by 50, so the left edge is 100 + 150 = 250 and the
  // top 100 + 125 = 225.
  EXPECT_EQ(got.left, 100 + (400 - 100) / 2);
  EXPECT_EQ(got.top, 100 + (300 - 50) / 2);
  EXPECT_EQ(got.right - got.left, 100);

  cw.DestroyWindow();
  // The wrapper clears its own handle, while w loses its handle through the messages that end the
  // window.
  EXPECT_EQ(cw.m_hWnd, nullptr);
  EXPECT_EQ(w.m_hWnd, nullptr);
  owner.DestroyWindow();
}

TEST(Window, DefaultRectangleLeavesPlacementToTheSystem) {
  TestWindow w;
  ASSERT_NE(w.Create(nullptr, nullptr, u"", WS_POPUP), nullptr);
  RECT got{};
  ASSERT_TRUE(w.GetWindowRect(&got));
  // CW_USEDEFAULT is the lowest int value; taken literally it would give a negative or a wrapped,
  // huge width, and the two bounds catch either.
  EXPECT_GE(got.right - got.left, 0);
  EXPECT_LT(got.right - got.left, 100000) << "CW_USEDEFAULT must not become a huge width";
  w.DestroyWindow();
}

}  // namespace

namespace {

TEST(WindowImpl, ObjectGoneBeforeItsWindowLeavesTheDefaultProcessing) {
  HWND h = nullptr;
  {
    TestWindow w;
    // Kept outside the block, because the window goes on after its object has ended.
    h = w.Create(HWND_MESSAGE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(::SendMessageW(h, kPing, 1, 1), 2);
  }
  EXPECT_TRUE(::IsWindow(h));
  // The same message gave 1 + 1 = 2 while the object lived.
  EXPECT_EQ(::SendMessageW(h, kPing, 1, 1), 0) << "no object any more: default processing";
  // No wrapper is left to do this, so the window is destroyed through its plain handle.
  EXPECT_TRUE(::DestroyWindow(h));
}

}  // namespace
