// The title bar on a display of the test's own, in a stand-in for the main
// window: the tabs laid out for a list of pages, the light look and the dark
// look of editor pages (screenshots against known colours), the user shown
// from the user record, and the user's clicks (xdotool) turned into the
// messages the main window expects.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <cairo.h>

#include "MainWndTitleLayer.h"
#include "atlapp.h"
#include "UserInfo.h"
#include "WebPageItem.h"
#include "main_window_standin.h"

using ATL::CComPtr;
using namespace PelmUI;
using titlebartest::Distance;
using titlebartest::MainWindowStandIn;
using namespace x11test;

// The program's module, as the application has one (page records use its lock).
WTL::CAppModule _Module;

namespace {

constexpr uint32_t kLightBar = 0xe6e8e9, kDarkBar = 0x090d1c;

std::unique_ptr<WebPageItem> Page(int id, const char16_t* title, const char16_t* key) {
  std::unique_ptr<WebPageItem> page(new WebPageItem);
  page->id = id;
  page->title = title;
  page->key = key;
  return page;
}

class TitleBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(titlebartest::Started());
    RECT place{0, 0, 1280, 800};
    ASSERT_TRUE(main_.Create(nullptr, place, u"Lumetra", WS_POPUP, 0));
    ASSERT_TRUE(LoadSkinLayout(main_.m_hWnd, u"MainWnd.xml", true, &skin_));
    EXPECT_EQ(bar_.Init(main_.m_hWnd, skin_.resources, skin_.root), 1);
    main_.ShowWindow(SW_SHOW);
    UserInfoManager::GetInstance()->GetUserInfo() = UserInfo();
  }
  void TearDown() override {
    bar_.UnadviseAll();
    if (main_.m_hWnd) main_.DestroyWindow();
    Pump(50);
  }
  CComPtr<Ipelm_control> Control(WORD id) { return SkinHelper::GetControl(skin_.root, id); }
  RECT RectOf(IUnknown* object) {
    RECT r{0, 0, 0, 0};
    CComPtr<Ipelm_control> c;
    if (object) object->QueryInterface(__uuidof(Ipelm_control), reinterpret_cast<void**>(&c));
    if (c) c->GetRect(&r);
    return r;
  }
  // Tab i of the strip (0 is the home tab).
  CComPtr<Ipelm_control> Tab(int i) {
    CComPtr<Ipelm_control> tab;
    Control(1020)->GetChild(i, &tab);
    return tab;
  }
  // Selected: the tab is drawn with the selection's blue tint (the shot is
  // taken with the pointer away from the bar).
  bool Selected(const Shot& shot, IUnknown* tab) {
    const RECT r = RectOf(tab);
    const uint32_t p = shot.At(r.left + 6, (r.top + r.bottom) / 2);
    return static_cast<int>(p & 0xff) - static_cast<int>(p >> 16) > 25;
  }
  bool Selected(const Shot& shot, int i) { return Selected(shot, Tab(i)); }
  bool Visible(IUnknown* object) {
    CComPtr<Ipelm_control> c;
    if (object) object->QueryInterface(__uuidof(Ipelm_control), reinterpret_cast<void**>(&c));
    return c && c->IsVisible();
  }
  bool SeparatorShown(int i) { return Visible(SkinHelper::GetControl(Tab(i), 1084)); }
  // Shot: the screen once everything is painted.
  Shot Take(const std::string& name) {
    Xdotool({"mousemove", "640", "500"});
    PumpUntil([&] {
      RECT u;
      return !GetUpdateRect(main_.m_hWnd, &u, FALSE);
    });
    Pump(200);
    Shot shot;
    EXPECT_TRUE(Screenshot(&shot, titlebartest::Out() + name + ".png"));
    return shot;
  }
  void Insert(std::vector<std::unique_ptr<WebPageItem>>& pages, int n) {
    for (int i = static_cast<int>(pages.size()); i < n; ++i) {
      CString title;
      title.Format(u"Project %d", i);
      pages.push_back(Page(i, title, i == 0 ? u"home" : u""));
      if (i == 0)
        bar_.InsertHomeTab(pages.back().get());
      else
        bar_.InsertTab(pages.back().get());
      bar_.SelectTab(pages.back().get());
    }
  }

  MainWindowStandIn main_;
  SkinWindowParts skin_;
  CMainWndTitleLayer bar_;
};

