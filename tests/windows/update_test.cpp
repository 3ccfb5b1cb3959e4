// The updater against a service of the test's own on 127.0.0.1: no update,
// an offered and a forced update whose package (a small program of the test
// that records its argument vector) is downloaded, checked and started, a
// package with a wrong MD5 (refused, deleted, nothing started), a package
// already in the Downloads folder, and the answers that are ignored.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ECHttpDownloader.h"
#include "Md5.h"
#include "PelmHost.h"
#include "UpdateDlg.h"
#include "atlwin.h"
#include "media_test_support.h"
#include "temp_folder.h"

namespace {

// The bytes come back unchanged, as the package comparison needs; a file that cannot be opened
// gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string U8(const CString& s) { return win32::Utf16ToUtf8(s.GetString()); }

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// A bare owner for the update window: it handles no messages itself, and a test reads its enabled
// state to see whether the update window holds it back.
class Parent : public ATL::CWindowImpl<Parent> {
 public:
  BEGIN_MSG_MAP(Parent)
  END_MSG_MAP()
};

// The ASSERT returns from this helper alone, so a caller carries on after a failed key creation,
// with the failure recorded.
void SetRegistryText(LPCWSTR name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string w = win32::Utf8ToUtf16(value);
  // The size is in bytes and counts the terminating zero: a text of 4 characters is written as (4
  // + 1) * 2 = 10 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                 static_cast<DWORD>((w.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// Zero stands for a value that is missing or not a QWORD, so a test can read it as "no offer
// recorded".
uint64_t TipsTime() {
  uint64_t v = 0;
  DWORD size = sizeof(v);
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Lumetra", u"UpdateTipsTm", RRF_RT_REG_QWORD, nullptr, &v,
                   &size) != ERROR_SUCCESS)
    return 0;
  return v;
}

// The test thread runs the windows and their messages while thread_ runs the HTTP server. A test
// sets the answer first, then calls Open, then looks at the page, the request records and the file
// the started package leaves. What both threads touch during a test is guarded by mutex_ or
// atomic; package_ is fixed before the server thread starts.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempFolder>();
    setenv("HOME", home_->Path().c_str(), 1);
    ASSERT_TRUE(mediatest::LoadNetLibrary());
    ASSERT_TRUE(InitPelmUI());
    record_ = home_->Path() + "/started.txt";
    // The package: a program that writes its arguments, one a line.
    package_ = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record_ + ".part'\nmv '" + record_ + ".part' '" + record_ +
               "'\n";
    server_.Get("/pc_pro/pkg_update_config", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The target keeps the query string, which the tests compare; the handler runs on the
      // server's side, hence the lock.
      queries_.push_back(req.target);
      res.set_content(answer_, "application/json");
    });
    server_.Get("/pkg/LumetraSetup.exe", [this](const httplib::Request&, httplib::Response& res) {
      ++packageRequests_;
      std::lock_guard<std::mutex> lock(mutex_);
      // An empty served_ means the good package, so a test that never calls Serve gets package_.
      res.set_content(served_.empty() ? package_ : served_, "application/octet-stream");
    });
    // Binding comes before the thread starts so that the port is known for the registry value and
    // PackageUrl.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    SetRegistryText(u"UpdateServer", "http://127.0.0.1:" + std::to_string(port_));
    RECT r{0, 0, 800, 600};
    parent_.Create(nullptr, r, u"main", WS_POPUP | WS_VISIBLE, 0);
  }
  void TearDown() override {
    // The window goes before its owner, and the server is stopped before the join, because
    // listen_after_bind returns only after the stop.
    dlg_.reset();
    if (parent_.m_hWnd) parent_.DestroyWindow();
    CECHttpDownloader::Uninit();
    server_.stop();
    thread_.join();
    unsetenv("HOME");
  }

  // Answer: the service's JSON for a package of that version, method and MD5.
  void Answer(const std::string& version, const std::string& method, const std::string& md5,
              const std::string& tipRate = "1") {
    std::lock_guard<std::mutex> lock(mutex_);
    // The method is written here as JSON text; a test that needs it as a number builds its own
    // body with RawAnswer.
    answer_ = "{\"errno\":0,\"data\":{\"pkg_url\":\"" + PackageUrl() + "\",\"pkg_md5\":\"" + md5 +
              "\",\"pkg_version\":\"" + version + "\",\"pkg_update_method\":\"" + method +
              "\",\"pkg_update_tip_rate\":\"" + tipRate + "\",\"pkg_update_copywriting\":\"修复了一些问题\"}}";
  }
  // Serve: the bytes the package address gives from now on.
  void Serve(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    served_ = bytes;
  }
  void RawAnswer(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = text;
  }
  std::string PackageUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/pkg/LumetraSetup.exe"; }
  std::string GoodMd5() const {
    // Computed from package_, not from served_, so serving other bytes makes the announced MD5 and
    // the download disagree.
    return GetMD5String(reinterpret_cast<const unsigned char*>(package_.data()), static_cast<uint32_t>(package_.size()))
        .GetString();
  }
  // Lies under the HOME that SetUp points at the temporary folder, so each test starts with no
  // package there.
  std::string Downloaded() const { return home_->Path() + "/Downloads/LumetraSetup.exe"; }
  // Open: the window made hidden, as the main window makes it; its automatic check answered.
  void Open() {
    // The check is already in flight when Create returns, so the answer has to be set before this
    // call. Pumping messages lets the reply reach the window on this thread.
    dlg_ = std::make_unique<CUpdateDlg>(parent_.m_hWnd);
    ASSERT_TRUE(dlg_->Create(parent_.m_hWnd));
    ASSERT_TRUE(dlg_->RequestInFlight());
    ASSERT_TRUE(mediatest::PumpUntil([&] { return !dlg_->RequestInFlight(); }, 10000));
  }
  std::vector<std::string> StartedWith() {
    // A timeout is not reported here: the missing file reads as empty and the result is an empty
    // list, which fails the caller's comparison.
    mediatest::PumpUntil([&] { return FileExists(record_); }, 10000);
    std::vector<std::string> args;
    std::istringstream in(ReadFile(record_));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  std::unique_ptr<TempFolder> home_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_ = "{}";
  std::vector<std::string> queries_;
  std::atomic<int> packageRequests_{0};
  std::string package_, record_, served_;
  Parent parent_;
  std::unique_ptr<CUpdateDlg> dlg_;
};

