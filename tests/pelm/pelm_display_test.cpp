// The skinned UI on a display of the test's own: every layout drawn into a
// real window shows its controls at the layout's places; the user's clicks
// and pointer moves (xdotool) reach the window's sink as events 1 and 2; the
// message boxes show their texts and buttons and answer the button clicked.
// Screenshots are kept in bin/pelm_pictures for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MessageBoxDlg.h"
#include "PelmHost.h"
#include "atlwin.h"
#include "pelm_recording_sink.h"
#include "x11_session.h"

using ATL::CComPtr;
using namespace PelmUI;

namespace {

// Ends in a slash, so picture names are appended to it directly.
const std::string kOut = std::string(TYX_BIN_DIR) + "/pelm_pictures/";
constexpr int kX = 100, kY = 80;  // where the host windows sit on the screen

// Runs the start-up once for the whole program: the local static keeps its result, so later tests
// share the one display and library, and a failed start is not retried but fails each test that
// asks. The result of mkdir is ignored because the folder may be left from an earlier run.
bool Started() {
  static const bool started = [] {
    mkdir(kOut.c_str(), 0755);
    return x11test::StartDisplay() && InitPelmUI();
  }();
  return started;
}

// Double clicks on, as the main window has them.
class Host : public ATL::CWindowImpl<Host> {
 public:
  // Without CS_DBLCLKS the second of two quick presses would arrive as a plain press, and the
  // double click test would not exercise what it is meant to.
  DECLARE_WND_CLASS_EX(u"PelmTestHost", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)
  BEGIN_MSG_MAP(Host)
  END_MSG_MAP()
};

using x11test::Distance;

// Light pixels (text) inside a rectangle of the shot.
int LightPixels(const x11test::Shot& shot, RECT r) {
  // The rectangle is in screen coordinates, with right and bottom exclusive. Two text colours are
  // accepted, the grey 0xc9ccd1 and white, and a pixel near both counts once. The wide tolerance
  // of 50 lets in some of the blended edges of the glyphs.
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Distance(shot.At(x, y), 0xc9ccd1) < 50 || Distance(shot.At(x, y), 0xffffff) < 50) ++n;
  return n;
}

// The point is relative to the window; kX and kY must be added before reading a screenshot, which
// covers the whole screen.
struct Probe {
  int x, y;
  uint32_t rgb;
  const char* what;
};
// The list must not be empty: its first probe also serves as the sign that the layout has been
// drawn.
struct Screen {
  const char16_t* layout;
  std::vector<Probe> probes;
};

class PelmDisplay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Started()); }
  // The window starts at 300 x 200 whatever the layout. Probes such as (600, 400) in MainWnd.xml
  // are inside it only because loading the layout gives the window its real size, so the load
  // comes before the window is shown.
  void Show(const char16_t* layout) {
    RECT r{kX, kY, kX + 300, kY + 200};
    host_.Create(nullptr, r, u"pelm", WS_POPUP, 0);
    ASSERT_TRUE(host_.m_hWnd);
    ASSERT_TRUE(LoadSkinLayout(host_.m_hWnd, layout, false, &skin_));
    host_.ShowWindow(SW_SHOWNOACTIVATE);
    // Painted once nothing is left to paint; the server then shows it.
    x11test::PumpUntil([&] {
      // GetUpdateRect answers FALSE when no part of the window waits for painting.
      RECT u;
      return !GetUpdateRect(host_.m_hWnd, &u, FALSE);
    });
    x11test::Pump(150);
  }
  // Drops the skin's parts while their window still exists, then destroys the window. It may run
  // twice for one test, as the layouts test also calls it by hand: the second time the handle is
  // null and the destruction is skipped.
  void TearDown() override {
    skin_ = SkinWindowParts();
    if (host_.m_hWnd) host_.DestroyWindow();
    x11test::Pump(50);
  }
  // Usable only after Show, which fills skin_.root.
  CComPtr<Ipelm_control> Get(WORD id) { return SkinHelper::GetControl(skin_.root, id); }
  Host host_;
  SkinWindowParts skin_;
};

