// CDialogImpl: modal runs with their own loop until EndDialog, modeless
// dialogs, the default dialog processing; CUpdateUI over child windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atlframe.h"
#include "atlwin.h"

namespace {

// Tests dialogs from creation to destruction, then the delayed updates of CUpdateUI. Resources are
// registered in code under the ids that the dialog classes name in IDD, so RegisterResources has
// to run before such a dialog is created. A modal test sets a callback that runs inside
// WM_INITDIALOG and posts messages there; the dialog's own loop delivers them, and EndDialog sets
// the value that DoModal returns. The handlers store what they saw in public fields, which the
// test reads after the run.
constexpr WORD kDialogId = 101;
// Carries the result for EndDialog in wParam, so a test can choose the value DoModal returns.
constexpr UINT kEndWith = WM_USER + 1;
constexpr UINT kPing = WM_USER + 2;

void RegisterResources() {
  // The static initialiser runs once, however many tests call this function, so the ids are not
  // registered again.
  static bool done = [] {
    // As a resource script would hold it: a pop-up with a system menu, no controls.
    AtlRegisterDialogResource(
        kDialogId, _AtlDialogResource{WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS, 0, 0, 0,
                                      316, 183, u"", u"MS Shell Dlg", 8});
    AtlRegisterDialogResource(
        102, _AtlDialogResource{WS_POPUP | WS_VISIBLE, 0, 4, 8, 40, 16, u"shown", nullptr, 0});
    return true;
  }();
  (void)done;
}

// A plain window that counts what reaches it while a dialog runs.
class Counter : public CWindowImpl<Counter> {
 public:
  BEGIN_MSG_MAP(Counter)
  MESSAGE_HANDLER(kPing, OnPing)
  END_MSG_MAP()
  LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL&) {
    ++pings;
    return 0;
  }
  int pings = 0;
};

class TestDialog : public CDialogImpl<TestDialog> {
 public:
  enum { IDD = kDialogId };
  BEGIN_MSG_MAP(TestDialog)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(kEndWith, OnEndWith)
  COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // The second argument of DoModal arrives here as lParam.
    initParam = lParam;
    // Read here because the window exists by now but has not been shown yet.
    visibleAtInit = IsWindowVisible() != FALSE;
    if (owner) ownerEnabledAtInit = ::IsWindowEnabled(owner) != FALSE;
    if (onInit) onInit(*this);
    return TRUE;
  }
  LRESULT OnEndWith(UINT, WPARAM wParam, LPARAM, BOOL&) {
    // Taken before EndDialog, so it counts only what the owner received while the dialog was still
    // running.
    if (counter) pingsWhileRunning = counter->pings;
    EndDialog(static_cast<int>(wParam));
    return 0;
  }
  LRESULT OnCancel(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
  }
  void OnFinalMessage(HWND) override { ++finals; }

  std::function<void(TestDialog&)> onInit;
  HWND owner = nullptr;
  Counter* counter = nullptr;
  LPARAM initParam = 0;
  // This and the next flag start at the opposite of what the tests expect, so a handler that never
  // ran cannot pass.
  bool visibleAtInit = true;
  bool ownerEnabledAtInit = true;
  int pingsWhileRunning = -1;
  int finals = 0;
};

TEST(Dialog, ModalRunEndsWithEndDialogsResult) {
  RegisterResources();
  Counter owner;
  ASSERT_NE(owner.Create(nullptr, nullptr, u"owner", WS_POPUP), nullptr);
  TestDialog dlg;
  dlg.owner = owner;
  dlg.counter = &owner;
  HWND seen = nullptr;
  dlg.onInit = [&](TestDialog& d) {
    // Kept aside because m_hWnd is null again after the run.
    seen = d.m_hWnd;
    // Other windows keep receiving messages during the run; the end comes later.
    owner.PostMessage(kPing);
    // Posted and not sent: the three messages wait for the dialog's loop and are handled in order,
    // so both pings arrive before the end.
    owner.PostMessage(kPing);
    d.PostMessage(kEndWith, 7);
  };
  EXPECT_EQ(dlg.DoModal(owner, 1234), 7);
  EXPECT_EQ(dlg.initParam, 1234);
  EXPECT_FALSE(dlg.visibleAtInit) << "shown after WM_INITDIALOG";
  EXPECT_FALSE(dlg.ownerEnabledAtInit) << "the owner is disabled during the run";
  EXPECT_EQ(dlg.pingsWhileRunning, 2);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_FALSE(::IsWindow(seen));
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.finals, 1);
  // The object can run again.
  dlg.onInit = [](TestDialog& d) { d.PostMessage(WM_CLOSE); };
  // The close message reaches COMMAND_ID_HANDLER as IDCANCEL, and OnCancel passes that id on as
  // the result.
  EXPECT_EQ(dlg.DoModal(owner), IDCANCEL) << "WM_CLOSE becomes the IDCANCEL command";
  owner.DestroyWindow();
}

