// The file, folder and system commands driven by a page: a view of the real
// launcher, host and headless chromium loads a test page from 127.0.0.1,
// whose script calls each command; the answers come back through the page.
// "Opening" a file manager is a stand-in gdbus on PATH that records its call.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <set>

#include "ChildProcessHostManager.h"
#include "LocalSettingManager.h"
#include "base64_text.h"
#include "media_test_support.h"
#include "page_suite.h"

using bridgetest::TestView;
using pagetest::Compact;
using pagetest::ReadFile;

namespace {

// Calls the commands the way a page does: CallText sends a script line to the page, the command
// runs in the application, and the answer arrives as an entry of view_->pageLog that the call
// waits for. The tests then compare the answer with what is on disk. One temp folder, one set of
// settings and one page serve the whole suite, so files and log lines left by one test are still
// there for the next. Exists asks lstat, so it sees a link itself, even when the target is gone.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

Json::Value Params(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value v(Json::objectValue);
  for (const auto& m : members) v[m.first] = m.second;
  return v;
}

class CommandsPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    suite_ = new pagetest::PageSuite;
    dir_ = &suite_->Dir();
    const std::string root = dir_->Path();
    mediatest::UseInstallFolder(root + "/install");
    dir_->MakeFolder("install/User Data/Logs/old");
    dir_->Write("install/User Data/Logs/Lumetra.log", "first log\n");
    dir_->Write("install/User Data/Logs/old/Lumetra.log", "older log\n");
    LocalSettings s = LocalSettingManager::GetInstance()->GetSettings();
    s.DraftPath = dir_->Wide("projects");
    // This path ends in a backslash and ExportPath does not; the base config test expects the
    // first unchanged and the second completed.
    s.CachePath = dir_->Wide("cache\\");
    s.ExportPath = dir_->Wide("exports");
    s.GpuExport = 1;
    s.CanHwAccel = 0;
    LocalSettingManager::GetInstance()->Save(s);
    setenv("HOME", (root + "/home").c_str(), 1);
    // The file manager's bus call, recorded.
    dir_->Write("bin/gdbus", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$OPEN_LOG\"\n");
    chmod((root + "/bin/gdbus").c_str(), 0755);
    setenv("OPEN_LOG", (root + "/opened.txt").c_str(), 1);
    setenv("PATH", (root + "/bin:" + std::getenv("PATH")).c_str(), 1);
    // The folder picker answers from a script.
    setenv("WIN32_DIALOG_ANSWERS", (root + "/answers.txt").c_str(), 1);

    suite_->Server().set_mount_point("/", TYX_SOURCE_DIR "/tests/syscmds/pages");
    suite_->Start();
    // The probe below makes up to 10 calls of 1 s and stops at the first answer, whatever it says.
    view_ = suite_->OpenPage(suite_->Url("/commands.html"));
    // The page's functions may be bound a moment after the load: the first
    // call that is answered tells they are.
    for (int i = 0; i < 10 && view_ && view_->ready == 1; ++i)
      if (!Call("GetNoRepeatFilename", Params({}), 1000).isNull()) break;
  }
  // The view is closed while the suite it was opened by still exists. dir_ points into the suite,
  // so it is cleared and not deleted.
  static void TearDownTestSuite() {
    bridgetest::CloseView(view_);
    delete suite_;
    suite_ = nullptr;
    dir_ = nullptr;
  }
  // A failed ASSERT here keeps the test body from running, so the tests can use view_ without
  // checking it.
  void SetUp() override {
    ASSERT_TRUE(view_ && view_->host && view_->ready == 1) << "the page did not load";
  }

  // Call: runs the command from the page script; its answer (null when none came).
  static Json::Value Call(const std::string& method, const Json::Value& params,
                          unsigned timeoutMs = 10000) {
    return CallText(method, Compact(params), timeoutMs);
  }
  // Takes the parameters as JSON text, so a test can send what Params does not build, such as an
  // escape written by hand. A timeout gives null, which is different from a command that answers
  // with code 1.
  static Json::Value CallText(const std::string& method, const std::string& paramsJson,
                              unsigned timeoutMs = 10000) {
    // A fresh id per call keeps a late answer to a call that timed out from being taken for this
    // one.
    const int id = ++lastId_;
    // The method name passes through Compact to become a quoted literal, and the JSON text stands
    // as a script expression, as in run(3, "PathExist", {"path":"a.json"});
    view_->host->SendScript(CString(win32::Utf8ToUtf16(
        "run(" + std::to_string(id) + ", " + Compact(Json::Value(method)) + ", " + paramsJson +
        ");")));
    Json::Value answer;
    bridgetest::Pump(
        [&] {
          for (const Json::Value& p : view_->pageLog)
            if (p["kind"].asString() == "answer" && p["id"].asInt() == id) {
              answer = p["data"];
              return true;
            }
          return false;
        },
        timeoutMs);
    return answer;
  }
  static std::string Path(const std::string& relative) { return suite_->Path(relative); }
  // The log grows through the suite, so tests search it for a URL and do not compare it whole.
  static std::string Opened() { return ReadFile(Path("opened.txt")); }

  static pagetest::PageSuite* suite_;
  static TempFolder* dir_;
  static int lastId_;
  static std::unique_ptr<TestView> view_;
};
pagetest::PageSuite* CommandsPageTest::suite_ = nullptr;
TempFolder* CommandsPageTest::dir_ = nullptr;
int CommandsPageTest::lastId_ = 0;
std::unique_ptr<TestView> CommandsPageTest::view_;

