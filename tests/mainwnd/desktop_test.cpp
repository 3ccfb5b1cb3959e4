// Lumetra from start to exit on an X display of the test's own: the real
// program with its browser processes (Tessara, Quillet, Chromium), its pages
// served from 127.0.0.1 by the example pages' server, xdotool as the user
// and screenshots of the display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "win32.h"
#include "x11_session.h"
#include "x11_tray_host.h"

namespace {

const std::string kBin = TYX_BIN_DIR;

// The example pages' own colours.
constexpr uint32_t kHomeColour = 0x1f5c99, kTabColour = 0x8a2f6b, kTaskColour = 0xb5651d;

bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

bool Alive(int pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(x11test::StartDisplay());
    const std::string dir = x11test::TempDir();
    for (const char* sub : {"/home", "/config", "/data", "/cache", "/inst"}) mkdir((dir + sub).c_str(), 0700);
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    // The log goes to the installation folder's "User Data\Logs".
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string inst = win32::Utf8ToUtf16(dir + "/inst");
    RegSetValueExW(key, u"InstPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(inst.c_str()),
                   static_cast<DWORD>((inst.size() + 1) * 2));
    RegCloseKey(key);

    pages_ = new x11test::Peer;
    ASSERT_TRUE(x11test::StartPeer(pages_, {kBin + "/lumetra_demo_pages", "--serve-only"}));
    const std::string line = pages_->ReadLine();
    ASSERT_EQ(line.rfind("pages http://127.0.0.1:", 0), 0u) << line;

    app_ = new x11test::Peer;
    ASSERT_TRUE(x11test::StartPeer(app_, {kBin + "/Lumetra"}));
    ASSERT_TRUE(x11test::PumpUntil([] { return (window_ = FindWindowW(u"HalvoSelvaneMainWnd", nullptr)); },
                                   10000));
  }
  static void TearDownTestSuite() {
    if (app_ && app_->Wait(0) == -1) {
    }
    delete app_;
    app_ = nullptr;
    delete pages_;  // its standard input closes: it ends
    pages_ = nullptr;
  }

  // WindowRect: where the main window's X window is (as xdotool sees it).
  static RECT WindowRect() {
    RECT r{};
    std::string out;
    if (x11test::Run({XDOTOOL_EXE, "search", "--onlyvisible", "--name", "^Lumetra$", "getwindowgeometry",
                      "--shell"},
                     &out) != 0)
      return r;
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
      if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
      if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
    }
    r = {x, y, x + w, y + h};
    return r;
  }
  // PageColour: the colour in the page area (well below the title bar).
  static uint32_t PageColour(x11test::Shot* keep = nullptr, const std::string& name = "") {
    x11test::Shot shot;
    if (!x11test::Screenshot(&shot, name.empty() ? "" : x11test::TempDir() + "/" + name)) return 0;
    const RECT r = WindowRect();
    if (keep) *keep = shot;
    return shot.At(r.left + 900, r.top + 400);
  }
  static bool WaitForPage(uint32_t colour, const std::string& name, int timeoutMs = 20000) {
    uint32_t seen = 0;
    const bool ok = x11test::PumpUntil(
        [&] {
          seen = PageColour();
          return Near(seen, colour);
        },
        timeoutMs);
    x11test::Shot shot;
    PageColour(&shot, name + ".png");
    const RECT r = WindowRect();
    if (!ok)
      ADD_FAILURE() << "page colour " << std::hex << seen << " wanted " << colour << std::dec << " window "
                    << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    return ok;
  }
  // Click: a left click at a point of the window's client area.
  static void Click(int x, int y) {
    const RECT r = WindowRect();
    x11test::Xdotool({"mousemove", std::to_string(r.left + x), std::to_string(r.top + y), "click", "1"});
  }
  // ClickButton: a button of the example pages, at its place in the page (the page area starts at 2, 40).
  static void ClickButton(int column, int row) { Click(2 + 20 + 180 * column + 80, 40 + 20 + 60 * row + 20); }

  static x11test::Peer* pages_;
  static x11test::Peer* app_;
  static HWND window_;
};
x11test::Peer* DesktopTest::pages_ = nullptr;
x11test::Peer* DesktopTest::app_ = nullptr;
HWND DesktopTest::window_ = nullptr;

TEST_F(DesktopTest, TheHomePageShowsInsideTheMainWindowBelowItsTitleBar) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "home"));
  x11test::Shot shot;
  PageColour(&shot);
  const RECT r = WindowRect();
  // Sized for a work area 1280 wide, then centred on it.
  EXPECT_EQ(r.right - r.left, 1024);
  EXPECT_EQ(r.bottom - r.top, 640);
  EXPECT_EQ(r.left, (1280 - 1024) / 2);
  EXPECT_EQ(r.top, (800 - 640) / 2);
  // The title bar is the skin's, not the page's.
  EXPECT_FALSE(Near(shot.At(r.left + 450, r.top + 20), kHomeColour));
  // The page fills the page area.
  EXPECT_TRUE(Near(shot.At(r.left + 10, r.top + 600), kHomeColour));
  EXPECT_TRUE(Near(shot.At(r.right - 10, r.top + 60), kHomeColour));
}

