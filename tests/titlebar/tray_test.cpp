// The tray on a display of the test's own with a tray manager of the test:
// the icon docks and shows its picture, comes back once after the tray
// restarts, a left click brings the main window back, a right click opens
// the skinned menu at the cursor, and its items act on the main window.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <functional>

#include "TrayManager.h"
#include "TrayWnd.h"
#include "main_window_standin.h"
#include "x11_tray_host.h"

using titlebartest::Distance;
using titlebartest::MainWindowStandIn;
using namespace x11test;
using x11test::TestTray;

namespace {

bool Click(int x, int y, const char* button) {
  return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", button});
}

TEST(IconResources, AnIdOfTheProgramIsItsPictureInTheResourcesFolder) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  HICON tray = LoadIconW(program, MAKEINTRESOURCEW(105));
  ASSERT_TRUE(tray);
  EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(105)), tray) << "LoadIconW shares its icons";
  HANDLE window = LoadImageW(program, MAKEINTRESOURCEW(104), IMAGE_ICON, 48, 48, 0);
  ASSERT_TRUE(window);
  HANDLE again = LoadImageW(program, MAKEINTRESOURCEW(104), IMAGE_ICON, 48, 48, 0);
  EXPECT_NE(again, window) << "without LR_SHARED each load is a new icon";
  DestroyIcon(static_cast<HICON>(again));
  DestroyIcon(static_cast<HICON>(window));
  SetLastError(0);
  EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(GetLastError(), 1814u) << "ERROR_RESOURCE_NAME_NOT_FOUND";
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(105)), nullptr) << "no module, no resource";
  EXPECT_TRUE(LoadIconW(nullptr, IDI_APPLICATION)) << "the system's icon stays";
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(titlebartest::Started());
    RECT place{200, 300, 600, 600};
    ASSERT_TRUE(main_.Create(nullptr, place, u"Lumetra", WS_POPUP, 0));
    main_.ShowWindow(SW_SHOW);
    tray_.CreateTrayWindow();
    ASSERT_TRUE(tray_.m_hWnd);
    main_.tray = &tray_;
  }
  void TearDown() override {
    main_.tray = nullptr;
    if (tray_.m_hWnd) tray_.DestroyWindow();
    if (main_.m_hWnd) main_.DestroyWindow();
    Pump(50);
  }
  MainWindowStandIn main_;
  TrayManager tray_;
};

TEST_F(TrayTest, TheIconDocksWhenATrayAppearsAndOnceMoreAfterItRestarts) {
  // As the main window does at its creation: remove, then add; no tray yet.
  tray_.RemoveIcon();
  tray_.AddIcon();
  EXPECT_FALSE(tray_.IsIconAdded()) << "no tray is there";
  TestTray tray;
  tray.Start(600);
  ASSERT_TRUE(tray.Serve([&] { return tray.docked.size() == 1; }));
  EXPECT_EQ(main_.taskbarCreated, 1);
  EXPECT_TRUE(tray_.IsIconAdded());
  tray.Serve([] { return false; }, 300);
  Shot shot;
  ASSERT_TRUE(Screenshot(&shot, titlebartest::Out() + "tray_icon.png"));
  // The picture of icon resource 105 (scaled into the 24-pixel icon window):
  // a blue square with a white letter.
  EXPECT_LE(Distance(shot.At(600 + 12 + 20, 12 + 4), 0x3d7eff), 8) << std::hex << shot.At(632, 16);
  EXPECT_LE(Distance(shot.At(600 + 12 + 9, 12 + 16), 0xffffff), 8) << std::hex << shot.At(621, 28);
  // Adding again while it is there changes nothing.
  tray_.AddIcon();
  tray.Serve([] { return false; }, 200);
  EXPECT_EQ(tray.docked.size(), 1u);

  // The tray restarts: the old icon is gone, exactly one new one docks.
  const uint32_t first = tray.docked[0];
  tray.Start(700);
  ASSERT_TRUE(tray.Serve([&] { return tray.docked.size() == 2; }));
  tray.Serve([] { return false; }, 300);
  EXPECT_EQ(tray.docked.size(), 2u);
  EXPECT_EQ(main_.taskbarCreated, 2);
  EXPECT_FALSE(tray.Exists(first));
  // The tray manager's end takes the icon away.
  const uint32_t second = tray.docked[1];
  tray_.DestroyWindow();
  EXPECT_FALSE(tray_.IsIconAdded());
  tray.Serve([&] { return !tray.Exists(second); }, 2000);
  EXPECT_FALSE(tray.Exists(second));
}

