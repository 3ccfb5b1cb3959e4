// The signed-in user's record: the three page commands over the real channel
// (answers read from the stand-in launcher's log), the enciphered user file
// with its key setting, the rule that a file is replaced only by a whole new
// one, and the in-memory record the title bar reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Cutils.h"
#include "JsonHelper.h"
#include "UserFile.h"
#include "UserInfo.h"
#include "bridge_test_support.h"

using bridgetest::HostLine;
using bridgetest::TestView;

namespace {

// A file that is missing or cannot be opened gives an empty string, because the iterator of a
// failed stream equals the end iterator at once. So an empty result does not tell a missing file
// from an empty one; Exists does that.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The old contents are cut off first, so a shorter text leaves no tail of a longer one. The stream
// creates no directories, so the folder has to be there already.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// RC4 combines the text with a key stream by exclusive or, so the same call enciphers plain text
// and deciphers stored bytes. Each call builds a new cipher and so starts the key stream from its
// beginning; the length never changes. An empty text is fine: &text[0] is then the terminator and
// the size is 0.
std::string Enciphered(std::string text, const std::string& key) {
  Rc4Cipher cipher(key);
  cipher.Apply(reinterpret_cast<uint8_t*>(&text[0]), text.size());
  return text;
}

std::string Utf8(const CString& text) { return win32::Utf16ToUtf8(text.Str()); }

// True for a directory as well as a file, and false whenever stat fails for whatever reason.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Null deletes the value, which puts UserFileKey back on the built-in key. The ASSERT leaves only
// this helper when it fails; the calling test goes on.
void SetKeySetting(const char16_t* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra\\Settings", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The registry counts bytes and wants the terminating null included: u"short" is stored as (5 +
  // 1) * 2 = 12 bytes.
  if (value)
    RegSetValueExW(key, u"UserFileKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * 2));
  else
    RegDeleteValueW(key, u"UserFileKey");
  RegCloseKey(key);
}

// The bridge, the folder and the log live for the whole suite, while the view, the key setting and
// the user file are set up anew for each test. What a test reads from the log therefore has to be
// separated from what earlier tests left there.
class UserRecordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X letters, so this must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/user-record-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    folder_ = tmpl;
    // The roaming application data of this test.
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    setenv("BRIDGE_FAKE_HOST_LOG", (folder_ + "/host.log").c_str(), 1);
    // The bridge starts after both variables are set, so that everything it reads or launches from
    // here on sees this test's folders.
    bridgetest::StartBridge();
  }
  static void TearDownTestSuite() {
    bridgetest::StopBridge();
    std::string command;
    for (const char* f : {"/host.log", "/config/Lumetra/user.dat", "/config/Lumetra/user.dat.write_cache"})
      std::remove((folder_ + f).c_str());
    // A test may have made a directory at the cache file's name. The folders go from the innermost
    // outwards because rmdir takes only empty ones; calls on names that do not exist fail without
    // harm.
    rmdir((folder_ + "/config/Lumetra/user.dat.write_cache").c_str());
    rmdir((folder_ + "/config/Lumetra").c_str());
    rmdir((folder_ + "/config").c_str());
    rmdir(folder_.c_str());
  }
  void SetUp() override {
    // The log still holds the starts of earlier tests. Their process ids are noted here so that
    // TearDown ends only the processes this test started.
    for (const HostLine& l : Log())
      if (l.name == "start") seen_.push_back(l.pid);
    SetKeySetting(nullptr);
    std::remove(UserFile().c_str());
    view_ = bridgetest::MakeView(parent_.Handle(), "http://127.0.0.1:9/user.html");
    ASSERT_TRUE(view_);
    // Call uses view_->host without checking it, so a test may begin only once the host exists and
    // its peer window is known.
    ASSERT_TRUE(bridgetest::Pump([&] { return view_->host && view_->host->peerWindow; }));
  }
  // The view is closed first, which lets its process end by itself; what is still alive after that
  // is killed. The last Pump waits until the processes are gone, but its result is not checked.
  void TearDown() override {
    bridgetest::CloseView(view_);
    std::vector<int> pids;
    for (const HostLine& l : Log())
      if (l.name == "start" && std::find(seen_.begin(), seen_.end(), l.pid) == seen_.end())
        pids.push_back(l.pid);
    for (int pid : pids)
      if (bridgetest::Alive(pid)) kill(pid, SIGKILL);
    bridgetest::Pump([&] {
      for (int pid : pids)
        if (bridgetest::Alive(pid)) return false;
      return true;
    });
  }

