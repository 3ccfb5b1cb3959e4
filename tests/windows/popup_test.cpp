// The web pop-up on a display of the test's own, over the real launcher,
// browser host and chromium with a page from 127.0.0.1: it shows its page
// modally at the requested size, centred on its owner, and its owner's call
// returns when the page asks to close the window or the close button is
// clicked; the page's browser is closed with it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <thread>

#include "BrowserProcessWnd.h"
#include "PelmHost.h"
#include "WebCommonDlg.h"
#include "bridge_test_support.h"
#include "window_user.h"

using bridgetest::ProcessesWith;
using windowstest::Parent;
using windowstest::Step;

namespace {

constexpr uint32_t kPageColour = 0x2e8b57;

// The user: waits for the page's colour inside the pop-up, then clicks.
class PageUser {
 public:
  void Start(HWND* watched, POINT click, bool waitForPage) {
    thread_ = std::thread([=] {
      for (int i = 0; i < 1000 && !(*watched && IsWindowVisible(*watched)); ++i) Sleep(10);
      if (!*watched) return;
      GetWindowRect(*watched, &rect);
      const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
      for (int tries = 0; tries < 150; ++tries) {
        x11test::Screenshot(&shot, windowstest::PicturesFolder() + "popup.png");
        pageShown = windowstest::Distance(shot.At(cx, cy), kPageColour) <= 8;
        if (pageShown || !waitForPage) break;
        Sleep(200);
      }
      GetWindowRect(*watched, &rect);
      clicked = x11test::Xdotool({"mousemove", std::to_string(rect.left + click.x), std::to_string(rect.top + click.y),
                                  "click", "1"});
    });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  RECT rect{};
  x11test::Shot shot;
  bool pageShown = false;
  bool clicked = false;

 private:
  std::thread thread_;
};

class WebPopUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(x11test::StartDisplay());
    setenv("XDG_CONFIG_HOME", (x11test::TempDir() + "/appdata").c_str(), 1);
    server_ = new httplib::Server;
    server_->set_mount_point("/", TYX_SOURCE_DIR "/tests/windows/pages");
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = new std::thread([] { server_->listen_after_bind(); });
    ASSERT_TRUE(InitPelmUI());
    bridgetest::StartBridge();
  }
  static void TearDownTestSuite() {
    bridgetest::StopBridge();
    for (int pid : ProcessesWith(x11test::TempDir())) kill(pid, SIGKILL);
    server_->stop();
    thread_->join();
    delete thread_;
    delete server_;
  }
  static std::string PageUrl() { return "http://127.0.0.1:" + std::to_string(port_) + "/popup.html"; }
  std::shared_ptr<CommonNewWindow> Request(const std::string& url, int width, int height) {
    auto r = std::make_shared<CommonNewWindow>();
    r->url = CString(win32::Utf8ToUtf16(url));
    r->title = u"网页弹窗";
    r->width = width;
    r->height = height;
    return r;
  }
  static httplib::Server* server_;
  static std::thread* thread_;
  static int port_;
  Parent parent_;
};
httplib::Server* WebPopUp::server_ = nullptr;
std::thread* WebPopUp::thread_ = nullptr;
int WebPopUp::port_ = 0;

TEST_F(WebPopUp, EndsOnItsCloseButton) {
  CWebCommonDlg dlg;
  dlg.SetRequest(Request(PageUrl(), 500, 400));
  PageUser user;
  user.Start(&dlg.m_hWnd, POINT{PelmScale(500) - 20, 20}, true);
  EXPECT_EQ(dlg.DoModal(parent_.m_hWnd), 0);
  user.Join();
  EXPECT_TRUE(user.pageShown) << "the page inside the pop-up";
  EXPECT_TRUE(user.clicked);
  EXPECT_EQ(user.rect.right - user.rect.left, PelmScale(500));
  EXPECT_EQ(user.rect.bottom - user.rect.top, PelmScale(400));
  EXPECT_EQ(user.rect.left, (1000 - PelmScale(500)) / 2) << "centred on its owner";
  EXPECT_EQ(user.rect.top, (700 - PelmScale(400)) / 2);
  // The title line above the page.
  EXPECT_LE(windowstest::Distance(user.shot.At(user.rect.left + 300, user.rect.top + 4), 0x14161a), 8);
  EXPECT_EQ(dlg.View(), nullptr) << "the view goes with the window";
}

TEST_F(WebPopUp, AnEmptyAddressOpensAnEmptyPopUp) {
  CWebCommonDlg dlg;
  dlg.SetRequest(Request("", 640, 480));
  PageUser user;
  HWND* watched = &dlg.m_hWnd;
  // The layout's own size; its close button at the right of the title line.
  user.Start(watched, POINT{800 - 20, 20}, false);
  EXPECT_EQ(dlg.DoModal(parent_.m_hWnd), 0);
  user.Join();
  EXPECT_FALSE(user.pageShown);
  EXPECT_EQ(user.rect.right - user.rect.left, 800);
}

}  // namespace
