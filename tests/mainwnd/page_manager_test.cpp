// The main window's page manager over real page views whose browser
// processes are the stand-in launcher of the bridge tests: page ids, keys,
// the current page, the statistics values of a switch and page events.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "BrowserProcessWnd.h"
#include "ChildProcessHostManager.h"
#include "WebPageManager.h"
#include "bridge_test_support.h"
#include "page_area_control.h"

using bridgetest::HostLine;

namespace {

const RECT kArea{0, 40, 1024, 640};

// CreatePage takes the item by reference and may write its id, so callers keep the result in a
// named variable instead of passing it straight on.
WebPageItem Request(const char16_t* url, const char16_t* key, int standalone = 0) {
  WebPageItem r;
  r.url = url;
  r.key = key;
  r.title = u"t";
  r.standalone = standalone;
  return r;
}

class PageManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new bridgetest::FakeHostLog("mainwnd-pages");
    ASSERT_TRUE(host_->Ready());
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override {
    // The fixture keeps no pointer to the control, whose count starts at zero, so its life depends
    // on the reference the manager takes.
    manager_.reset(new WebPageManager(u"http://127.0.0.1:9/", parent_.Handle(),
                                      new mainwndtest::PageAreaControl(kArea)));
  }
  void TearDown() override {
    // Stand-ins are ended once they have announced themselves, so that their end is seen.
    bridgetest::Pump([&] {
      // Only a host still starting up holds the wait: launched, without a peer window and not
      // exited.
      for (const auto& h : CChildProcessHostManager::GetInstance()->Hosts())
        if (h.second->launched && !h.second->peerWindow && !h.second->exited) return false;
      return true;
    });
    // The manager goes before the processes are ended, so it is no longer there to react to their
    // end.
    manager_.reset();
    host_->EndStarted();
    // The next test starts only once every host has heard of its process's end.
    bridgetest::Pump([&] {
      for (const auto& h : CChildProcessHostManager::GetInstance()->Hosts())
        if (h.second->launched && !h.second->exited) return false;
      return true;
    });
  }
  static std::vector<HostLine> Log() { return host_->Lines(); }
  // A log line belongs to a view when its first parameter is the view's host id in decimal. Log
  // order is kept.
  static std::vector<HostLine> ViewLines(DWORD viewId, const std::string& name) {
    std::vector<HostLine> out;
    for (const HostLine& l : Log())
      if (l.name == name && l.Param(0) == std::to_string(viewId)) out.push_back(l);
    return out;
  }
  // Visible: the pages whose views are wanted visible, by id.
  std::vector<int> Visible() const {
    // Reads the wish to be visible, not the window's real state, which follows only when the view
    // is ready. That lets the cases compare right after a switch without pumping.
    std::vector<int> ids;
    for (const auto& p : manager_->Pages())
      if (p->view && p->view->wantedVisible) ids.push_back(p->id);
    // The task-list page is not among Pages(), so it is looked up separately and comes last in the
    // result.
    if (WebPageItem* t = manager_->TaskListPage())
      if (t->view && t->view->wantedVisible) ids.push_back(t->id);
    return ids;
  }

  static bridgetest::FakeHostLog* host_;
  // Declared before the manager so that it is destroyed after it: the pages' parent window
  // outlives the pages.
  bridgetest::ParentWindow parent_;
  std::unique_ptr<WebPageManager> manager_;
};
bridgetest::FakeHostLog* PageManagerTest::host_ = nullptr;