TEST_F(PelmDisplay, EveryLayoutShowsItsControlsAtTheirPlaces) {
  // Places and colours follow the layout files, so a changed layout needs its row changed too. The
  // OK probe (282, 152), for example, is read at screen point (382, 232).
  const std::vector<Screen> screens = {
      {u"MainWnd.xml", {{600, 20, 0x14161a, "title bar 1010"}, {600, 400, 0x1b1e24, "page area 1050"}}},
      {u"WebPageWnd.xml", {{150, 100, 0x1b1e24, "page 1201"}}},
      {u"TrayMenu.xml", {{10, 8, 0x23272e, "item 1310"}, {10, 44, 0x23272e, "item 1320"}}},
      {u"OkCancelWnd.xml", {{200, 120, 0x1b1e24, "body"}, {282, 152, 0x3d7eff, "OK 1711"}, {178, 152, 0x2f343d, "Cancel 1712"}}},
      {u"MsgBoxDlg.xml", {{200, 120, 0x1b1e24, "body"}, {282, 152, 0x3d7eff, "OK 1711"}, {178, 152, 0x2f343d, "Cancel 1712"}}},
      {u"SettingWnd.xml", {{30, 82, 0x23272e, "path 1426"}, {399, 82, 0x2f343d, "open 1421"}, {399, 396, 0x3d7eff, "confirm 1441"}}},
      {u"UpdateWnd.xml", {{220, 200, 0x1b1e24, "first page 1610"}}},
      {u"AboutWnd.xml", {{180, 88, 0x3d7eff, "logo 2610"}, {20, 200, 0x1b1e24, "body"}}},
      {u"WebCommonWnd.xml", {{400, 20, 0x14161a, "title line 1510"}, {400, 300, 0x1b1e24, "page 1520"}}},
  };
  for (const Screen& s : screens) {
    const std::string name = win32::Utf16ToUtf8(s.layout);
    SCOPED_TRACE(name);
    Show(s.layout);
    x11test::Shot shot;
    // Used as a gauge: up to ten shots are taken, 200 ms apart, until this point has its colour.
    // All probes are then checked on the last shot, so a layout that never appears still fails
    // with its colours printed.
    const Probe& first = s.probes.front();
    for (int tries = 0; tries < 10; ++tries) {
      ASSERT_TRUE(x11test::Screenshot(&shot, kOut + "display_" + name + ".png"));
      if (Distance(shot.At(kX + first.x, kY + first.y), first.rgb) <= 3) break;
      x11test::Pump(200);
    }
    for (const Probe& p : s.probes)
      EXPECT_LE(Distance(shot.At(kX + p.x, kY + p.y), p.rgb), 3)
          << p.what << std::hex << ": 0x" << shot.At(kX + p.x, kY + p.y) << " instead of 0x" << p.rgb;
    if (name == "SettingWnd.xml") {
      // The check boxes, images the layout itself names.
      int box = 0;
      // Counts the pixels near the outline grey in a 20 x 20 square, 400 in all; more than 20 must
      // match, so the test does not depend on the exact shape of the image.
      for (int y = 282; y < 302; ++y)
        for (int x = 28; x < 48; ++x) box += Distance(shot.At(kX + x, kY + y), 0x8a909a) < 40;
      EXPECT_GT(box, 20) << "check box 1432";
    }
    // Outside the window the root stays black.
    EXPECT_EQ(shot.At(kX - 5, kY - 5), 0u);
    // Called by hand because the next pass reuses host_ and skin_ for another layout.
    TearDown();
  }
}