TEST_F(DesktopTest, TheWebPopUpRunsModallyAndOpenNewWindowAnswersWhenItCloses) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "popup-home"));
  const RECT main = WindowRect();
  const int statusX = 2 + 760, statusY = 40 + 40;  // the page's status box
  ClickButton(2, 0);  // OpenNewWindow
  constexpr uint32_t kPopUpColour = 0x2f7d4a;
  x11test::Shot shot;
  const int cx = (main.left + main.right) / 2, cy = (main.top + main.bottom) / 2;
  ASSERT_TRUE(x11test::PumpUntil(
      [&] { return x11test::Screenshot(&shot) && Near(shot.At(cx, cy), kPopUpColour); }, 20000));
  x11test::Screenshot(&shot, x11test::TempDir() + "/popup-open.png");
  // No answer while it is open (earlier answers of this page may show).
  EXPECT_FALSE(Near(shot.At(main.left + statusX, main.top + statusY), 0x00c000));
  // The pop-up's page area: from the centre to its top-left corner.
  int left = cx, top = cy;
  while (left > 0 && Near(shot.At(left - 1, cy + 100), kPopUpColour)) --left;
  while (top > 0 && Near(shot.At(cx, top - 1), kPopUpColour)) --top;
  // Closed by its page's CloseWindow: the home page shows again, with the
  // command's answer code 0. (The first click may come before the page's
  // bridge is bound; the page then only logs.)
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    x11test::Xdotool({"mousemove", std::to_string(left + 100), std::to_string(top + 40), "click", "1"});
    closed = x11test::PumpUntil(
        [&] { return x11test::Screenshot(&shot) && Near(shot.At(cx, cy), kHomeColour); }, 4000);
  }
  ASSERT_TRUE(closed) << "the pop-up did not close";
  EXPECT_TRUE(x11test::PumpUntil(
      [&] { return x11test::Screenshot(&shot) && Near(shot.At(main.left + statusX, main.top + statusY), 0x00c000); },
      10000))
      << "no answer code 0";
  x11test::Screenshot(&shot, x11test::TempDir() + "/popup-closed.png");
  // CloseWindow from a page of the main window closes nothing and answers 1.
  ClickButton(0, 1);
  ASSERT_TRUE(x11test::PumpUntil(
      [&] { return x11test::Screenshot(&shot) && Near(shot.At(main.left + statusX, main.top + statusY), 0xc00000); },
      10000));
  EXPECT_TRUE(Near(shot.At(cx, cy), kHomeColour));
}

TEST_F(DesktopTest, PagesOpenAndSwitchTabsThroughTheTabCommands) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "tabs-0-home"));
  ClickButton(0, 0);  // InsertTab "tab1"
  ASSERT_TRUE(WaitForPage(kTabColour, "tabs-1-second"));
  ClickButton(0, 0);  // FocusTab "home"
  ASSERT_TRUE(WaitForPage(kHomeColour, "tabs-2-home"));
  ClickButton(1, 0);  // FocusTab "tasklist": the task-list page is made
  ASSERT_TRUE(WaitForPage(kTaskColour, "tabs-3-tasks"));
  ClickButton(0, 0);  // FocusTab "home"
  ASSERT_TRUE(WaitForPage(kHomeColour, "tabs-4-home"));
  ClickButton(0, 0);  // InsertTab "tab1" again: the existing tab comes back
  ASSERT_TRUE(WaitForPage(kTabColour, "tabs-5-second-again"));
  ClickButton(0, 0);
  ASSERT_TRUE(WaitForPage(kHomeColour, "tabs-6-home"));
}