TEST_F(PageManagerTest, APageIsAHiddenViewInThePageAreaNavigatedTwice) {
  WebPageItem home = Request(u"", u"home");
  home.reserved = 1;
  WebPageItem* page = manager_->CreatePage(home);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->id, 0);
  EXPECT_EQ(page->url, CString(u"http://127.0.0.1:9/"));  // the base address
  EXPECT_EQ(page->reserved, 1);
  ASSERT_NE(page->view, nullptr);
  EXPECT_EQ(page->view->pageId, 0);
  EXPECT_EQ(::GetParent(page->view->m_hWnd), parent_.Handle());
  EXPECT_FALSE(IsWindowVisible(page->view->m_hWnd));
  RECT r{};
  GetWindowRect(page->view->m_hWnd, &r);
  // From screen to parent coordinates. A RECT is laid out as two POINTs, hence the cast and the
  // count of 2.
  MapWindowPoints(nullptr, parent_.Handle(), reinterpret_cast<POINT*>(&r), 2);
  // The view is set in by two pixels on the left, right and bottom but not at the top: 0 + 2 = 2,
  // 1024 - 2 = 1022, 640 - 2 = 638, and 40 stays.
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 1022);
  EXPECT_EQ(r.bottom, 638);
  EXPECT_EQ(manager_->CurrentId(), -1);  // not made current
  ASSERT_NE(page->view->host, nullptr);
  const DWORD viewId = page->view->host->id;
  ASSERT_TRUE(bridgetest::Pump([&] { return ViewLines(viewId, "IPC_View_Navigate").size() >= 2; }));
  for (const HostLine& l : ViewLines(viewId, "IPC_View_Navigate"))
    EXPECT_EQ(l.Param(1), "http://127.0.0.1:9/");

  // Shown once current and ready.
  manager_->SwitchPage(0);
  // The current id changes at once, while the window appears only after messages have been pumped.
  EXPECT_EQ(manager_->CurrentId(), 0);
  ASSERT_TRUE(bridgetest::Pump([&] { return IsWindowVisible(page->view->m_hWnd) != FALSE; }));
}

TEST_F(PageManagerTest, BackgroundFollowsTheAddress) {
  // The match is case-sensitive: "editor" gives the black panel, "Editor" the gray one.
  EXPECT_EQ(WebPageManager::BackgroundFor(u"http://x/editor?id=1"), CString(u"panel_black_090d1c"));
  EXPECT_EQ(WebPageManager::BackgroundFor(u"http://x/Editor"), CString(u"panel_gray_e6e8e9"));
  WebPageItem r = Request(u"http://127.0.0.1:9/editor.html", u"");
  WebPageItem* page = manager_->CreatePage(r);
  ASSERT_TRUE(page && page->view);
  EXPECT_EQ(page->view->backgroundResource, CString(u"panel_black_090d1c"));
}

TEST_F(PageManagerTest, KeysMakeOnePageEachCaseSensitivelyAndEmptyKeysAlwaysANewOne) {
  WebPageItem a = Request(u"http://127.0.0.1:9/a.html", u"a");
  ASSERT_NE(manager_->CreatePage(a), nullptr);
  WebPageItem b = Request(u"http://127.0.0.1:9/b.html", u"b");
  ASSERT_NE(manager_->CreatePage(b), nullptr);
  // Page 1 is made current first, so that the return to page 0 below can only come from the
  // repeated key.
  manager_->SwitchPage(1);
  WebPageItem again = Request(u"http://127.0.0.1:9/other.html", u"a");
  // An arbitrary id, to show that it is overwritten with that of the page already holding the key.
  again.id = 77;
  EXPECT_EQ(manager_->CreatePage(again), nullptr);
  EXPECT_EQ(again.id, 0);
  EXPECT_EQ(manager_->CurrentId(), 0);
  // The existing page keeps its address; the one in the repeated request is dropped.
  EXPECT_EQ(manager_->Pages().front()->url, CString(u"http://127.0.0.1:9/a.html"));
  WebPageItem upper = Request(u"http://127.0.0.1:9/A.html", u"A");
  WebPageItem none1 = Request(u"http://127.0.0.1:9/n.html", u"");
  WebPageItem none2 = Request(u"http://127.0.0.1:9/n.html", u"");
  EXPECT_NE(manager_->CreatePage(upper), nullptr);
  EXPECT_NE(manager_->CreatePage(none1), nullptr);
  EXPECT_NE(manager_->CreatePage(none2), nullptr);
  // Pages a, b and A plus the two without a key; the repeated "a" added none.
  EXPECT_EQ(manager_->Pages().size(), 5u);
}

