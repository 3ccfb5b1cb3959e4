// Lumetra from start to exit on an X display of the test's own: the real
// program (one for each test) with its browser processes (Tessara, Quillet,
// Chromium), its pages served from 127.0.0.1 by the example pages' server,
// xdotool as the user and screenshots of the display.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process_scan.h"
#include "win32.h"
#include "x11_session.h"
#include "x11_tray_host.h"

namespace {

const std::string kBin = TYX_BIN_DIR;

// The example pages' own colours.
constexpr uint32_t kHomeColour = 0x1f5c99, kTabColour = 0x8a2f6b, kTaskColour = 0xb5651d,
                   kMediaColour = 0x5a3d8a, kPopUpColour = 0x2f7d4a;
constexpr char kQuestion[] = "有任务正在处理中，是否退出程序!";

bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

bool Alive(int pid) { return testsupport::ProcessAlive(pid); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Covers: most of a 5 x 5 grid of points around (x, y) has the colour, so
// that a line of a page's text over the point does not change the answer.
bool Covers(const x11test::Shot& shot, int x, int y, uint32_t colour) {
  int near = 0;
  for (int dy = -16; dy <= 16; dy += 8)
    for (int dx = -16; dx <= 16; dx += 8) near += Near(shot.At(x + dx, y + dy), colour) ? 1 : 0;
  return near >= 18;
}

// A process as /proc tells it.
struct Proc {
  int pid = 0, ppid = 0;
  std::string name;     // its command's name
  std::string command;  // its arguments, joined by blanks
  bool zombie = false;
};

std::vector<Proc> Processes() {
  std::vector<Proc> all;
  DIR* proc = opendir("/proc");
  if (!proc) return all;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string stat = testsupport::ReadProcFile(pid, "stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    Proc p;
    p.pid = pid;
    p.name = stat.substr(open + 1, close - open - 1);
    p.zombie = stat[close + 2] == 'Z';
    p.ppid = std::atoi(stat.c_str() + close + 4);
    p.command = testsupport::ReadProcFile(pid, "cmdline");
    for (char& c : p.command)
      if (c == '\0') c = ' ';
    all.push_back(p);
  }
  closedir(proc);
  return all;
}

// Below: the living processes under `root` (not root itself).
std::vector<Proc> Below(int root) {
  const std::vector<Proc> all = Processes();
  std::vector<Proc> found;
  std::vector<int> parents{root};
  while (!parents.empty()) {
    const int parent = parents.back();
    parents.pop_back();
    for (const Proc& p : all)
      if (p.ppid == parent && p.pid != root) {
        if (!p.zombie) found.push_back(p);
        parents.push_back(p.pid);
      }
  }
  return found;
}

std::string Names(const std::vector<Proc>& procs) {
  std::string text;
  for (const Proc& p : procs) text += p.name + "(" + std::to_string(p.pid) + ") ";
  return text;
}

// Lasting: the browser hosts (Tessara) and the browsers they started, which
// live as long as the application (chromium's helpers come and go).
std::vector<Proc> Lasting(const std::vector<Proc>& procs) {
  std::vector<Proc> found;
  for (const Proc& p : procs) {
    bool hostChild = false;
    for (const Proc& q : procs) hostChild = hostChild || (q.pid == p.ppid && q.name == "Tessara");
    if (p.name == "Tessara" || (p.name == "chromium" && hostChild)) found.push_back(p);
  }
  return found;
}

bool HasNamed(const std::vector<Proc>& procs, const std::string& name) {
  for (const Proc& p : procs)
    if (p.name == name) return true;
  return false;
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
  }
  static void TearDownTestSuite() {
    delete pages_;  // its standard input closes: it ends
    pages_ = nullptr;
  }

  // Each test has an application of its own, so that none sees where
  // another left the window, its pages or its tasks.
  void SetUp() override { StartApp(true); }
  void TearDown() override { EndApp(); }

  // StartApp: Lumetra started; its message boxes answer from the test's
  // answers file when scripted, else they are the real zenity dialogs.
  void StartApp(bool scripted) {
    // Orphans of the application come to this process, so that the tests
    // see (and end) whatever it leaves behind.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    answers_ = x11test::TempDir() + "/answers";
    std::remove(answers_.c_str());
    std::remove((answers_ + ".log").c_str());
    if (scripted) {
      std::ofstream(answers_, std::ios::trunc);
      setenv("WIN32_MESSAGEBOX_ANSWERS", answers_.c_str(), 1);
    } else {
      unsetenv("WIN32_MESSAGEBOX_ANSWERS");
    }
    logStart_ = ReadFile(LogPath()).size();
    app_ = new x11test::Peer;
    ASSERT_TRUE(x11test::StartPeer(app_, {kBin + "/Lumetra"}));
    ASSERT_TRUE(x11test::PumpUntil(
        [] {
          window_ = FindWindowW(u"HalvoSelvaneMainWnd", nullptr);
          return window_ != nullptr;
        },
        10000));
  }
  // EndApp: the application, whatever it started and whatever of it is left.
  void EndApp() {
    if (!app_) return;
    std::vector<Proc> tree = app_->pid > 0 ? Below(app_->pid) : std::vector<Proc>();
    delete app_;  // killed when it still runs
    app_ = nullptr;
    for (const Proc& p : tree) kill(p.pid, SIGKILL);
    x11test::PumpUntil(
        [] {
          for (const Proc& p : Strays()) kill(p.pid, SIGKILL);
          ReapOrphans();
          return Strays().empty();
        },
        10000);
  }
  // Strays: the living processes below this one but the display and the page server.
  static std::vector<Proc> Strays() {
    std::vector<Proc> found;
    for (const Proc& p : Below(getpid()))
      if (p.name != "Xvfb" && (!pages_ || p.pid != pages_->pid) && (!app_ || p.pid != app_->pid))
        found.push_back(p);
    return found;
  }
  // ReapOrphans: orphans that came here and ended are waited for.
  static void ReapOrphans() {
    for (const Proc& p : Processes())
      if (p.ppid == getpid() && p.zombie && (!pages_ || p.pid != pages_->pid) && (!app_ || p.pid != app_->pid) &&
          p.name != "Xvfb")
        waitpid(p.pid, nullptr, WNOHANG);
  }
  static std::string LogPath() { return x11test::TempDir() + "/inst/User Data/Logs/Lumetra.log"; }
  // AppLog: what this test's application logged.
  std::string AppLog() const {
    const std::string all = ReadFile(LogPath());
    return all.size() > logStart_ ? all.substr(logStart_) : std::string();
  }
  // ExpectEndsInOrder: the application, asked to end, ends in its order:
  // the window goes, then the browser hosts (each awaited), then the
  // media task's ffmpeg, then the process itself, with 0. The hosts are the
  // application's own children: the processes a host starts end on their
  // own once it is gone, and are not awaited.
  void ExpectEndsInOrder(const std::vector<Proc>& started, int ffmpeg) {
    std::vector<int> hosts;
    for (const Proc& p : started)
      if (p.name == "Tessara" && p.ppid == app_->pid) hosts.push_back(p.pid);
    ASSERT_FALSE(hosts.empty()) << Names(started);
    const ULONGLONG t0 = GetTickCount64();
    ULONGLONG windowGone = 0, hostsGone = 0, ffmpegGone = 0, ended = 0;
    int status = 0;
    while (ended == 0 && GetTickCount64() - t0 < 20000) {
      const ULONGLONG now = GetTickCount64() - t0 + 1;
      if (!windowGone && !IsWindow(window_)) windowGone = now;
      bool anyHost = false;
      for (int pid : hosts) anyHost = anyHost || Alive(pid);
      if (!hostsGone && !anyHost) hostsGone = now;
      if (!ffmpegGone && !Alive(ffmpeg)) ffmpegGone = now;
      if (waitpid(app_->pid, &status, WNOHANG) == app_->pid) {
        ended = now;
        app_->pid = -1;
      }
      usleep(500);
    }
    ASSERT_NE(ended, 0u) << "the application did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(windowGone, 0u);
    EXPECT_NE(hostsGone, 0u);
    EXPECT_NE(ffmpegGone, 0u);
    EXPECT_LE(windowGone, hostsGone);
    // A host whose end was seen by the application may take a few more
    // milliseconds to be gone from /proc; an ffmpeg stopped before the hosts'
    // ends would be gone hundreds of milliseconds earlier.
    EXPECT_LE(hostsGone, ffmpegGone + 100) << hostsGone << " " << ffmpegGone;
    EXPECT_LE(ffmpegGone, ended);
  }
  // Questions: the message boxes the application asked through the answers file ("caption\ttext" lines).
  std::vector<std::string> Questions() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(answers_ + ".log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // WindowRect: where the main window's X window is (as xdotool sees it).
  static RECT WindowRect() {
    RECT r{};
    VisibleWindowRect("^Lumetra$", &r);
    return r;
  }
  // VisibleWindowRect: where the shown window whose name matches is (as
  // xdotool sees it); false when none shows.
  static bool VisibleWindowRect(const std::string& name, RECT* where) {
    std::string out;
    if (x11test::Run({XDOTOOL_EXE, "search", "--onlyvisible", "--name", name, "getwindowgeometry", "--shell"},
                     &out) != 0)
      return false;
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
      if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
      if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
    }
    *where = {x, y, x + w, y + h};
    return true;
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
          x11test::Shot shot;
          seen = PageColour(&shot);
          const RECT r = WindowRect();
          return Covers(shot, r.left + 900, r.top + 400, colour);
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

  // LongVideo: an hour of a small picture at 10 frames a second; its
  // compression to 640x360 keeps ffmpeg busy for minutes.
  static std::string LongVideo() {
    const std::string path = x11test::TempDir() + "/long-source.mp4";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      EXPECT_EQ(x11test::Run({TYX_FFMPEG, "-v", "error", "-f", "lavfi", "-i", "color=c=0x336699:size=64x64:rate=10",
                              "-t", "3600", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path}),
                0);
    }
    return path;
  }
  // StartMediaTask: the media page's compression of the long video; its ffmpeg, or null.
  bool StartMediaTask(Proc* ffmpeg) {
    const std::string source = LongVideo();
    if (!WaitForPage(kHomeColour, "media-home")) return false;
    ClickButton(4, 1);  // InsertTab "media"
    if (!WaitForPage(kMediaColour, "media-page")) return false;
    Click(2 + 280, 40 + 40);  // the source's input
    x11test::Pump(300);
    x11test::Xdotool({"type", "--delay", "5", source});
    x11test::Pump(200);
    ClickButton(3, 0);  // Compress
    const auto found = [&] {
      for (const Proc& p : Below(app_->pid))
        if (p.name == "ffmpeg" && p.command.find(source) != std::string::npos) {
          *ffmpeg = p;
          return true;
        }
      return false;
    };
    const bool ok = x11test::PumpUntil(found, 20000);
    x11test::Shot shot;
    EXPECT_TRUE(x11test::PumpUntil(
        [&] {
          PageColour(&shot);
          const RECT r = WindowRect();
          return Near(shot.At(r.left + 2 + 760, r.top + 40 + 40), 0x00c000);
        },
        10000))
        << "no answer code 0";
    PageColour(&shot, "media-started.png");
    return ok;
  }

  static x11test::Peer* pages_;
  static x11test::Peer* app_;
  static HWND window_;
  std::string answers_;
  size_t logStart_ = 0;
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
  x11test::Shot shot;
  const int cx = (main.left + main.right) / 2, cy = (main.top + main.bottom) / 2;
  ASSERT_TRUE(x11test::PumpUntil(
      [&] { return x11test::Screenshot(&shot) && Covers(shot, cx, cy, kPopUpColour); }, 20000));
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
        [&] { return x11test::Screenshot(&shot) && Covers(shot, cx, cy, kHomeColour); }, 4000);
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
  EXPECT_TRUE(Covers(shot, cx, cy, kHomeColour));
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

TEST_F(DesktopTest, MaximisingTheWindowResizesItsPageAndRestoringShrinksItAgain) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "resize-home"));
  const RECT before = WindowRect();
  const auto pageAt = [](int x, int y) {
    x11test::Shot shot;
    return x11test::Screenshot(&shot, "") && Covers(shot, x, y, kHomeColour);
  };
  // Outside the restored window: not the page.
  ASSERT_FALSE(pageAt(1280 - 24, 800 - 24));
  Click(before.right - before.left - 60, 20);  // maximise
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().right - WindowRect().left == 1280; }, 3000));
  // The page follows the view to the far corners of the work area.
  EXPECT_TRUE(x11test::PumpUntil([&] { return pageAt(1280 - 24, 800 - 24) && pageAt(24, 800 - 24); }, 10000));
  x11test::Shot shot;
  PageColour(&shot, "resize-maximised.png");
  Click(1280 - 60, 20);  // restore
  ASSERT_TRUE(x11test::PumpUntil([&] { return WindowRect().left == before.left; }, 3000));
  EXPECT_TRUE(x11test::PumpUntil([&] { return !pageAt(1280 - 24, 800 - 24); }, 10000));
  EXPECT_TRUE(x11test::PumpUntil([&] { return pageAt(before.right - 24, before.bottom - 24); }, 10000));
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
  // Nothing pending: the application ends at once, in its order, without a question.
  EXPECT_EQ(app_->Wait(15000), 0);
  EXPECT_EQ(WindowRect().right, 0);
  EXPECT_TRUE(Questions().empty());
}