  // The file is read afresh on each call, so polling this inside Pump sees lines that were written
  // in the meantime.
  static std::vector<HostLine> Log() { return bridgetest::ReadHostLog(folder_ + "/host.log"); }
  static std::string UserFile() { return win32::PosixPath(Cutils::GetUserDataFilePath().Str()); }

  // Call: the page makes the call; the answers it got (scripts other than calls).
  std::vector<std::string> Call(const std::string& call) {
    // A second call, "offline", is sent right after the one under test and serves as an end mark.
    // Calls are expected to be handled in order, so once its "done" answer is the last script, the
    // answers to the first call are in the log too. This is how a test can show that a call gives
    // no answer without waiting for a fixed time.
    const DWORD id = view_->host->id;
    // The calls themselves travel as scripts and are logged like the answers, so those starting
    // with "//call:" are left out. The id keeps out the scripts of other views in the same log.
    auto lines = [&] {
      std::vector<std::string> scripts;
      for (const HostLine& l : Log())
        if (l.name == "IPC_View_ExecScript" && l.Param(0) == std::to_string(id) &&
            l.Param(1).rfind("//call:", 0) != 0)
          scripts.push_back(l.Param(1));
      return scripts;
    };
    // The count taken here marks where the new answers begin. With 3 scripts before and one answer
    // to the call, the log ends with 5; entries 3 and 4 are taken, and the last, the end mark, is
    // dropped below.
    const size_t before = lines().size();
    view_->host->SendScript(CString(win32::Utf8ToUtf16("//call:" + call)));
    view_->host->SendScript(
        CString(win32::Utf8ToUtf16(R"(//call:{"method":"offline","params":{"callbackName":"done"}})")));
    std::vector<std::string> answers;
    EXPECT_TRUE(bridgetest::Pump([&] {
      const auto all = lines();
      // The min keeps the start inside the vector should a reading of the log give fewer scripts
      // than the first one did.
      answers.assign(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
      return !answers.empty() && answers.back() == "done({code:0});";
    }));
    if (!answers.empty()) answers.pop_back();
    return answers;
  }
  // The answer when no usable record exists. The id stands here without quotes and there is no
  // "username", so it cannot be mistaken for the text of a stored record.
  std::string Fallback() const { return "cb({m2:" + Utf8(Cutils::GetMachineId()) + "});"; }

  static std::string folder_;
  bridgetest::ParentWindow parent_;
  std::unique_ptr<TestView> view_;
  std::vector<int> seen_;
};
std::string UserRecordTest::folder_;

TEST(Rc4Cipher, MatchesThePublishedKeyStreamAndUndoesItself) {
  struct Case {
    const char* key;
    const char* plain;
    std::vector<uint8_t> cipher;
  };
  const std::vector<Case> cases = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret", "Attack at dawn",
       {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string text = c.plain;
    // Apply works in place, so text holds the cipher bytes afterwards. The second pass needs a new
    // cipher: one that has been used would go on further along its key stream and not restore the
    // text.
    Rc4Cipher(c.key).Apply(reinterpret_cast<uint8_t*>(&text[0]), text.size());
    EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()), c.cipher);
    Rc4Cipher(c.key).Apply(reinterpret_cast<uint8_t*>(&text[0]), text.size());
    EXPECT_EQ(text, c.plain);
  }
}

TEST_F(UserRecordTest, SetUserInfoWritesTheStyledRecordEncipheredAndGetUserInfoReadsItBack) {
  ASSERT_FALSE(Cutils::GetMachineId().IsEmpty()) << "the base support library gives the machine id";
  EXPECT_TRUE(Call(R"({"method":"SetUserInfo","params":{"callbackName":"cb","username":"alice"}})").empty())
      << "SetUserInfo never answers";
  // The exact text matters, not just its meaning: three spaces of indent, "m2" before "username",
  // and a closing line break. GetUserInfo passes the file's text on as it is, so the same string
  // is expected inside the answer below.
  const std::string expected = "{\n   \"m2\" : \"" + Utf8(Cutils::GetMachineId()) +
                               "\",\n   \"username\" : \"alice\"\n}\n";
  const std::string stored = ReadBytes(UserFile());
  // The cipher keeps the length, so a difference here already means that another text was written.
  ASSERT_EQ(stored.size(), expected.size());
  EXPECT_NE(stored, expected) << "the file is enciphered";
  EXPECT_EQ(Enciphered(stored, UserFileKey()), expected);
  // The new text goes through this cache file first; after a successful write it has been moved
  // away.
  EXPECT_FALSE(Exists(UserFile() + ".write_cache"));
  // The method is written in lower case on purpose: its name is matched without regard to case.
  EXPECT_EQ(Call(R"({"method":"getuserinfo","params":{"callbackName":"cb"}})"),
            std::vector<std::string>{"cb(" + expected + ");"});
}