TEST_F(TitleBarTest, TabsTakeTheTemplateWidthWhileThereIsRoomAndAnEvenShareAfterwards) {
  std::vector<std::unique_ptr<WebPageItem>> pages;
  const RECT container = RectOf(Control(1020));
  const int templateWidth = RectOf(Control(1080)).right - RectOf(Control(1080)).left;
  const int limit = RectOf(Control(1030)).left - 8;
  ASSERT_EQ(templateWidth, 180);
  struct Case {
    int pages;
    int width;
  };
  // Room for (880 - 44 - 40) / 180 = 4 tabs of the template's width.
  const std::vector<Case> cases = {{1, 0}, {2, 180}, {5, 180}, {6, (limit - container.left - 40) / 5},
                                   {12, (limit - container.left - 40) / 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    Insert(pages, c.pages);
    EXPECT_EQ(Control(1020)->GetChildCount(), c.pages);
    const RECT home = RectOf(Tab(0));
    EXPECT_EQ(home.left, container.left);
    EXPECT_EQ(home.right, container.left + 40);
    for (int i = 1; i < c.pages; ++i) {
      const RECT r = RectOf(Tab(i));
      EXPECT_EQ(r.left, container.left + 40 + (i - 1) * c.width) << i;
      EXPECT_EQ(r.right - r.left, c.width) << i;
      EXPECT_EQ(r.top, RectOf(Control(1080)).top);
    }
    const RECT strip = RectOf(Control(1020));
    EXPECT_EQ(strip.right, c.width < templateWidth && c.pages > 1 ? limit : container.left + 40 + (c.pages - 1) * c.width);
  }
  Shot shot = Take("titlebar_many_tabs");
  // The last page inserted is selected; the tab left of it and the last tab show no separator.
  EXPECT_TRUE(Selected(shot, 11));
  EXPECT_FALSE(Selected(shot, 10));
  EXPECT_FALSE(SeparatorShown(10));
  EXPECT_FALSE(SeparatorShown(11));
  EXPECT_TRUE(SeparatorShown(9));
  bar_.SelectTab(pages[4].get());
  shot = Take("titlebar_tab_4");
  EXPECT_TRUE(Selected(shot, 4));
  EXPECT_FALSE(Selected(shot, 11));
  EXPECT_FALSE(SeparatorShown(3));
  EXPECT_FALSE(SeparatorShown(4));
  EXPECT_TRUE(SeparatorShown(5));
  EXPECT_FALSE(SeparatorShown(11)) << "the last tab";
  EXPECT_FALSE(bar_.TaskListSelected());
  // The pointer leaving the window may have taken the selected look away;
  // the bar draws it again.
  Tab(4)->ModifyState(0, kStateSelected, TRUE);
  EXPECT_FALSE(Selected(Take("titlebar_tab_4_lost"), 4));
  bar_.RestoreSelectedTab();
  EXPECT_TRUE(Selected(Take("titlebar_tab_4_restored"), 4));
  // The task-list page adds no tab; selecting it leaves the page tabs unselected.
  auto taskList = Page(12, u"任务列表", u"tasklist");
  bar_.InsertTab(taskList.get());
  EXPECT_EQ(Control(1020)->GetChildCount(), 12);
  bar_.SelectTab(taskList.get());
  EXPECT_TRUE(bar_.TaskListSelected());
  shot = Take("titlebar_tasklist");
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(Selected(shot, i)) << i;
  EXPECT_TRUE(Selected(shot, Control(1072)));
}

TEST_F(TitleBarTest, EditorPagesTurnTheWholeBarDarkAndOtherPagesLight) {
  std::vector<std::unique_ptr<WebPageItem>> pages;
  Insert(pages, 3);
  EXPECT_EQ(bar_.DarkMode(), 0);
  Shot light = Take("titlebar_light");
  EXPECT_LE(Distance(light.At(700, 3), kLightBar), 3) << std::hex << light.At(700, 3);
  EXPECT_LE(Distance(light.At(640, 400), kLightBar), 3) << "page area";
  EXPECT_LE(Distance(light.At(930, 3), kLightBar), 3) << "task-list tab";

  auto editor = Page(3, u"Editor", u"editor-7");
  bar_.InsertTab(editor.get());
  bar_.SelectTab(editor.get());
  EXPECT_EQ(bar_.DarkMode(), 1);
  Shot dark = Take("titlebar_dark");
  EXPECT_LE(Distance(dark.At(700, 3), kDarkBar), 3) << std::hex << dark.At(700, 3);
  EXPECT_LE(Distance(dark.At(640, 400), kDarkBar), 3) << "page area";
  EXPECT_LE(Distance(dark.At(930, 3), kDarkBar), 3) << "task-list tab";
  // The tabs' texts follow: light letters on the dark bar.
  auto pixels = [](const Shot& s, RECT r, uint32_t colour, int within) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Distance(s.At(x, y), colour) <= within;
    return n;
  };
  const RECT title = RectOf(SkinHelper::GetControl(Tab(1), 1082));
  EXPECT_GT(pixels(dark, title, 0xffffff, 30), 5) << "white title on the dark bar";
  EXPECT_GT(pixels(light, title, 0x1d2129, 30), 5) << "dark title on the light bar";
  EXPECT_EQ(pixels(light, title, 0xffffff, 10), 0) << "no white letters on the light bar";

  // Selecting the same mode again changes nothing; a page without "editor" goes light.
  bar_.SelectTab(editor.get());
  EXPECT_EQ(bar_.DarkMode(), 1);
  bar_.SelectTab(pages[1].get());
  EXPECT_EQ(bar_.DarkMode(), 0);
  Shot back = Take("titlebar_light_again");
  EXPECT_LE(Distance(back.At(700, 3), kLightBar), 3);
  // No page at all is the task list, light.
  bar_.SelectTab(nullptr);
  EXPECT_EQ(bar_.DarkMode(), 0);
  EXPECT_TRUE(bar_.TaskListSelected());
}

