// The settings window on a display of the test's own, used as a person
// would (xdotool): it shows the stored settings, a change clicked and
// confirmed lands in the registry and a new settings store reads it back,
// closing drops the edits, and it asks its owner for what the owner does.
#include <gtest/gtest.h>

#include <fstream>

#include "LocalSettingManager.h"
#include "PelmHost.h"
#include "SettingDlg.h"
#include "window_user.h"

using windowstest::Parent;
using windowstest::Step;
using windowstest::User;

namespace {

// Points of SettingWnd.xml (520 x 420).
constexpr POINT kPickExport{444, 158}, kGpuBox{38, 326}, kAutoBox{38, 292}, kArrow{198, 292}, kPeriod60{178, 375},
    kConfirm{444, 384}, kCancel{348, 384}, kClose{500, 20}, kClear{444, 254};
// The message box over it (400 x 200, centred): its OK and Cancel.
constexpr POINT kBoxOk{60 + 324, 110 + 164}, kBoxCancel{60 + 220, 110 + 164};

Step At(POINT p, const std::string& picture = std::string(), int pauseMs = 400) {
  Step s;
  s.x = p.x;
  s.y = p.y;
  s.picture = picture;
  s.pauseMs = pauseMs;
  return s;
}

std::string Folder(const std::string& name) {
  const std::string dir = x11test::TempDir() + "/" + name;
  mkdir(dir.c_str(), 0755);
  return dir;
}

// The store as a new process reads it.
std::map<std::string, std::string> StoredSettings() {
  std::string out;
  EXPECT_EQ(x11test::Run({std::string(TYX_BIN_DIR) + "/lumetra_settings_probe", "show"}, &out), 0);
  std::map<std::string, std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

class SettingWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(x11test::StartDisplay() && InitPelmUI()); }
  void SetUp() override {
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.DraftPath = CString(win32::Utf8ToUtf16(Folder("projects")));
    s.CachePath = CString(win32::Utf8ToUtf16(Folder("cache")));
    s.ExportPath = CString(win32::Utf8ToUtf16(Folder("exports")));
    s.GpuExport = 0;
    s.CanHwAccel = 0;
    s.AutoDelCache = 1;
    s.AutoDelCacheTm = 30;
    s.CacheFiles = 3;
    s.CacheSize = 2048;
    s.ReCalcCache = 0;
    LocalSettingManager::GetInstance()->Save(s);
    answers_ = x11test::TempDir() + "/answers";
    std::ofstream(answers_, std::ios::trunc) << Folder("exports2") << "\n";
    setenv("WIN32_DIALOG_ANSWERS", answers_.c_str(), 1);
  }
  void TearDown() override { unsetenv("WIN32_DIALOG_ANSWERS"); }
  // Run: the window modal over the parent while the user takes the steps.
  INT_PTR Run(std::vector<Step> steps) {
    CSettingDlg dlg;
    user_.Start(&dlg.m_hWnd, std::move(steps));
    const INT_PTR result = dlg.DoModal(parent_.m_hWnd);
    EXPECT_TRUE(user_.Join());
    last_ = dlg.m_setting;
    return result;
  }
  Parent parent_;
  User user_;
  LocalSettings last_;
  std::string answers_;
};

