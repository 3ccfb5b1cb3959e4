// The about window on a display of the test's own: it shows the version;
// three clicks on it (counted across openings) put the support text on the
// clipboard as UTF-8, which another program (xclip) reads.
#include <gtest/gtest.h>

#include "AboutDlg.h"
#include "Cutils.h"
#include "Md5.h"
#include "PelmHost.h"
#include "TextConvert.h"
#include "UserInfo.h"
#include "window_user.h"

using windowstest::Parent;
using windowstest::Step;
using windowstest::User;

namespace {

// Points of AboutWnd.xml (360 x 220).
constexpr POINT kVersion{180, 162}, kClose{340, 20};

Step At(POINT p, const std::string& picture = std::string(), int pauseMs = 300) {
  Step s;
  s.x = p.x;
  s.y = p.y;
  s.picture = picture;
  s.pauseMs = pauseMs;
  return s;
}

// Clipboard: what another program reads; empty when nobody offers it.
std::string Clipboard() {
  std::string out;
  if (x11test::Run({"xclip", "-display", x11test::DisplayName(), "-selection", "clipboard", "-o"}, &out) != 0)
    return std::string();
  return out;
}

std::string ExpectedText(const std::string& zid) {
  const CStringA machine = CStringToUtf8(Cutils::GetMachineId());
  const std::string mid =
      GetMD5String(reinterpret_cast<const unsigned char*>(machine.GetString()), static_cast<uint32_t>(machine.GetLength()))
          .GetString();
  std::string text = zid.empty() ? std::string() : "zid:" + zid + "\n";
  return text + "mid:" + mid + "\nver:" + win32::Utf16ToUtf8(Cutils::GetAppVersion().GetString());
}

class AboutWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(x11test::StartDisplay() && InitPelmUI()); }
  // Open: the window modal over the parent; the user clicks the version
  // `clicks` times and then closes it.
  void Open(int clicks, const std::string& picture = std::string()) {
    std::vector<Step> steps;
    for (int i = 0; i < clicks; ++i) steps.push_back(At(kVersion, i == 0 ? picture : std::string(), 600));
    steps.push_back(At(kClose));
    CAboutDlg dlg;
    User user;
    user.Start(&dlg.m_hWnd, steps);
    EXPECT_EQ(dlg.DoModal(parent_.m_hWnd), 0);
    EXPECT_TRUE(user.Join());
    rect_ = user.rect;
    shots_ = user.shots;
  }
  Parent parent_;
  RECT rect_{};
  std::vector<x11test::Shot> shots_;
};

TEST_F(AboutWindow, ThreeClicksOnTheVersionCopyTheSupportTextCountedAcrossOpenings) {
  UserInfoManager::GetInstance()->GetUserInfo().zid = CString();
  Open(2, "about.png");
  ASSERT_EQ(shots_.size(), 1u);
  EXPECT_GT(windowstest::LightPixels(shots_[0], RECT{rect_.left + 140, rect_.top + 152, rect_.left + 220,
                                                      rect_.top + 172}),
            10)
      << "the version";
  EXPECT_EQ(rect_.left, 320) << "centred on the owner";
  EXPECT_EQ(Clipboard(), "") << "two clicks copy nothing";
  // The third click, in the next opening, copies the text without a user id.
  Open(1);
  const std::string withoutUser = ExpectedText("");
  EXPECT_EQ(withoutUser.rfind("mid:", 0), 0u);
  EXPECT_EQ(Clipboard(), withoutUser);
  // With a signed-in user the text starts with the id; the sixth click copies again.
  UserInfoManager::GetInstance()->GetUserInfo().zid = u"10086";
  Open(3);
  EXPECT_EQ(Clipboard(), ExpectedText("10086"));
  EXPECT_EQ(CAboutDlg::SupportText().Find(u"\r"), -1) << "lines end with \\n alone";
}

}  // namespace