// Walks one file name through its states: free, taken, then replaced with needrename false. Later
// checks depend on the earlier files, so the order of the steps matters.
TEST_F(CommandsPageTest, SaveFileWritesTheFirstFreeVariantAndReplacesWhenAsked) {
  const std::string target = Path("written/deep/a.txt");
  Json::Value a = Call("SaveFile", Params({{"path", target}, {"content", Base64Text("hello")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["path"].asString(), target);
  EXPECT_EQ(ReadFile(target), "hello");
  EXPECT_FALSE(Exists(target + ".write_cache"));

  a = Call("SaveFile", Params({{"path", target}, {"content", Base64Text("second")}, {"openpath", true}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["path"].asString(), Path("written/deep/a (2).txt"));
  EXPECT_EQ(ReadFile(Path("written/deep/a (2).txt")), "second");
  EXPECT_EQ(ReadFile(target), "hello");
  // The bus call carries a file URL, in which the blank is %20 and the parentheses are %28 and
  // %29.
  EXPECT_NE(Opened().find("file://" + Path("written/deep/a%20%282%29.txt")), std::string::npos)
      << Opened();

  // Without renaming, a read-only file is replaced.
  chmod(target.c_str(), 0444);
  a = Call("SaveFile", Params({{"path", target}, {"content", Base64Text("third")}, {"needrename", false}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["path"].asString(), target);
  EXPECT_EQ(ReadFile(target), "third");

  // Quotes and blanks are part of the name, nothing more.
  const std::string odd = Path("written/it's a \"file\" $(x).txt");
  // A shell would substitute $(x) and strip the quotes, and the file would then have a different
  // name from the one read here.
  a = Call("SaveFile", Params({{"path", odd}, {"content", Base64Text("odd")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(ReadFile(odd), "odd");

  // Nothing to decode: nothing written and a failure; nothing at all to write: no failure.
  a = Call("SaveFile", Params({{"path", Path("written/bad.txt")}, {"content", "**not base64**"}}));
  EXPECT_EQ(a["code"].asInt(), 1) << a;
  // The asked path comes back although the save failed, whereas the path without a folder part
  // below gets an empty one. The code, not the path, tells success.
  EXPECT_EQ(a["path"].asString(), Path("written/bad.txt"));
  EXPECT_FALSE(Exists(Path("written/bad.txt")));
  a = Call("SaveFile", Params({{"path", Path("written/empty.txt")}, {"content", ""}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_FALSE(Exists(Path("written/empty.txt")));

  // A path without a folder part.
  a = Call("SaveFile", Params({{"path", "a.txt"}, {"content", Base64Text("x")}}));
  EXPECT_EQ(a["code"].asInt(), 1) << a;
  EXPECT_EQ(a["path"].asString(), "");
}

TEST_F(CommandsPageTest, SaveAsFileCopiesIntoDownloadsAndShowsTheCopy) {
  dir_->Write("source.mp4", "video bytes");
  Json::Value a = Call("SaveAsFile", Params({{"src", Path("source.mp4")}, {"dst", "clip.mp4"}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(ReadFile(Path("home/Downloads/clip.mp4")), "video bytes");
  a = Call("SaveAsFile", Params({{"src", Path("source.mp4")}, {"dst", "clip.mp4"}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(ReadFile(Path("home/Downloads/clip (2).mp4")), "video bytes");
  EXPECT_NE(Opened().find("file://" + Path("home/Downloads/clip%20%282%29.mp4")), std::string::npos)
      << Opened();
  a = Call("SaveAsFile", Params({{"src", Path("missing.mp4")}, {"dst", "m.mp4"}}));
  EXPECT_EQ(a["code"].asInt(), 1) << a;
  a = Call("SaveAsFile", Params({{"src", Path("source.mp4")}}));
  EXPECT_EQ(a["code"].asInt(), 1) << a;
}

TEST_F(CommandsPageTest, FilesAndFoldersAreDeletedAndTested) {
  dir_->Write("gone/one.txt", "1");
  dir_->Write("tree/a/b/c.txt", "c");
  dir_->Write("kept/inside.txt", "stays");
  ASSERT_EQ(symlink(Path("kept").c_str(), Path("link").c_str()), 0);

  Json::Value a = Call("DeleteLocalFile", Params({{"file", Path("gone/one.txt")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["path"].asString(), Path("gone/one.txt"));
  EXPECT_FALSE(Exists(Path("gone/one.txt")));
  // A file that is already gone is a failure here, whereas DeleteLocalPath below answers 0 for a
  // folder that is not there.
  a = Call("DeleteLocalFile", Params({{"file", Path("gone/one.txt")}}));
  EXPECT_EQ(a["code"].asInt(), 1) << a;
  a = Call("DeleteLocalFile", Params({{"file", Path("tree")}}));
  EXPECT_EQ(a["code"].asInt(), 1) << "a folder is no file: " << a;
  EXPECT_TRUE(Exists(Path("tree/a/b/c.txt")));

  a = Call("DeleteLocalPath", Params({{"path", Path("tree")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_FALSE(Exists(Path("tree")));
  a = Call("DeleteLocalPath", Params({{"path", Path("tree")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << "nothing there: " << a;
  a = Call("DeleteLocalPath", Params({{"path", ""}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  // A link to a folder goes, what it points to stays.
  a = Call("DeleteLocalPath", Params({{"path", Path("link")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_FALSE(Exists(Path("link")));
  EXPECT_EQ(ReadFile(Path("kept/inside.txt")), "stays");

  dir_->Write("projects/a.json", "{\"x\":1}");
  // The relative name is looked up under the projects folder set as DraftPath. The size is the 7
  // bytes of {"x":1}, given as text.
  a = Call("PathExist", Params({{"path", "a.json"}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["exist"].asInt(), 1) << a;
  EXPECT_EQ(a["filesize"].asString(), "7") << a;
  // Existing does not imply a size: an empty path answers exist 1 with no filesize member.
  a = Call("PathExist", Params({{"path", ""}}));
  EXPECT_EQ(a["exist"].asInt(), 1) << a;
  EXPECT_FALSE(a.isMember("filesize")) << a;
  a = Call("PathExist", Params({{"path", Path("nothing.json")}}));
  EXPECT_EQ(a["exist"].asInt(), 0) << a;

  a = Call("OpenPath", Params({{"path", Path("kept/inside.txt")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_NE(Opened().find("file://" + Path("kept/inside.txt")), std::string::npos) << Opened();
  a = Call("OpenPath", Params({{"path", Path("kept/none.txt")}}));
  EXPECT_EQ(a["code"].asInt(), 1) << a;

  a = Call("GetNoRepeatFilename", Params({{"path", Path("kept/inside.txt")}}));
  EXPECT_EQ(a["path"].asString(), Path("kept/inside (2).txt")) << a;
}

TEST_F(CommandsPageTest, SelectDirectoryAnswersThePickedFolder) {
  dir_->MakeFolder("picked");
  dir_->MakeFolder("projects");
  // One line per dialog: the first call picks the folder, the second meets the empty line and
  // counts as cancelled. The third call has no line, since its relative path is refused.
  dir_->Write("answers.txt", Path("picked") + "\n\n");
  Json::Value a = Call("SelectDirectory", Params({{"path", Path("projects")}}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["path"].asString(), Path("picked"));
  EXPECT_NE(ReadFile(Path("answers.txt.log")).find(Path("projects")), std::string::npos)
      << "the picker starts in the folder asked: " << ReadFile(Path("answers.txt.log"));
  a = Call("SelectDirectory", Params({}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  // Cancelling is code 0 with an empty path, and a refused path is code 1 with an empty path, so
  // the code tells them apart.
  EXPECT_EQ(a["path"].asString(), "") << "cancelled";
  a = Call("SelectDirectory", Params({{"path", "../projects"}}));
  EXPECT_EQ(a["code"].asInt(), 1) << a;
  EXPECT_EQ(a["path"].asString(), "");
}

TEST_F(CommandsPageTest, BaseConfigAnswersTheFoldersAndCreatesThem) {
  const Json::Value a = Call("GetBaseConfig", Params({}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(a["project"].asString(), Path("projects"));
  EXPECT_EQ(a["cache"].asString(), Path("cache\\"));
  EXPECT_EQ(a["export"].asString(), Path("exports\\")) << "the trailing backslash is added";
  EXPECT_EQ(a["supporthwaccel"].asInt(), 0);
  EXPECT_EQ(a["hwaccelexport"].asInt(), 1);
  EXPECT_TRUE(Exists(Path("exports")));
  // The setting ends in a backslash, but the folder on disk is plain "cache", so the ending must
  // not become part of the name.
  EXPECT_TRUE(Exists(Path("cache")));
}

TEST_F(CommandsPageTest, SystemFontsAreTheFamiliesFontconfigLists) {
  std::string listed;
  ASSERT_EQ(mediatest::Run("/usr/bin/fc-list", {":outline=true", "family"}, &listed), 0);
  // The set sorts and removes duplicates by UTF-16 unit, and the answer is compared as a sequence,
  // so its order is checked as well.
  std::set<std::u16string> expected;
  std::istringstream lines(listed);
  std::string line;
  while (std::getline(lines, line)) {
    std::string name;
    // Running i up to size() makes the line end act as a last comma. A line A\,B,C gives the names
    // "A,B" and "C".
    for (size_t i = 0; i <= line.size(); ++i) {
      if (i == line.size() || line[i] == ',') {
        if (!name.empty()) {
          std::u16string wide = win32::Utf8ToUtf16(name);
          // A face name holds 32 units with its terminator, hence 31. The cut comes before the @
          // is dropped: a 40-unit name with @ in front ends up with 30 units.
          if (wide.size() > 31) wide.resize(31);
          if (!wide.empty() && wide[0] == u'@') wide.erase(0, 1);
          expected.insert(wide);
        }
        name.clear();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        name += line[++i];
      } else {
        name += line[i];
      }
    }
  }
  const Json::Value a = Call("GetSystemFonts", Params({}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  ASSERT_TRUE(a["fontlist"].isArray()) << a;
  std::vector<std::u16string> got;
  for (const Json::Value& f : a["fontlist"]) got.push_back(win32::Utf8ToUtf16(f.asString()));
  EXPECT_EQ(std::vector<std::u16string>(expected.begin(), expected.end()), got)
      << "fc-list:\n" << listed << "\nanswer: " << a["fontlist"];
  EXPECT_FALSE(got.empty());
}

TEST_F(CommandsPageTest, ZipLogsAnswersThePathAndTellsWhenTheArchiveIsDone) {
  const std::string archive = Path("install/User Data/Logs/Selvane.zip");
  const Json::Value a = Call("ZipLogs", Params({}));
  EXPECT_EQ(a["code"].asInt(), 0) << a;
  EXPECT_EQ(win32::PosixPath(win32::Utf8ToUtf16(a["path"].asString())), archive);
  // Stays null until the event is in the log. The log keeps older entries, so an event that came
  // before the wait began is found too.
  Json::Value event;
  ASSERT_TRUE(bridgetest::Pump(
      [&] {
        for (const Json::Value& p : view_->pageLog)
          if (p["kind"].asString() == "event:zipLogsFinish") event = p["data"];
        return !event.isNull();
      },
      10000));
  EXPECT_EQ(event["path"].asString(), a["path"].asString());
  std::string listing;
  ASSERT_EQ(mediatest::Run("/usr/bin/unzip", {"-Z1", archive}, &listing), 0) << listing;
  // A multiset, because the name Lumetra.log has to occur twice and a set would hide a missing
  // one.
  std::multiset<std::string> entries;
  std::istringstream names(listing);
  for (std::string name; std::getline(names, name);) entries.insert(name);
  // Stored by file name only; the sub-folder itself is an empty entry.
  EXPECT_EQ(entries, (std::multiset<std::string>{"Lumetra.log", "Lumetra.log", "old"})) << listing;
}

// Calls a page may make that must fail without touching anything outside
// the folders they name.
TEST_F(CommandsPageTest, HostileCallsFailAndTouchNothingElse) {
  dir_->Write("outside/keep.txt", "keep");
  dir_->Write("inner/file.txt", "inner");
  // With the folder in place, a SaveAsFile case cannot fail merely because Downloads is missing.
  dir_->MakeFolder("home/Downloads");
  const std::string src = Path("inner/file.txt");
  // Resolves to a file that exists, so the calls that use it cannot fail for want of a file; the
  // ".." has to be what is refused.
  const std::string escape = Path("inner/../outside/keep.txt");
  const std::string huge(100000, 'a');
  // Parameters are kept as text so that wrong types and hand-written escapes fit in the same table
  // as built ones.
  const struct {
    const char* method;
    std::string params;
    int code;
  } cases[] = {
      {"SaveAsFile", Compact(Params({{"src", src}, {"dst", "../../outside/keep.txt"}})), 1},
      {"SaveAsFile", Compact(Params({{"src", src}, {"dst", ".."}})), 1},
      {"SaveAsFile", Compact(Params({{"src", src}, {"dst", "-rf"}})), 1},
      {"SaveAsFile", Compact(Params({{"src", src}, {"dst", "a/b.txt"}})), 1},
      {"SaveAsFile", Compact(Params({{"src", src}, {"dst", huge}})), 1},
      {"SaveAsFile", Compact(Params({{"src", "inner/file.txt"}, {"dst", "rel.txt"}})), 1},
      {"SaveAsFile", Compact(Params({{"src", escape}, {"dst", "esc.txt"}})), 1},
      {"SaveAsFile", "{\"src\":[1,2],\"dst\":{\"a\":1}}", 1},
      {"SaveAsFile", "{\"src\":\"" + src + "\\u0000/../../outside/keep.txt\",\"dst\":\"n.txt\"}", 1},
      {"SaveFile", Compact(Params({{"path", escape}, {"content", Base64Text("evil")}, {"needrename", false}})), 1},
      {"SaveFile", Compact(Params({{"path", "-rf"}, {"content", Base64Text("evil")}})), 1},
      {"SaveFile", Compact(Params({{"path", "../outside/keep.txt"}, {"content", Base64Text("evil")}})), 1},
      {"SaveFile", Compact(Params({{"path", Path(huge)}, {"content", Base64Text("evil")}})), 1},
      {"SaveFile", "{\"path\":{\"x\":1},\"content\":\"ZXZpbA==\"}", 1},
      {"SaveFile", "{\"path\":\"" + Path("typed.txt") + "\",\"content\":[\"ZXZpbA==\"]}", 1},
      {"SaveFile", "{\"path\":\"" + Path("outside") + "/\",\"content\":\"ZXZpbA==\"}", 1},
      {"DeleteLocalFile", Compact(Params({{"file", escape}})), 1},
      {"DeleteLocalFile", Compact(Params({{"file", "outside/keep.txt"}})), 1},
      {"DeleteLocalFile", Compact(Params({{"file", Path("outside")}})), 1},
      {"DeleteLocalFile", "{\"file\":12}", 1},
      {"DeleteLocalPath", Compact(Params({{"path", Path("inner/../outside")}})), 1},
      {"DeleteLocalPath", Compact(Params({{"path", "outside"}})), 1},
      {"DeleteLocalPath", Compact(Params({{"path", Path(huge)}})), 1},
      {"PathExist", Compact(Params({{"path", "../outside/keep.txt"}})), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.substr(0, 200));
    const Json::Value a = CallText(c.method, c.params);
    // A null value reads as code 0, so a missing answer is caught first, with its own message.
    ASSERT_FALSE(a.isNull()) << "no answer";
    EXPECT_EQ(a["code"].asInt(), c.code) << a;
    EXPECT_EQ(ReadFile(Path("outside/keep.txt")), "keep");
    EXPECT_EQ(ReadFile(src), "inner");
  }
  // Nothing landed in Downloads, nor beside the folders named.
  std::string listing;
  mediatest::Run("/bin/ls", {"-A", Path("home/Downloads")}, &listing);
  EXPECT_EQ(listing.find("esc"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("rel"), std::string::npos) << listing;
  EXPECT_FALSE(Exists(Path("typed.txt")));
  // The free variant SaveFile would pick beside an existing keep.txt; the content checks above
  // would not see it.
  EXPECT_FALSE(Exists(Path("outside/keep (2).txt")));
}

}  // namespace