TEST_F(UpdaterTest, NoNewerVersionLeavesTheWindowHiddenUntilAManualCheck) {
  Answer("0.0.0.0", "1", GoodMd5());
  Open();
  EXPECT_EQ(dlg_->VisiblePage(), 1620);
  EXPECT_FALSE(dlg_->IsWindowVisible());
  EXPECT_EQ(TipsTime(), 0u) << "nothing offered";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(queries_.size(), 1u);
    EXPECT_EQ(queries_[0].rfind("/pc_pro/pkg_update_config?ver=0.0.0.0&m2=", 0), 0u) << queries_[0];
    EXPECT_NE(queries_[0].find("&channel_id="), std::string::npos) << queries_[0];
  }
  // The same answer as before, but asked for by hand: the page stays 1620 and now the window is
  // shown.
  dlg_->RequestUpdateConfig(true);
  ASSERT_TRUE(mediatest::PumpUntil([&] { return !dlg_->RequestInFlight(); }, 10000));
  EXPECT_EQ(dlg_->VisiblePage(), 1620);
  EXPECT_TRUE(dlg_->IsWindowVisible());
  EXPECT_FALSE(parent_.IsWindowEnabled()) << "the main window waits for the update window";
  EXPECT_EQ(packageRequests_.load(), 0);
}

TEST_F(UpdaterTest, AnOfferedUpdateIsDownloadedCheckedAndStartedWithItsParameters) {
  Answer("9.1.0.0", "1", GoodMd5());
  Open();
  EXPECT_EQ(dlg_->VisiblePage(), 1630);
  EXPECT_TRUE(dlg_->IsWindowVisible());
  EXPECT_GT(TipsTime(), 0u);
  EXPECT_EQ(U8(dlg_->PackageInfo().pkg_version), "9.1.0.0");
  dlg_->OnClick(1634);  // update now
  // The page and the started download are checked before any message is pumped, so the click
  // itself must bring both about.
  EXPECT_EQ(dlg_->VisiblePage(), 1650);
  EXPECT_TRUE(dlg_->DownloadStarted());
  EXPECT_EQ(StartedWith(), (std::vector<std::string>{"/S", "/SRun=1"}));
  EXPECT_EQ(packageRequests_.load(), 1);
  EXPECT_EQ(ReadFile(Downloaded()), package_);
}

TEST_F(UpdaterTest, AForcedUpdateDownloadsAtOnceWithoutShowingTheWindow) {
  // The method as a JSON number is forced like the text "2".
  RawAnswer("{\"errno\":\"0\",\"data\":{\"pkg_url\":\"" + PackageUrl() + "\",\"pkg_md5\":\"" + GoodMd5() +
            "\",\"pkg_version\":\"9.1.0.0\",\"pkg_update_method\":2}}");
  Open();
  EXPECT_EQ(U8(dlg_->PackageInfo().pkg_update_method), "2");
  EXPECT_TRUE(dlg_->DownloadStarted());
  EXPECT_EQ(StartedWith(), (std::vector<std::string>{"/S", "/SRun=1"}));
  EXPECT_FALSE(dlg_->IsWindowVisible());
}