TEST_F(DesktopTest, TheExitCommandEndsTheApplicationAndItsBrowserProcesses) {
  ASSERT_TRUE(WaitForPage(kHomeColour, "exit-home"));
  // The browser processes the application started.
  const std::string log = AppLog();
  std::vector<int> browsers;
  const std::regex started("browser process (\\d+) of host");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), started); it != std::sregex_iterator(); ++it)
    browsers.push_back(std::atoi((*it)[1].str().c_str()));
  ASSERT_FALSE(browsers.empty());
  ClickButton(3, 1);  // SetWindowStatus 3
  EXPECT_EQ(app_->Wait(15000), 0);
  for (int pid : browsers) EXPECT_TRUE(x11test::PumpUntil([&] { return !Alive(pid); }, 5000)) << pid;
  EXPECT_EQ(WindowRect().right, 0);  // no window left
  // Nothing was pending: no question was asked.
  EXPECT_TRUE(Questions().empty());
  EXPECT_TRUE(x11test::PumpUntil([] { return Strays().empty(); }, 10000)) << Names(Strays());
}

TEST_F(DesktopTest, TheExitCommandAsksWhileAMediaTaskRunsAndOnlyOkEndsTheApplication) {
  std::ofstream(answers_, std::ios::trunc) << "Cancel\nOK\n";
  Proc ffmpeg;
  ASSERT_TRUE(StartMediaTask(&ffmpeg));
  const std::vector<Proc> started = Below(app_->pid);
  ASSERT_TRUE(HasNamed(Lasting(started), "Tessara") && HasNamed(Lasting(started), "chromium")) << Names(started);

  ClickButton(2, 1);  // the media page's SetWindowStatus 3
  ASSERT_TRUE(x11test::PumpUntil([&] { return Questions().size() == 1; }, 10000));
  EXPECT_EQ(Questions()[0], std::string("提示\t") + kQuestion);
  // Cancel: the window, the processes and the task stay.
  x11test::Pump(1500);
  EXPECT_TRUE(Alive(app_->pid));
  EXPECT_TRUE(Alive(ffmpeg.pid)) << "the task was stopped";
  for (const Proc& p : Lasting(started)) EXPECT_TRUE(Alive(p.pid)) << p.name << " ended";
  EXPECT_TRUE(WaitForPage(kMediaColour, "media-after-cancel"));

  // OK: the application ends and leaves nothing behind.
  ClickButton(2, 1);
  ASSERT_TRUE(x11test::PumpUntil([&] { return Questions().size() == 2; }, 10000));
  EXPECT_EQ(Questions()[1], std::string("提示\t") + kQuestion);
  ExpectEndsInOrder(started, ffmpeg.pid);
  EXPECT_EQ(WindowRect().right, 0);
  for (const Proc& p : started) EXPECT_TRUE(x11test::PumpUntil([&] { return !Alive(p.pid); }, 10000)) << p.name;
  EXPECT_TRUE(x11test::PumpUntil([] { return Strays().empty(); }, 10000)) << Names(Strays());
}