TEST_F(PageManagerTest, IdsAreNeverReusedAndTheTaskListPageStaysApart) {
  for (const char16_t* key : {u"p0", u"p1", u"p2"}) {
    WebPageItem r = Request(u"http://127.0.0.1:9/p.html", key);
    ASSERT_NE(manager_->CreatePage(r), nullptr);
  }
  EXPECT_TRUE(manager_->RemovePage(1));
  EXPECT_FALSE(manager_->RemovePage(1));
  WebPageItem next = Request(u"http://127.0.0.1:9/p.html", u"p3");
  WebPageItem* made = manager_->CreatePage(next);
  ASSERT_NE(made, nullptr);
  // Ids 0, 1 and 2 have been given out, so the next is 3 although only two pages are left.
  EXPECT_EQ(made->id, 3);
  WebPageItem tasks = Request(u"http://127.0.0.1:9/dravik?page=task", u"tasklist", 1);
  WebPageItem* list = manager_->CreatePage(tasks);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, manager_->TaskListPage());
  // The task-list page draws its id from the same counter as the tabs, but it is neither counted
  // in Pages() nor found by FindPage.
  EXPECT_EQ(list->id, 4);
  EXPECT_EQ(manager_->Pages().size(), 3u);
  EXPECT_EQ(manager_->FindPage(4), nullptr);
}

TEST_F(PageManagerTest, SwitchAndFocusShowOnlyTheCurrentPage) {
  for (const char16_t* key : {u"home", u"b"}) {
    WebPageItem r = Request(u"http://127.0.0.1:9/p.html", key);
    ASSERT_NE(manager_->CreatePage(r), nullptr);
  }
  manager_->FocusPage(u"tasklist");  // no task-list page yet: every view hidden
  EXPECT_TRUE(Visible().empty());
  EXPECT_EQ(manager_->CurrentId(), -1);
  manager_->SwitchPage(1);
  EXPECT_EQ(Visible(), std::vector<int>{1});
  // An unknown id hides every view yet leaves the current id as it was, so the two can disagree.
  manager_->SwitchPage(9);  // no such page
  EXPECT_TRUE(Visible().empty());
  EXPECT_EQ(manager_->CurrentId(), 1);
  manager_->FocusPage(u"home");
  EXPECT_EQ(Visible(), std::vector<int>{0});
  EXPECT_EQ(manager_->CurrentId(), 0);
  // An empty key changes nothing, unlike an unknown key, which hides every view.
  manager_->FocusPage(u"");  // nothing
  EXPECT_EQ(Visible(), std::vector<int>{0});
  manager_->FocusPage(u"nobody");
  EXPECT_TRUE(Visible().empty());
  EXPECT_EQ(manager_->CurrentId(), 0);

  WebPageItem tasks = Request(u"http://127.0.0.1:9/t.html", u"tasklist", 1);
  ASSERT_NE(manager_->CreatePage(tasks), nullptr);
  manager_->FocusPage(u"tasklist");
  EXPECT_EQ(Visible(), std::vector<int>{2});
  EXPECT_EQ(manager_->CurrentId(), 2);
  // SwitchPage accepts the task-list page's id, although FindPage does not look there; an unknown
  // id would have hidden the view.
  manager_->SwitchPage(2);
  EXPECT_EQ(Visible(), std::vector<int>{2});
  manager_->SwitchPage(1);
  EXPECT_EQ(Visible(), std::vector<int>{1});
}