TEST_F(UserRecordTest, GetUserInfoAnswersTheMachineIdWhenTheRecordIsMissingDamagedOrWithoutAName) {
  struct Case {
    const char* what;
    const char* call;   // a SetUserInfo call, or null to write `plain` enciphered
    std::string plain;
    bool stored;        // the answer is the file's text
  };
  const std::string id = Utf8(Cutils::GetMachineId());
  // The cases with a call let SetUserInfo produce the file; the others put a file there directly.
  // A name that is a number still gives a usable record, while an object or a missing name does
  // not. Text after the closing brace makes the whole file count as damaged, even though a
  // complete record stands before it.
  const std::vector<Case> cases = {
      {"a name that is an object", R"({"method":"SetUserInfo","params":{"callbackName":"cb","username":{"a":1}}})", "", false},
      {"a name that is a number", R"({"method":"SetUserInfo","params":{"callbackName":"cb","username":42}})", "", true},
      {"no name at all (null)", R"({"method":"SetUserInfo","params":{"callbackName":"cb"}})", "", false},
      {"an empty file", nullptr, "", false},
      {"not JSON once deciphered", nullptr, "this is not json", false},
      {"JSON but no object", nullptr, "[\"m2\", \"username\"]", false},
      {"no m2", nullptr, "{\"username\":\"bob\"}", false},
      {"script after the record", nullptr, "{\"m2\":\"" + id + "\",\"username\":\"bob\"});alert(1);//", false},
      {"a record written elsewhere", nullptr, "{\"m2\":\"" + id + "\",\"username\":\"bob\"}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this a case in which nothing is written could be judged by the file of the case
    // before.
    std::remove(UserFile().c_str());
    if (c.call)
      Call(c.call);
    else
      WriteBytes(UserFile(), Enciphered(c.plain, UserFileKey()));
    // Read before GetUserInfo is called, and used only where `stored` is true; for the other cases
    // it may be empty or no record at all.
    const std::string plain = Enciphered(ReadBytes(UserFile()), UserFileKey());
    const std::vector<std::string> expected{c.stored ? "cb(" + plain + ");" : Fallback()};
    EXPECT_EQ(Call(R"({"method":"GetUserInfo","params":{"callbackName":"cb"}})"), expected);
  }
  // No file at all.
  std::remove(UserFile().c_str());
  EXPECT_EQ(Call(R"({"method":"GetUserInfo","params":{"callbackName":"cb"}})"),
            std::vector<std::string>{Fallback()});
}

TEST_F(UserRecordTest, TheKeyIsASettingOfThirtyTwoLettersAndDigits) {
  const char16_t* custom = u"abcdefghijklmnopqrstuvwxyz012345";
  // SetUp has removed the setting, so this is the built-in key.
  const std::string builtIn = UserFileKey();
  EXPECT_EQ(builtIn.size(), 32u);
  SetKeySetting(custom);
  EXPECT_EQ(UserFileKey(), "abcdefghijklmnopqrstuvwxyz012345");
  Call(R"({"method":"SetUserInfo","params":{"callbackName":"cb","username":"carol"}})");
  // Deciphered with the key spelled out rather than with UserFileKey(), so that it shows which key
  // the bridge really used.
  const std::string plain = Enciphered(ReadBytes(UserFile()), "abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_NE(plain.find("\"carol\""), std::string::npos);
  EXPECT_EQ(Call(R"({"method":"GetUserInfo","params":{"callbackName":"cb"}})"),
            std::vector<std::string>{"cb(" + plain + ");"});
  // A file written under another key reads as damaged.
  SetKeySetting(nullptr);
  EXPECT_EQ(Call(R"({"method":"GetUserInfo","params":{"callbackName":"cb"}})"),
            std::vector<std::string>{Fallback()});
  // Settings that are no such key leave the built-in one.
  for (const char16_t* bad : {u"short", u"abcdefghijklmnopqrstuvwxyz01234!", u"abcdefghijklmnopqrstuvwxyz0123456"}) {
    // Each value breaks one rule: 5 characters are too few, the second has 32 but ends in "!", and
    // the third has 33.
    SetKeySetting(bad);
    EXPECT_EQ(UserFileKey(), builtIn);
  }
  SetKeySetting(nullptr);
}