TEST_F(SettingWindow, AChangeClickedAndConfirmedIsStoredAndReadBackByANewStore) {
  Step hover = At(kPeriod60);
  hover.moveOnly = true;
  const INT_PTR result = Run({At(kPickExport, "settings_open.png", 800), At(kGpuBox), At(kArrow, std::string(), 600), hover,
                              At(kPeriod60, "settings_period_list.png"), At(kConfirm, "settings_changed.png")});
  EXPECT_EQ(result, 0);
  // Centred on the owner.
  EXPECT_EQ(user_.rect.left, 240);
  EXPECT_EQ(user_.rect.top, 140);
  EXPECT_EQ(user_.rect.right - user_.rect.left, 520);
  ASSERT_EQ(user_.shots.size(), 3u);
  // The stored folders and the statistics are written into their labels.
  const int x = user_.rect.left, y = user_.rect.top;
  EXPECT_GT(windowstest::LightPixels(user_.shots[0], RECT{x + 36, y + 84, x + 370, y + 104}), 20) << "projects folder";
  EXPECT_GT(windowstest::LightPixels(user_.shots[0], RECT{x + 28, y + 244, x + 300, y + 264}), 20) << "statistics";
  // The list opened under the period box.
  EXPECT_LE(windowstest::Distance(user_.shots[1].At(x + 150, y + 415), 0x23272e), 40) << "period list shown";
  // The item under the pointer takes the theme's hover panel ("panel_bbbbbb_9").
  EXPECT_LE(windowstest::Distance(user_.shots[1].At(x + 150, y + 370), 0x343a44), 4) << "hovered period item";
  EXPECT_LE(windowstest::Distance(user_.shots[1].At(x + 150, y + 343), 0x2a2e36), 4) << "the others keep panel_gray";
  // Confirmed: the owner is asked for a new hardware probe (on, never probed).
  EXPECT_EQ(parent_.Got(CSettingDlg::kSettingsConfirmed, 1), 1);
  EXPECT_EQ(parent_.Got(CSettingDlg::kRecalcCache, 0), 0);
  std::map<std::string, std::string> stored = StoredSettings();
  EXPECT_EQ(stored["ExportPath"].rfind(Folder("exports2"), 0), 0u) << stored["ExportPath"];
  EXPECT_EQ(stored["GpuExport"], "1");
  EXPECT_EQ(stored["AutoDelCacheTm"], "60");
  EXPECT_EQ(stored["CachePath"].rfind(Folder("cache"), 0), 0u) << stored["CachePath"];
  // The picker was asked to start at the stored export folder.
  std::ifstream log(answers_ + ".log");
  std::string asked((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(asked.find(Folder("exports")), std::string::npos) << asked;
}

TEST_F(SettingWindow, CloseDropsTheEditsCancelStoresThemAndNeitherTellsTheOwner) {
  struct Case {
    POINT end;
    const char* gpuStored;
  };
  const Case cases[] = {{kClose, "0"}, {kCancel, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gpuStored);
    EXPECT_EQ(Run({At(kGpuBox), At(c.end)}), 0);
    EXPECT_EQ(StoredSettings()["GpuExport"], c.gpuStored);
    EXPECT_EQ(parent_.Got(CSettingDlg::kSettingsConfirmed, 0) + parent_.Got(CSettingDlg::kSettingsConfirmed, 1), 0);
    SetUp();
  }
}

TEST_F(SettingWindow, ThePeriodListDoesNothingWhileTheCleanUpIsOff) {
  EXPECT_EQ(Run({At(kAutoBox), At(kArrow), At(kPeriod60), At(kConfirm)}), 0);
  EXPECT_EQ(last_.AutoDelCache, 0);
  EXPECT_EQ(last_.AutoDelCacheTm, 30);
  EXPECT_EQ(StoredSettings()["AutoDelCache"], "0");
}

TEST_F(SettingWindow, ClearingTheCacheAsksFirstAndOnlyOkTellsTheOwner) {
  struct Case {
    POINT answer;
    int posted;
  };
  const Case cases[] = {{kBoxCancel, 0}, {kBoxOk, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posted);
    parent_.messages.clear();
    Step answer = At(c.answer, "settings_clear_question.png");
    // The question has time to show before it is answered.
    EXPECT_EQ(Run({At(kClear, std::string(), 1200), answer, At(kClose)}), 0);
    x11test::Pump(100);
    EXPECT_EQ(parent_.Got(CSettingDlg::kClearCache, 1), c.posted);
  }
}

TEST_F(SettingWindow, OpeningWithoutCacheFilesStoresTheRecordAtOnceAndAsksForARecount) {
  LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
  s.CacheFiles = 0;
  s.ReCalcCache = 0;
  LocalSettingManager::GetInstance()->Save(s);
  EXPECT_EQ(Run({At(kClose)}), 0);
  x11test::Pump(100);
  EXPECT_EQ(parent_.Got(CSettingDlg::kRecalcCache, 0), 1);
  EXPECT_EQ(StoredSettings()["ReCalcCache"], "1");
}

TEST(SettingStatistics, TheSizeIsShownInMegabytesUpTo1024AndInGigabytesAbove) {
  struct Case {
    uint32_t files, size;
    const char* text;
  };
  const Case cases[] = {
      {3, 0, "共3个文件，0.00MB"}, {3, 1024, "共3个文件，1024.00MB"}, {7, 1025, "共7个文件，1.00GB"}, {9, 3584, "共9个文件，3.50GB"}};
  for (const Case& c : cases) {
    LocalSettings s;
    s.CacheFiles = c.files;
    s.CacheSize = c.size;
    EXPECT_EQ(win32::Utf16ToUtf8(CSettingDlg::CacheStatisticsText(s).GetString()), c.text);
  }
}

}  // namespace