TEST(Dialog, SizeComesFromDialogUnits) {
  RegisterResources();
  TestDialog dlg;
  RECT got{};
  dlg.onInit = [&](TestDialog& d) {
    d.GetWindowRect(&got);
    d.EndDialog(0);
  };
  EXPECT_EQ(dlg.DoModal(), 0);
  // An 8 point font gives base units of 6 by 13 pixels: 316 * 6 / 4 = 474 and 183 * 13 / 8 = 297,
  // with the fraction dropped.
  EXPECT_EQ(got.right - got.left, 474);
  EXPECT_EQ(got.bottom - got.top, 297);
  const RECT r = AtlDialogUnitsToPixels(_AtlDialogResource{0, 0, 0, 0, 0, 0, nullptr, nullptr, 16},
                                        4, 8, 8, 16);
  // At 16 points the units are 12 by 26. The last two arguments are a size, not a corner: the
  // right edge is 12 + 8 * 12 / 4 = 36 and the bottom is 26 + 16 * 26 / 8 = 78.
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right, 36);
  EXPECT_EQ(r.bottom, 78);
}

// The dialog's loop takes WM_QUIT, ends with 0 and posts it again with its code, so that a loop
// further out ends too.
TEST(Dialog, QuitEndsTheRunAndIsPostedAgain) {
  RegisterResources();
  TestDialog dlg;
  dlg.onInit = [](TestDialog&) { PostQuitMessage(9); };
  EXPECT_EQ(dlg.DoModal(), 0);
  MSG m;
  // Removes the message from the queue; left there, it would end the loop of the next dialog on
  // this thread.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 9u);
}

TEST(Dialog, NestedModalRuns) {
  RegisterResources();
  TestDialog outer, inner;
  INT_PTR innerResult = 0;
  outer.onInit = [&](TestDialog& d) {
    inner.onInit = [](TestDialog& i) { i.PostMessage(kEndWith, 5); };
    // Runs a second loop inside the outer dialog's WM_INITDIALOG, with the outer dialog as owner,
    // so it is disabled until this call returns.
    innerResult = inner.DoModal(d);
    EXPECT_TRUE(d.IsWindowEnabled()) << "the inner run gives its owner back";
    d.PostMessage(kEndWith, 6);
  };
  EXPECT_EQ(outer.DoModal(), 6);
  EXPECT_EQ(innerResult, 5);
}

class MissingDialog : public CDialogImpl<MissingDialog> {
 public:
  // No resource is registered under this id, so creation has to fail.
  enum { IDD = 4321 };
  BEGIN_MSG_MAP(MissingDialog)
  END_MSG_MAP()
};

TEST(Dialog, UnknownResourceCannotBeCreated) {
  MissingDialog dlg;
  EXPECT_EQ(dlg.DoModal(), -1);
  // 1814 is the Windows error for a resource name that was not found.
  EXPECT_EQ(GetLastError(), 1814u);
  EXPECT_EQ(dlg.Create(nullptr), nullptr);
}

class ModelessDialog : public CDialogImpl<ModelessDialog> {
 public:
  enum { IDD = 102 };
  BEGIN_MSG_MAP(ModelessDialog)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  END_MSG_MAP()
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
    init = lParam;
    return TRUE;
  }
  LPARAM init = 0;
};