TEST_F(DesktopTest, TheCaptionDragsTheWindowAndADoubleClickFillsTheWorkArea) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "drag-home"));
  const RECT before = WindowRect();
  x11test::Xdotool({"mousemove", std::to_string(before.left + 450), std::to_string(before.top + 20)});
  x11test::Pump(100);
  x11test::Xdotool({"mousedown", "1"});
  x11test::Pump(100);
  x11test::Xdotool({"mousemove", std::to_string(before.left + 550), std::to_string(before.top + 70)});
  x11test::Pump(100);
  x11test::Xdotool({"mousemove", std::to_string(before.left + 570), std::to_string(before.top + 80)});
  x11test::Pump(200);
  x11test::Xdotool({"mouseup", "1"});
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().left == before.left + 120; }, 3000))
      << WindowRect().left;
  RECT moved = WindowRect();
  EXPECT_EQ(moved.top, before.top + 60);
  EXPECT_EQ(moved.right - moved.left, before.right - before.left);

  // A double click on the title bar fills the work area; another one goes back.
  x11test::Xdotool({"mousemove", std::to_string(moved.left + 450), std::to_string(moved.top + 20), "click",
                    "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().right - WindowRect().left == 1280; }, 3000));
  const RECT full = WindowRect();
  EXPECT_EQ(full.left, 0);
  EXPECT_EQ(full.top, 0);
  EXPECT_EQ(full.bottom, 800);
  EXPECT_EQ(GetWindowLongW(window_, GWL_STYLE) & WS_MAXIMIZE, 0);
  WaitForPage(kHomeColour, "maximised");
  x11test::Xdotool({"mousemove", "450", "20", "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().left == moved.left; }, 3000));
  EXPECT_EQ(WindowRect().top, moved.top);
  EXPECT_EQ(WindowRect().right, moved.right);
}

TEST_F(DesktopTest, TitleBarButtonsMaximiseRestoreMinimiseAndHideAndASecondStartBringsItBack) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "buttons-home"));
  const RECT before = WindowRect();
  const int width = before.right - before.left;
  Click(width - 60, 20);  // maximise
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().right - WindowRect().left == 1280; }, 3000));
  EXPECT_EQ(WindowRect().bottom, 800);
  Click(1280 - 60, 20);  // restore
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().left == before.left; }, 3000));
  EXPECT_EQ(WindowRect().right, before.right);

  const auto secondStart = [] {
    x11test::Peer second;
    if (!x11test::StartPeer(&second, {kBin + "/Lumetra", "/from-second-start"})) return -1;
    return second.Wait(10000);
  };
  Click(width - 100, 20);  // minimise
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().right == 0; }, 3000)) << "still shown";
  EXPECT_EQ(secondStart(), 0);
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().left == before.left; }, 5000)) << "not restored";
  ASSERT_TRUE(WaitForPage(kHomeColour, "buttons-after-minimise"));

  Click(width - 20, 20);  // close: hidden to the tray
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().right == 0; }, 3000)) << "still shown";
  x11test::Pump(500);
  EXPECT_TRUE(Alive(app_->pid)) << "closing ended the application";
  // A second start while it is in the tray shows it again.
  EXPECT_EQ(secondStart(), 0);
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().left == before.left; }, 5000)) << "not shown";
  ASSERT_TRUE(WaitForPage(kHomeColour, "buttons-after-tray"));
}

TEST_F(DesktopTest, TheTrayIconBringsTheHiddenWindowBackAndItsMenuEndsTheApplication) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "tray-home"));
  const RECT before = WindowRect();
  // A tray appears after the start: the application docks its icon there.
  x11test::TestTray tray;
  tray.Start(600);
  ASSERT_TRUE(tray.Serve([&] { return tray.docked.size() == 1; }, 10000)) << "no icon docked";
  const int width = before.right - before.left;
  Click(width - 20, 20);  // close: hidden to the tray
  ASSERT_TRUE(tray.Serve([&] { return WindowRect().right == 0; }, 3000)) << "still shown";
  // A left click on the icon brings it back.
  ASSERT_TRUE(x11test::Xdotool({"mousemove", "624", "24", "click", "1"}));
  ASSERT_TRUE(tray.Serve([&] { return WindowRect().left == before.left; }, 5000)) << "not shown";
  ASSERT_TRUE(WaitForPage(kHomeColour, "tray-restored"));
  // The menu opens left of and below the cursor; its second item is exit.
  ASSERT_TRUE(x11test::Xdotool({"mousemove", "624", "24", "click", "3"}));
  tray.Serve([] { return false; }, 800);
  x11test::Shot menu;
  ASSERT_TRUE(x11test::Screenshot(&menu, x11test::TempDir() + "/tray-menu.png"));
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(624 - 140 + 40), std::to_string(24 + 56), "click",
                                "1"}));
  // Nothing pending: the application ends at once, in its order.
  EXPECT_EQ(app_->Wait(15000), 0);
  EXPECT_EQ(WindowRect().right, 0);
}

TEST_F(DesktopTest, TheExitCommandEndsTheApplicationAndItsBrowserProcesses) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "exit-home"));
  // The browser processes the application started.
  const std::string log = ReadFile(x11test::TempDir() + "/inst/User Data/Logs/Lumetra.log");
  std::vector<int> browsers;
  const std::regex started("browser process (\\d+) of host");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), started); it != std::sregex_iterator(); ++it)
    browsers.push_back(std::atoi((*it)[1].str().c_str()));
  ASSERT_FALSE(browsers.empty());
  ClickButton(3, 1);  // SetWindowStatus 3
  EXPECT_EQ(app_->Wait(15000), 0);
  for (int pid : browsers) EXPECT_TRUE(x11test::PumpUntil([&] { return !Alive(pid); }, 5000)) << pid;
  EXPECT_EQ(WindowRect().right, 0);  // no window left
}

}  // namespace