TEST_F(PelmDisplay, AClickOnAButtonIsEventOneWithItsId) {
  Show(u"MsgBoxDlg.xml");
  // Declared before the adviser, so it is destroyed after it and outlives the adviser's
  // connections.
  RecordingSink sink;
  CAtlAdviser adviser;
  // Three controls report to one sink; the id inside the click events tells them apart.
  ASSERT_EQ(adviser.Advise(Get(1702), sink.Unknown()), S_OK);
  ASSERT_EQ(adviser.Advise(Get(1711), sink.Unknown()), S_OK);
  ASSERT_EQ(adviser.Advise(Get(1712), sink.Unknown()), S_OK);
  // The point lies on OK 1711, at screen (424, 244). The pointer stays there for the next two
  // click steps, which send no move of their own.
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(kX + 324), std::to_string(kY + 164)}));
  EXPECT_TRUE(x11test::PumpUntil([&] { return sink.Saw("2 4 0"); }));
  // The layout gives the buttons the hand.
  EXPECT_TRUE(x11test::PumpUntil([&] { return GetCursor() == LoadCursorW(nullptr, IDC_HAND); }));
  // The event can arrive before the new colour is on the screen, so the picture waits a little.
  x11test::Pump(200);
  x11test::Shot hovered;
  ASSERT_TRUE(x11test::Screenshot(&hovered, kOut + "display_MsgBoxDlg_hover_ok.png"));
  EXPECT_LE(Distance(hovered.At(kX + 282, kY + 152), 0x5a92ff), 3) << "OK hovered";
  ASSERT_TRUE(x11test::Xdotool({"click", "1"}));
  EXPECT_TRUE(x11test::PumpUntil([&] { return sink.Saw("1 273 1711 0"); }));
  // Two quick clicks are two clicks, the second arriving as a double click.
  sink.events.clear();
  // The list was emptied first, otherwise the earlier single click would be counted as one of the
  // two. The 80 ms gap is meant to be short enough for a double click.
  ASSERT_TRUE(x11test::Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_TRUE(x11test::PumpUntil([&] {
    int clicks = 0;
    for (const std::string& e : sink.events) clicks += e == "1 273 1711 0";
    return clicks == 2;
  }));
  sink.events.clear();
  // Cancel 1712 is clicked here, and the control 1702 near the top right corner after it.
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(kX + 220), std::to_string(kY + 164), "click", "1"}));
  EXPECT_TRUE(x11test::PumpUntil([&] { return sink.Saw("1 273 1712 0"); }));
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(kX + 380), std::to_string(kY + 20), "click", "1"}));
  EXPECT_TRUE(x11test::PumpUntil([&] { return sink.Saw("1 273 1702 0"); }));
  // A press on the body and a release there is nobody's click.
  sink.events.clear();
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(kX + 200), std::to_string(kY + 110), "click", "1"}));
  // That nothing happens cannot be waited for as a condition, so a fixed time passes instead.
  // Hover events starting with 2 may still come in; only those starting with 1 are clicks.
  x11test::Pump(300);
  for (const std::string& e : sink.events) EXPECT_NE(e[0], '1') << e;
}

TEST_F(PelmDisplay, MovingOverAndOffAControlChangesItsHoverState) {
  Show(u"TrayMenu.xml");
  RecordingSink sink;
  CAtlAdviser adviser;
  // Only item 1310 is advised, so the hover events below cannot come from its neighbour 1320.
  ASSERT_EQ(adviser.Advise(Get(1310), sink.Unknown()), S_OK);
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(kX + 40), std::to_string(kY + 20)}));
  EXPECT_TRUE(x11test::PumpUntil([&] { return sink.Saw("2 4 0"); }));
  x11test::Pump(200);
  x11test::Shot shot;
  ASSERT_TRUE(x11test::Screenshot(&shot, kOut + "display_TrayMenu_hover.png"));
  // The probe is away from the pointer at (40, 20), so it shows that the item's background changes
  // and not just the spot under the pointer.
  EXPECT_LE(Distance(shot.At(kX + 10, kY + 8), 0x343a44), 3) << "item 1310 hovered";
  // Off the window altogether: the layer reports the leave.
  ASSERT_TRUE(x11test::Xdotool({"mousemove", "700", "600"}));
  // The leave carries the last two numbers of the enter event, 4 and 0, swapped.
  EXPECT_TRUE(x11test::PumpUntil([&] { return sink.Saw("2 0 4"); }));
}

TEST_F(PelmDisplay, APathLabelShowsItsToolTipWhileThePointerRests) {
  Show(u"SettingWnd.xml");
  CComPtr<Ipelm_path_label> label;
  // The query adds a reference that label then owns; the temporary pointer from Get lives until
  // the end of this statement.
  Get(1426)->QueryInterface(__uuidof(Ipelm_path_label), reinterpret_cast<void**>(&label));
  ASSERT_TRUE(label);
  label->SetText(u"/home/user/Lumetra/projects");
  label->SetToolTip(u"/home/user/Lumetra/projects");
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(kX + 100), std::to_string(kY + 94)}));
  HWND tip = nullptr;
  // Looked up by class name among the top-level windows. A hidden window is found as well, so its
  // visibility is tested separately.
  EXPECT_TRUE(x11test::PumpUntil([&] {
    tip = FindWindowW(u"PelmToolTip", nullptr);
    return tip && IsWindowVisible(tip);
  }));
  ASSERT_TRUE(tip);
  RECT r{};
  GetWindowRect(tip, &r);
  // The rectangle is already in screen coordinates and needs no kX or kY. The width shows that the
  // tip has room for its text, and the top that it does not open above the pointer.
  EXPECT_GT(r.right - r.left, 100);
  EXPECT_GE(r.top, kY + 94);
  x11test::Pump(300);
  x11test::Shot shot;
  ASSERT_TRUE(x11test::Screenshot(&shot, kOut + "display_SettingWnd_tooltip.png"));
  // Read two pixels in from the lower left corner, where background is expected and not text.
  EXPECT_LE(Distance(shot.At(r.left + 2, r.bottom - 2), 0x343a44), 3) << "the tool tip";
  EXPECT_GT(LightPixels(shot, r), 20) << "its text";
  // Off the label it goes.
  ASSERT_TRUE(x11test::Xdotool({"mousemove", std::to_string(kX + 200), std::to_string(kY + 390)}));
  EXPECT_TRUE(x11test::PumpUntil([&] { return !IsWindowVisible(tip); }));
}