TEST_F(TitleBarTest, ClicksBecomeTheMainWindowsMessages) {
  std::vector<std::unique_ptr<WebPageItem>> pages;
  Insert(pages, 4);
  auto taskList = Page(4, u"任务列表", u"tasklist");
  bar_.InsertTab(taskList.get());
  Take("titlebar_clicks");
  // Two presses at one place within the double-click time are a double
  // click, which the skinned UI does not count as a click.
  POINT last{-1, -1};
  auto click = [&](int x, int y) {
    if (last.x == x && last.y == y) Pump(static_cast<int>(GetDoubleClickTime()) + 100);
    last = POINT{x, y};
    main_.messages.clear();
    EXPECT_TRUE(Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
  };
  auto centre = [&](IUnknown* c, int dx = 0) {
    const RECT r = RectOf(c);
    return std::make_pair((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2);
  };

  // A tab: selected, then 4065 with its page id.
  auto at = centre(Tab(2), -30);
  click(at.first, at.second);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4065) == 1; }));
  EXPECT_EQ(main_.Last(4065).wParam, 2u);
  EXPECT_EQ(main_.Last(4065).lParam, 1);
  EXPECT_TRUE(Selected(Take("titlebar_clicked_tab"), 2));

  // Its close button: the tab goes, then 4066 with the page id.
  at = centre(SkinHelper::GetControl(Tab(3), 1083));
  click(at.first, at.second);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4066) == 1; }));
  EXPECT_EQ(main_.Last(4066).wParam, 3u);
  EXPECT_EQ(Control(1020)->GetChildCount(), 3);
  EXPECT_EQ(main_.Count(4065), 0);

  // The home tab's close area selects the home page.
  const RECT home = RectOf(Tab(0));
  click(home.right - 6, (home.top + home.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4065) == 1; }));
  EXPECT_EQ(main_.Last(4065).wParam, 0u);
  EXPECT_EQ(Control(1020)->GetChildCount(), 3);

  // The task-list tab: selected, then 4077.
  at = centre(Control(1071));
  click(at.first, at.second);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4077) == 1; }));
  EXPECT_EQ(main_.Last(4077).lParam, 1);
  EXPECT_TRUE(bar_.TaskListSelected());
  const Shot listed = Take("titlebar_clicked_tasklist");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Selected(listed, i)) << i;
  EXPECT_TRUE(Selected(listed, Control(1072)));

  // The window buttons are posted by id.
  for (WORD id : {1033, 1032, 1035, 1031}) {
    SCOPED_TRACE(id);
    at = centre(Control(id));
    click(at.first, at.second);
    ASSERT_TRUE(PumpUntil([&] { return main_.Count(4064) == 1; }));
    EXPECT_EQ(main_.Last(4064).wParam, id);
    EXPECT_EQ(main_.Last(4064).lParam, 0);
  }

  // Signed out: a click on the user area posts 4067 with 0; hover sends nothing.
  at = centre(Control(1037));
  click(at.first, at.second);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4067) == 1; }));
  EXPECT_EQ(main_.Last(4067).wParam, 0u);
  EXPECT_EQ(main_.Last(4067).lParam, 1);
  EXPECT_TRUE(Xdotool({"mousemove", "600", "400"}));
  Pump(300);
  EXPECT_EQ(main_.Count(4068), 0);

  // Signed in: hover over the user area begins and ends.
  UserInfoManager::GetInstance()->GetUserInfo().status = 1;
  UserInfoManager::GetInstance()->GetUserInfo().nickname = u"Kim";
  bar_.UpdateUserState();
  main_.messages.clear();
  EXPECT_TRUE(Xdotool({"mousemove", std::to_string(at.first), std::to_string(at.second)}));
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4068) == 1; }));
  EXPECT_EQ(main_.Last(4068).wParam, 1u);
  EXPECT_TRUE(Xdotool({"mousemove", "600", "400"}));
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4068) == 2; }));
  EXPECT_EQ(main_.Last(4068).wParam, 0u);
  EXPECT_EQ(main_.Last(4068).lParam, 1);
  click(at.first, at.second);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4067) == 1; }));
  EXPECT_EQ(main_.Last(4067).wParam, 1u);
  // The user button, shown while signed in, says the same.
  at = centre(Control(1075));
  click(at.first, at.second);
  ASSERT_TRUE(PumpUntil([&] { return main_.Count(4067) == 1; }));
  EXPECT_EQ(main_.Last(4067).wParam, 1u);
}