TEST_F(TrayTest, ALeftClickBringsBackTheMainWindowAndARightClickOpensTheMenuAtTheCursor) {
  TestTray tray;
  tray.Start(600);
  ASSERT_TRUE(tray.Serve([&] { return tray.docked.size() == 1; }));
  ASSERT_TRUE(tray_.IsIconAdded());
  tray.Serve([] { return false; }, 200);

  // Hidden in the tray; a left click on the icon brings it back in front.
  main_.ShowWindow(SW_HIDE);
  ASSERT_FALSE(main_.IsWindowVisible());
  ASSERT_TRUE(Click(624, 24, "1"));
  EXPECT_TRUE(tray.Serve([&] { return main_.IsWindowVisible() != FALSE; }));
  EXPECT_TRUE(tray.Serve([&] { return GetForegroundWindow() == main_.m_hWnd; }));

  // A right click near the top of the screen: the menu opens left of and below the cursor.
  ASSERT_TRUE(Click(624, 24, "3"));
  ASSERT_TRUE(tray.Serve([&] { return tray_.Menu() && tray_.Menu()->IsWindowVisible(); }));
  CTrayWnd* menu = tray_.Menu();
  const HWND menuWindow = menu->m_hWnd;
  RECT r{};
  menu->GetWindowRect(&r);
  EXPECT_EQ(r.right, 624) << "its right edge at the cursor";
  EXPECT_EQ(r.top, 24) << "below the cursor: there is no room above";
  EXPECT_EQ(r.right - r.left, 140);
  EXPECT_EQ(r.bottom - r.top, 76);
  // Pointing at the first item gives it the hover panel.
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(r.left + 40), std::to_string(r.top + 20)}));
  tray.Serve([] { return false; }, 300);
  Shot shot;
  ASSERT_TRUE(Screenshot(&shot, titlebartest::Out() + "tray_menu.png"));
  EXPECT_LE(Distance(shot.At(r.left + 8, r.top + 8), 0x343a44), 3) << "show item, hovered";
  EXPECT_LE(Distance(shot.At(r.left + 8, r.top + 44), 0x23272e), 3) << "exit item";

  // Asked again with the cursor elsewhere, the one menu moves there.
  ASSERT_TRUE(Xdotool({"mousemove", "300", "500"}));
  tray_.ShowMenu();
  EXPECT_EQ(tray_.Menu(), menu);
  EXPECT_EQ(menu->m_hWnd, menuWindow);
  menu->GetWindowRect(&r);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 500) << "above the cursor when there is room";
  // Near the left edge it opens to the right of the cursor.
  ASSERT_TRUE(Xdotool({"mousemove", "50", "500"}));
  tray_.ShowMenu();
  menu->GetWindowRect(&r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.bottom, 500);
  EXPECT_EQ(tray_.Menu(), menu);

  // The show item with the window already in front leaves it as it is.
  main_.messages.clear();
  ASSERT_TRUE(Click(r.left + 40, r.top + 20, "1"));
  EXPECT_TRUE(tray.Serve([&] { return !menu->IsWindowVisible(); }));
  EXPECT_TRUE(main_.IsWindowVisible());
  EXPECT_FALSE(::IsIconic(main_.m_hWnd));

  // Hidden, the show item brings it back.
  main_.ShowWindow(SW_HIDE);
  ASSERT_TRUE(Click(624, 24, "3"));
  ASSERT_TRUE(tray.Serve([&] { return menu->IsWindowVisible() != FALSE; }));
  menu->GetWindowRect(&r);
  ASSERT_TRUE(Click(r.left + 40, r.top + 20, "1"));
  EXPECT_TRUE(tray.Serve([&] { return main_.IsWindowVisible() != FALSE; }));
  EXPECT_FALSE(menu->IsWindowVisible());
  EXPECT_EQ(main_.Count(6024), 0);

  // The exit item hides the menu and asks the main window to end.
  ASSERT_TRUE(Click(624, 24, "3"));
  ASSERT_TRUE(tray.Serve([&] { return menu->IsWindowVisible() != FALSE; }));
  menu->GetWindowRect(&r);
  ASSERT_TRUE(Click(r.left + 40, r.top + 56, "1"));
  EXPECT_TRUE(tray.Serve([&] { return main_.Count(6024) == 1; }));
  EXPECT_FALSE(menu->IsWindowVisible());
}

TEST_F(TrayTest, TheMenuClosesWhenAnotherWindowComesToTheFront) {
  tray_.ShowMenu();
  CTrayWnd* menu = tray_.Menu();
  ASSERT_TRUE(menu && menu->IsWindowVisible());
  PumpUntil([&] { return GetForegroundWindow() == menu->m_hWnd; }, 1000);
  Pump(150);
  EXPECT_TRUE(menu->IsWindowVisible()) << "in front, it stays";
  SetForegroundWindow(main_.m_hWnd);
  const ULONGLONG start = GetTickCount64();
  EXPECT_TRUE(PumpUntil([&] { return !menu->IsWindowVisible(); }, 1000));
  EXPECT_LT(GetTickCount64() - start, 500u);
  // Shown again, losing activation closes it too.
  tray_.ShowMenu();
  ASSERT_TRUE(menu->IsWindowVisible());
  menu->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(menu->IsWindowVisible());
}

}  // namespace