TEST_F(UserRecordTest, AWriteThatCannotFinishLeavesThePreviousFileWhole) {
  Call(R"({"method":"SetUserInfo","params":{"callbackName":"cb","username":"dave"}})");
  const std::string before = ReadBytes(UserFile());
  ASSERT_FALSE(before.empty());
  const std::string cache = UserFile() + ".write_cache";
  // A crash after writing the new text but before the move leaves a cache
  // file of any length; the record is still the old one.
  WriteBytes(cache, Enciphered("{\"m2\":\"x\",\"usern", UserFileKey()));
  EXPECT_EQ(Call(R"({"method":"GetUserInfo","params":{"callbackName":"cb"}})"),
            std::vector<std::string>{"cb(" + Enciphered(before, UserFileKey()) + ");"});
  // The next write replaces both.
  Call(R"({"method":"SetUserInfo","params":{"callbackName":"cb","username":"erin"}})");
  EXPECT_NE(Enciphered(ReadBytes(UserFile()), UserFileKey()).find("\"erin\""), std::string::npos);
  EXPECT_FALSE(Exists(cache));
  // When the cache file cannot be made the old file stays as it was.
  const std::string kept = ReadBytes(UserFile());
  // A directory at the cache file's name makes opening it for writing fail, even for a user whom
  // file permissions would not stop.
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  Call(R"({"method":"SetUserInfo","params":{"callbackName":"cb","username":"frank"}})");
  EXPECT_EQ(ReadBytes(UserFile()), kept);
  EXPECT_EQ(WriteUserFile(Cutils::GetUserDataFilePath(), "{}"), 0);
  // The directory has to go before the next checks, so that their 0 comes from the empty text or
  // path and not from the blocked cache file.
  rmdir(cache.c_str());
  // Nothing to write, or nowhere: nothing happens.
  EXPECT_EQ(WriteUserFile(Cutils::GetUserDataFilePath(), ""), 0);
  EXPECT_EQ(WriteUserFile(CString(), "{}"), 0);
  EXPECT_EQ(ReadBytes(UserFile()), kept);
}

TEST_F(UserRecordTest, UpdateUserInfoReplacesTheWholeRecordAndTellsTheParent) {
  // A reference to the one shared record, so each later call shows in it without fetching it
  // again.
  UserInfo& info = UserInfoManager::GetInstance()->GetUserInfo();
  EXPECT_EQ(Call(R"({"method":"UpdateUserInfo","params":{"callbackName":"cb","zid":"z-1","nickname":"Gina","avatar":"/tmp/g.png","status":2}})"),
            std::vector<std::string>{"cb({\n   \"code\" : 1\n}\n);"})
      << "the parent answered the notice with 0";
  EXPECT_EQ(Utf8(info.zid), "z-1");
  EXPECT_EQ(Utf8(info.nickname), "Gina");
  EXPECT_EQ(Utf8(info.avatar), "/tmp/g.png");
  EXPECT_EQ(info.status, 2);
  EXPECT_EQ(parent_.messages.back(), (std::pair<UINT, WPARAM>{4074, 0}));
  // Only a nickname: the rest is cleared; a status that is not a number is 0.
  Call(R"({"method":"UpdateUserInfo","params":{"callbackName":"cb","nickname":"Hal","status":"x"}})");
  EXPECT_EQ(Utf8(info.nickname), "Hal");
  EXPECT_TRUE(info.zid.IsEmpty());
  EXPECT_TRUE(info.avatar.IsEmpty());
  EXPECT_EQ(info.status, 0);
  // A status given as text is taken when it reads as a number: "7" becomes 7, where "x" above
  // became 0.
  Call(R"({"method":"UpdateUserInfo","params":{"callbackName":"cb","nickname":"Ivy","status":"7"}})");
  EXPECT_EQ(info.status, 7);
  // Without "callbackName" the call is refused and nothing changes.
  Call(R"({"method":"UpdateUserInfo","params":{"nickname":"Jo","status":1}})");
  EXPECT_EQ(Utf8(info.nickname), "Ivy");
  // The record outlives this test, so it is emptied for whatever runs next.
  info = UserInfo();
}

}  // namespace