TEST_F(TitleBarTest, TheUserAreaShowsTheRecord) {
  // A picture of the user's own: a magenta square.
  const std::string picture = TempDir() + "/avatar.png";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, picture.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  const std::string empty = TempDir() + "/empty.png";
  std::ofstream(empty).close();

  CComPtr<Ipelm_text> login;
  Control(1038)->QueryInterface(__uuidof(Ipelm_text), reinterpret_cast<void**>(&login));
  auto loginText = [&] {
    BSTR text = nullptr;
    login->GetText(&text);
    const std::u16string out = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return out;
  };
  struct Case {
    const char* what;
    int status;
    std::string avatar;
    bool avatarShown, badgeShown;
    int badgeImage;  // 1 VIP, 0 not
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"signed out", 0, picture, false, false, -1, u"登录"},
      {"a member with a picture", 2, picture, true, true, 1, u"Lee"},
      {"signed in with a picture", 1, picture, true, true, 0, u"Lee"},
      {"signed in, the picture missing", 1, TempDir() + "/none.png", false, true, 0, u"Lee"},
      {"signed in, an empty file", 3, empty, false, true, 0, u"Lee"},
      {"signed in, a folder", 1, TempDir(), false, true, 0, u"Lee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserInfo& info = UserInfoManager::GetInstance()->GetUserInfo();
    info.status = c.status;
    info.nickname = u"Lee";
    info.avatar = CString(win32::Utf8ToUtf16(c.avatar));
    bar_.UpdateUserState();
    EXPECT_EQ(bar_.UserStatus(), c.status);
    EXPECT_EQ(Visible(Control(1039)), c.avatarShown);
    EXPECT_EQ(Visible(Control(1038)), !c.avatarShown);
    EXPECT_EQ(Visible(Control(1070)), c.badgeShown);
    EXPECT_EQ(Visible(Control(1075)), c.status != 0);
    EXPECT_EQ(loginText(), c.text);
    const Shot shot = Take(std::string("titlebar_user_") + std::to_string(&c - &cases[0]));
    const RECT avatar = RectOf(Control(1039));
    const uint32_t middle = shot.At((avatar.left + avatar.right) / 2, (avatar.top + avatar.bottom) / 2);
    EXPECT_EQ(Distance(middle, 0xff00ff) <= 3, c.avatarShown) << std::hex << middle;
    if (c.badgeImage >= 0) {
      const RECT badge = RectOf(Control(1070));
      const uint32_t dot = shot.At((badge.left + badge.right) / 2, (badge.top + badge.bottom) / 2);
      EXPECT_LE(Distance(dot, c.badgeImage ? 0xf5b83d : 0x5c6370), 3) << std::hex << dot;
    }
  }
}

}  // namespace