// ---- message boxes ------------------------------------------------------------------

struct BoxCase {
  const char* name;
  // Picks COkCancelDlg, which is given no texts here; the three strings below are then unused.
  bool okCancel;
  std::u16string message, ok, cancel;
  POINT click;  // in the dialog
  INT_PTR result;
  // When false, the body colour is expected where Cancel would be.
  bool cancelShown;
};

// While the dialog runs modally on this thread: waits for it, takes a
// picture, clicks the point as the user.
struct User {
  std::atomic<HWND> dialog{nullptr};
  std::thread thread;
  x11test::Shot shot;
  // Filled in by the thread, like shot and clicked; read them only after Join.
  RECT rect{};
  bool clicked = false;
  // Must be called before DoModal, which does not return until the dialog is closed. The handle is
  // watched through its address because it is still null at this time.
  void Start(HWND* watched, POINT click, const std::string& picture) {
    thread = std::thread([this, watched, click, picture] {
      // Gives up after 500 waits of 10 ms, about five seconds. If there is still no window,
      // clicked stays false and the test reports it.
      for (int i = 0; i < 500 && !(*watched && IsWindowVisible(*watched)); ++i) Sleep(10);
      if (!*watched) return;
      Sleep(300);
      GetWindowRect(*watched, &rect);
      // Shown once its OK button is on the screen.
      for (int tries = 0; tries < 10; ++tries) {
        x11test::Screenshot(&shot, picture);
        if (Distance(shot.At(rect.left + 282, rect.top + 152), 0x3d7eff) <= 3) break;
        Sleep(200);
      }
      // The click point is relative to the dialog, so the dialog's corner is added.
      clicked = x11test::Xdotool({"mousemove", std::to_string(rect.left + click.x), std::to_string(rect.top + click.y),
                                  "click", "1"});
    });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
};

TEST(PelmDisplayBoxes, EachKindShowsItsTextsAndAnswersTheButtonClicked) {
  ASSERT_TRUE(Started());
  // OK answers 1, while Cancel and the close button both answer 0. An empty cancel text hides the
  // Cancel button.
  const std::vector<BoxCase> cases = {
      {"cache cleaned", false, u"本地缓存已清空", u"知道了", u"", {380, 20}, 0, false},
      {"cache cleaned ok", false, u"本地缓存已清空", u"知道了", u"", {324, 164}, 1, false},
      {"clear the cache ok", false, u"是否确认清空本地缓存文件？", u"确定", u"取消", {324, 164}, 1, true},
      {"clear the cache cancel", false, u"是否确认清空本地缓存文件？", u"确定", u"取消", {220, 164}, 0, true},
      {"stop the update ok", true, u"", u"", u"", {324, 164}, 1, true},
      {"stop the update cancel", true, u"", u"", u"", {220, 164}, 0, true},
      {"stop the update close", true, u"", u"", u"", {380, 20}, 0, true},
  };
  int n = 0;
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host parent;
    RECT pr{0, 0, 1000, 700};
    parent.Create(nullptr, pr, u"parent", WS_POPUP | WS_VISIBLE, 0);
    x11test::Pump(100);
    User user;
    const std::string picture = kOut + "display_box_" + std::to_string(n++) + ".png";
    // A value that no case expects.
    INT_PTR result = -5;
    if (c.okCancel) {
      COkCancelDlg dlg;
      user.Start(&dlg.m_hWnd, c.click, picture);
      result = dlg.DoModal(parent.m_hWnd);
    } else {
      CMsgBoxDlg dlg;
      dlg.m_message = c.message;
      dlg.m_okText = c.ok;
      dlg.m_cancelText = c.cancel;
      user.Start(&dlg.m_hWnd, c.click, picture);
      result = dlg.DoModal(parent.m_hWnd);
    }
    user.Join();
    EXPECT_TRUE(user.clicked);
    EXPECT_EQ(result, c.result);
    // Centred on the parent, 400 x 200.
    EXPECT_EQ(user.rect.right - user.rect.left, 400);
    // From the parent's 1000 x 700: (1000 - 400) / 2 = 300 and (700 - 200) / 2 = 250.
    EXPECT_EQ(user.rect.left, 300);
    EXPECT_EQ(user.rect.top, 250);
    const int x = user.rect.left, y = user.rect.top;
    EXPECT_LE(Distance(user.shot.At(x + 282, y + 152), 0x3d7eff), 3) << "OK shown";
    EXPECT_LE(Distance(user.shot.At(x + 178, y + 152), c.cancelShown ? 0x2f343d : 0x1b1e24), 3)
        << "Cancel shown or hidden";
    // The first area holds the message and ends above the buttons; the second lies within OK. Both
    // must hold text for COkCancelDlg too, whose words come from elsewhere than this table.
    EXPECT_GT(LightPixels(user.shot, RECT{x + 28, y + 52, x + 372, y + 130}), 20) << "the message";
    EXPECT_GT(LightPixels(user.shot, RECT{x + 280, y + 150, x + 368, y + 178}), 10) << "the OK text";
    parent.DestroyWindow();
    x11test::Pump(50);
  }
}