TEST_F(PageManagerTest, PageSwitchValues) {
  for (const char16_t* key : {u"home", u"b"}) {
    WebPageItem r = Request(u"http://127.0.0.1:9/p.html", key);
    ASSERT_NE(manager_->CreatePage(r), nullptr);
  }
  using Pair = std::pair<CString, CString>;
  // The pair holds the key of the page switched to, then that of the page left. A previous id of
  // -1 gives an empty second key.
  EXPECT_EQ(manager_->PageSwitchValues(0, -1, u""), Pair(u"home", u""));
  EXPECT_EQ(manager_->PageSwitchValues(1, 0, u""), Pair(u"b", u"home"));
  EXPECT_EQ(manager_->PageSwitchValues(0, 1, u""), Pair(u"home", u"b"));
  // No page has id 7, so the key passed in is used for the target.
  EXPECT_EQ(manager_->PageSwitchValues(7, 0, u"given"), Pair(u"given", u"home"));
  WebPageItem tasks = Request(u"http://127.0.0.1:9/t.html", u"tasklist", 1);
  ASSERT_NE(manager_->CreatePage(tasks), nullptr);
  manager_->FocusPage(u"tasklist");
  // From the task-list page to a tab: it is still shown when the switch is reported.
  EXPECT_EQ(manager_->PageSwitchValues(1, 2, u""), Pair(u"b", u"tasklist"));
  // Neither id exists and no key is given, so both values fall back to the page now shown.
  EXPECT_EQ(manager_->PageSwitchValues(7, 8, u""), Pair(u"tasklist", u"tasklist"));
}

TEST_F(PageManagerTest, EventsReachEveryPageOrTheCurrentOneAndNeedANameAndData) {
  std::vector<DWORD> ids;
  for (const char16_t* key : {u"home", u"b"}) {
    WebPageItem r = Request(u"http://127.0.0.1:9/p.html", key);
    WebPageItem* p = manager_->CreatePage(r);
    ASSERT_TRUE(p && p->view && p->view->host);
    ids.push_back(p->view->host->id);
  }
  // Both hosts must have announced their windows before events are sent, so the result does not
  // depend on how fast the processes start.
  ASSERT_TRUE(bridgetest::Pump([&] {
    for (const auto& p : manager_->Pages())
      if (!p->view->host->peerWindow) return false;
    return true;
  }));
  manager_->SwitchPage(1);
  // This call lacks a name and the next lacks data; neither may leave a script in the log. The
  // text "null" after them is not empty, so it is delivered.
  manager_->NotifyAllPages(u"", u"{}");
  manager_->NotifyAllPages(u"settingsUpdate", u"");
  manager_->NotifyAllPages(u"settingsUpdate", u"null");
  manager_->NotifyCurrentPage(u"hoverLogin", u"{\"hover\":1}");
  // Scripts starting with "//call:" are left out, so only the event scripts are compared.
  // Searching backwards from position 0 makes rfind a prefix test.
  auto scripts = [&](DWORD id) {
    std::vector<std::string> out;
    for (const HostLine& l : ViewLines(id, "IPC_View_ExecScript"))
      if (l.Param(1).rfind("//call:", 0) != 0) out.push_back(l.Param(1));
    return out;
  };
  ASSERT_TRUE(bridgetest::Pump([&] { return scripts(ids[1]).size() >= 2; }));
  // The event name goes between "_" and "Callback_listener", and the data is put between the
  // brackets unchanged, so it must already be a valid script expression.
  EXPECT_EQ(scripts(ids[0]), std::vector<std::string>{"_settingsUpdateCallback_listener(null);"});
  EXPECT_EQ(scripts(ids[1]), (std::vector<std::string>{"_settingsUpdateCallback_listener(null);",
                                                       "_hoverLoginCallback_listener({\"hover\":1});"}));
}

TEST(PageManagerNoArea, WithoutAPageAreaNoPageIsMade) {
  WebPageManager manager(u"http://127.0.0.1:9/", nullptr, nullptr);
  WebPageItem r = Request(u"", u"home");
  EXPECT_EQ(manager.CreatePage(r), nullptr);
  // A refused page uses up no id.
  EXPECT_EQ(manager.NextId(), 0);
  RECT rect{};
  EXPECT_FALSE(manager.PageRect(&rect));
}

}  // namespace