TEST_F(UpdaterTest, APackageWithAWrongMd5IsRefusedDeletedAndNotStarted) {
  // The service announces the good package; the first download brings a damaged one.
  Answer("9.1.0.0", "2", GoodMd5());
  // The added line is a shell comment, so the damaged package would still run and write record_.
  // Its absence below therefore shows that the MD5 check stopped it.
  Serve(package_ + "# damaged\n");
  Open();
  ASSERT_TRUE(dlg_->DownloadStarted());
  ASSERT_TRUE(mediatest::PumpUntil([&] { return dlg_->VisiblePage() == 1640; }, 10000));
  // The condition is never true, so this pumps for the full half second and gives a wrongly
  // started package time to leave its record.
  mediatest::PumpUntil([] { return false; }, 500);
  EXPECT_FALSE(FileExists(Downloaded())) << "the package is deleted";
  EXPECT_FALSE(FileExists(record_)) << "nothing started";
  // The retry downloads it again and runs it once its MD5 matches.
  Serve(package_);
  dlg_->OnClick(1644);
  EXPECT_EQ(StartedWith(), (std::vector<std::string>{"/S", "/SRun=1"}));
  // One request for the damaged package and one for the retry.
  EXPECT_EQ(packageRequests_.load(), 2);
}

TEST_F(UpdaterTest, APackageAlreadyDownloadedWithItsMd5InAnyCaseIsStartedWithoutADownload) {
  home_->Write("Downloads/LumetraSetup.exe", package_);
  std::string upper = GoodMd5();
  for (char& c : upper) c = static_cast<char>(toupper(c));
  // Method "2" needs no click, so the file found in Downloads is started straight from the
  // automatic check.
  Answer("9.1.0.0", "2", upper);
  Open();
  EXPECT_EQ(StartedWith(), (std::vector<std::string>{"/S", "/SRun=1"}));
  EXPECT_EQ(packageRequests_.load(), 0);
}

TEST_F(UpdaterTest, AnswersThatAreNotUsableChangeNothing) {
  // In turn: no JSON, an errno that is not a number, no data object, and an array at the top.
  const std::vector<std::string> ignored = {
      "not json",
      "{\"errno\":\"x1\",\"data\":{\"pkg_version\":\"9.0\"}}",
      "{\"errno\":0,\"data\":null}",
      "[1,2]",
  };
  for (const std::string& a : ignored) {
    SCOPED_TRACE(a);
    RawAnswer(a);
    // Open builds the new window before its assignment would release the old one, so the old one
    // is dropped first.
    dlg_.reset();
    Open();
    EXPECT_EQ(dlg_->VisiblePage(), 1610) << "the first page stays";
    EXPECT_TRUE(dlg_->PackageInfo().pkg_version.IsEmpty());
  }
  // An empty body is a failed connection.
  RawAnswer("");
  dlg_.reset();
  Open();
  // Page 1640 is also where a package with a wrong MD5 ends.
  EXPECT_EQ(dlg_->VisiblePage(), 1640);
}

TEST(UpdaterRules, TheTipRateSpacesTheOffers) {
  struct Case {
    const char16_t* rate;
    uint64_t last, now;
    bool due;
  };
  // The limit itself is not yet due: with rate "2" and a last offer at 1000, 87400 is too early
  // and 87401 is due. Rate "3" does the same with 604800 seconds; "1", an empty rate and the
  // unknown "7" are due at once.
  const Case cases[] = {
      {u"2", 1000, 1000 + 86400, false}, {u"2", 1000, 1000 + 86401, true},  {u"3", 1000, 1000 + 604800, false},
      {u"3", 1000, 1000 + 604801, true}, {u"1", 1000, 1000, true},          {u"", 1000, 1000, true},
      {u"7", 1000, 1000, true},          {u"2", 5000, 1000, true},  // a stored time in the future counts as long past
  };
  for (const Case& c : cases)
    EXPECT_EQ(updater::OfferDue(c.rate, c.last, c.now), c.due) << win32::Utf16ToUtf8(c.rate) << " " << c.last << " " << c.now;
}

TEST(UpdaterRules, TheServiceAddressIsASettingWithItsDefault) {
  HKEY key = nullptr;
  // The fixture's tests store their own address under this name and do not remove it, so it is
  // deleted before the default is checked. If the key cannot be opened there is nothing to delete.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, u"UpdateServer");
    RegCloseKey(key);
  }
  EXPECT_EQ(U8(updater::ConfigUrl(false, u"1.2.3.4", u"m", u"c")),
            "https://update.lumetra.example/pc_pro/pkg_update_config?ver=1.2.3.4&m2=m&channel_id=c");
  SetRegistryText(u"UpdateTestServer", "http://127.0.0.1:9");
  // With true the address comes from UpdateTestServer. The space in "a b" stays as it is, and an
  // empty channel keeps its parameter name.
  EXPECT_EQ(U8(updater::ConfigUrl(true, u"1", u"a b", u"")), "http://127.0.0.1:9/pc_pro/pkg_update_config?ver=1&m2=a b&channel_id=");
}

}  // namespace