// ---- DPI ---------------------------------------------------------------------------

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  // Closed before the mode is set and before the copy is run: Linux refuses to execute a file
  // still open for writing. The mode makes the copied probe executable.
  out.close();
  chmod(to.c_str(), 0755);
}

// Last of this program: the display's DPI stays changed until its end.
TEST(PelmDisplayDpi, LayoutsAndLengthsScaleWithTheDisplaysDpiWhenTheLibraryOffersIt) {
  ASSERT_TRUE(Started());
  // Sets the resource on the display's root window, where programs started later can read it. 192
  // is twice the usual 96.
  ASSERT_EQ(x11test::Run({"xprop", "-display", x11test::DisplayName(), "-root", "-format", "RESOURCE_MANAGER",
                          "8s", "-set", "RESOURCE_MANAGER", "Xft.dpi:\t192\n"}),
            0);
  const std::string bin = TYX_BIN_DIR;
  struct Case {
    const char* library;
    const char* expected;
  };
  // At double DPI a length of 40 becomes 80 and the 400 x 200 layout 800 x 400; the library
  // without the DPI export keeps both as they are.
  const Case cases[] = {
      {"libpelm64.so", "scale 80\nlayout 1 800x400\n"},
      {"libpelm64_nodpi.so", "scale 40\nlayout 1 400x200\n"},  // not made DPI aware
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    // Each case has its own folder, because both libraries are copied under the same name,
    // libpelm64.so.
    const std::string dir = x11test::TempDir() + "/dpi" + std::to_string(n++);
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/themes").c_str(), 0755);
    CopyFile(bin + "/pelm_init_probe", dir + "/pelm_init_probe");
    CopyFile(bin + "/" + c.library, dir + "/libpelm64.so");
    for (const char* f : {"MsgBoxDlg.xml", "theme_Selvane.ui", "theme_Selvane.xml"})
      CopyFile(bin + "/themes/" + f, dir + "/themes/" + f);
    std::string out;
    // Run as a separate process, so each case loads its own library and starts up under the
    // changed DPI.
    ASSERT_EQ(x11test::Run({dir + "/pelm_init_probe", "MsgBoxDlg.xml"}, &out), 0);
    // Unscaled before the start-up whatever the display says.
    ASSERT_EQ(out.substr(0, 17), "before 40\ninit 1 ") << out;
    // The first line with its newline takes 10 characters and "init 1 " another 7, which makes the
    // 17 compared above. The search starts at 10, where the init line begins; the rest of that
    // line is left unchecked, and everything after it must match exactly.
    const size_t initLine = out.find('\n', 10);
    ASSERT_NE(initLine, std::string::npos) << out;
    EXPECT_EQ(out.substr(initLine + 1), c.expected);
  }
}

}  // namespace