// The application's message boxes are the real zenity dialogs here.
class DesktopDialogTest : public DesktopTest {
 protected:
  void SetUp() override { StartApp(false); }

  // Question: where the question's dialog is on the display, once it shows.
  static bool Question(RECT* where) {
    return VisibleWindowRect("^提示$", where) && where->right > where->left && where->bottom > where->top;
  }
  // ExitFromTray: the tray menu's exit item.
  static void ExitFromTray(x11test::TestTray& tray) {
    ASSERT_TRUE(x11test::Xdotool({"mousemove", "624", "24", "click", "3"}));
    tray.Serve([] { return false; }, 800);
    ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(624 - 140 + 40), std::to_string(24 + 56), "click",
                                  "1"}));
  }
  // Answer: a click on the dialog's button: its OK button is the right one, Cancel left of it.
  static void Answer(const RECT& dialog, bool ok) {
    x11test::Xdotool({"mousemove", std::to_string(dialog.right - (ok ? 49 : 139)), std::to_string(dialog.bottom - 25),
                      "click", "1"});
  }
};

TEST_F(DesktopDialogTest, TheTrayMenusExitShowsTheQuestionWhileAMediaTaskRunsAndItsAnswerDecides) {
  Proc ffmpeg;
  ASSERT_TRUE(StartMediaTask(&ffmpeg));
  const std::vector<Proc> started = Below(app_->pid);
  x11test::TestTray tray;
  tray.Start(600);
  ASSERT_TRUE(tray.Serve([&] { return tray.docked.size() == 1; }, 10000)) << "no icon docked";

  ExitFromTray(tray);
  RECT dialog{};
  ASSERT_TRUE(tray.Serve([&] { return Question(&dialog); }, 15000)) << "no question shown";
  tray.Serve([] { return false; }, 700);  // drawn
  x11test::Shot shot;
  ASSERT_TRUE(x11test::Screenshot(&shot, x11test::TempDir() + "/exit-question.png"));
  // The application runs zenity for it, over its window; the dialog is not the page.
  EXPECT_TRUE(HasNamed(Below(app_->pid), "zenity")) << Names(Below(app_->pid));
  EXPECT_FALSE(Near(shot.At((dialog.left + dialog.right) / 2, dialog.top + 10), kMediaColour));
  Answer(dialog, false);
  ASSERT_TRUE(tray.Serve([&] { return !Question(&dialog); }, 5000)) << "the question stayed";
  tray.Serve([] { return false; }, 1500);
  EXPECT_TRUE(Alive(app_->pid));
  EXPECT_TRUE(Alive(ffmpeg.pid)) << "the task was stopped";
  for (const Proc& p : Lasting(started)) EXPECT_TRUE(Alive(p.pid)) << p.name << " ended";
  EXPECT_TRUE(WaitForPage(kMediaColour, "dialog-after-cancel"));

  ExitFromTray(tray);
  ASSERT_TRUE(tray.Serve([&] { return Question(&dialog); }, 15000)) << "no question shown the second time";
  tray.Serve([] { return false; }, 700);
  Answer(dialog, true);
  ExpectEndsInOrder(started, ffmpeg.pid);
  EXPECT_EQ(WindowRect().right, 0);
  for (const Proc& p : started) EXPECT_TRUE(x11test::PumpUntil([&] { return !Alive(p.pid); }, 10000)) << p.name;
  EXPECT_TRUE(x11test::PumpUntil([] { return Strays().empty(); }, 10000)) << Names(Strays());
}

}  // namespace