TEST(Dialog, ModelessDialogStaysAfterEndDialog) {
  RegisterResources();
  Counter owner;
  RECT ro{100, 200, 300, 400};
  ASSERT_NE(owner.Create(nullptr, ro, u"", WS_POPUP), nullptr);
  ModelessDialog dlg;
  HWND h = dlg.Create(owner, 55);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(dlg.init, 55);
  EXPECT_TRUE(dlg.IsWindowVisible()) << "the resource asks for WS_VISIBLE";
  CString title;
  dlg.GetWindowText(title);
  EXPECT_TRUE(title == u"shown");
  RECT r{};
  dlg.GetWindowRect(&r);
  // The resource's position of 4, 8 units becomes 6, 13 pixels and is added to the owner's corner,
  // so the owner needs a known rectangle.
  EXPECT_EQ(r.left, 100 + 6) << "placed from its owner's origin";
  EXPECT_EQ(r.top, 200 + 13);
  // Without a modal run to end, EndDialog only hides the window. The owner of the object still has
  // to call DestroyWindow.
  EXPECT_TRUE(dlg.EndDialog(0));
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(::IsWindow(h)) << "a modeless dialog stays";
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  owner.DestroyWindow();
}

// CUpdateUI over two child controls of a container.
class Panel : public CWindowImpl<Panel>, public CUpdateUI<Panel> {
 public:
  BEGIN_UPDATE_UI_MAP(Panel)
  UPDATE_ELEMENT(11, UPDUI_CHILDWINDOW)
  UPDATE_ELEMENT(12, UPDUI_CHILDWINDOW)
  UPDATE_ELEMENT(13, UPDUI_MENUPOPUP)
  END_UPDATE_UI_MAP()
  BEGIN_MSG_MAP(Panel)
  CHAIN_MSG_MAP(CUpdateUI<Panel>)
  END_MSG_MAP()
};

class Button : public CWindowImpl<Button> {
 public:
  BEGIN_MSG_MAP(Button)
  MESSAGE_HANDLER(BM_SETCHECK, OnSetCheck)
  END_MSG_MAP()
  LRESULT OnSetCheck(UINT, WPARAM wParam, LPARAM, BOOL&) {
    check = static_cast<int>(wParam);
    return 0;
  }
  // -1 means that no BM_SETCHECK has arrived, which 0 could not express, as it is a valid check
  // state.
  int check = -1;
};

TEST(UpdateUI, AppliesStatesToChildWindows) {
  Panel panel;
  ASSERT_NE(panel.Create(HWND_MESSAGE), nullptr);
  Button a, b;
  RECT r{0, 0, 10, 10};
  // The last argument is the child id, which has to match an entry of the update map for the
  // states to reach this window.
  ASSERT_NE(a.Create(panel, r, u"a", 0, 0, 11U), nullptr);
  ASSERT_NE(b.Create(panel, r, u"b", 0, 0, 12U), nullptr);
  EXPECT_EQ(panel.GetDlgItem(12), b.m_hWnd);
  EXPECT_EQ(panel.GetDlgItem(99), nullptr);
  EXPECT_TRUE(panel.UIAddChildWindowContainer(panel));
  // Adding the same container twice is refused.
  EXPECT_FALSE(panel.UIAddChildWindowContainer(panel));

  // The calls only store the new state under the id. The windows change when UIUpdateChildWindows
  // runs, so several changes can be applied together.
  EXPECT_TRUE(panel.UIEnable(11, FALSE));
  EXPECT_TRUE(panel.UISetCheck(12, 1));
  EXPECT_TRUE(panel.UISetText(12, u"checked"));
  EXPECT_FALSE(panel.UIEnable(99, FALSE)) << "not in the map";
  EXPECT_TRUE(a.IsWindowEnabled()) << "kept until the update";
  EXPECT_EQ(panel.UIGetState(11), static_cast<DWORD>(UPDUI_DISABLED));
  EXPECT_TRUE(panel.UIUpdateChildWindows());
  EXPECT_FALSE(a.IsWindowEnabled());
  EXPECT_EQ(b.check, 1);
  CString text;
  b.GetWindowText(text);
  EXPECT_TRUE(text == u"checked");
  // Unchanged elements are left alone; forcing applies them all.
  b.check = -1;
  // Nothing has changed since the last update, so b receives no message and keeps the -1.
  panel.UIUpdateChildWindows();
  EXPECT_EQ(b.check, -1);
  // The third argument forces an update at once. It covers all elements and not just 11, so b gets
  // its stored check state again.
  panel.UIEnable(11, TRUE, TRUE);
  EXPECT_TRUE(a.IsWindowEnabled());
  EXPECT_EQ(b.check, 1);
  panel.DestroyWindow();
}

}  // namespace
