/*
 * Runs the built program in processes of its own and checks how it starts, hands over to a running
 * instance and shuts down. Some tests start the real program against a first instance or a fake
 * one; others start a variant that prints each start-up part as it runs, which RunSeamed()
 * collects. The tests share one isolated folder and registry, filled once before the first test,
 * and the child processes work on the same registry and environment. The folder is removed when
 * the test process ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_folder.h"
#include "win32.h"

namespace {

// Before the layer reads them: a session, registry and folders of this process's own.
const std::string g_dir = lumtest::Isolate("lumrun");

const std::string kBin = TYX_BIN_DIR;

// Lies under the InstPath value that SetUpTestSuite writes; the two must change together.
std::string LogPath() { return g_dir + "/inst/User Data/Logs/Lumetra.log"; }

// ASSERT_EQ leaves only this helper on failure; the calling set-up carries on with the failure
// recorded.
void SetValue(HKEY root, const char16_t* path, const char16_t* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string w = win32::Utf8ToUtf16(value);
  // The size is in bytes and includes the terminating NUL.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                 static_cast<DWORD>((w.size() + 1) * 2));
  RegCloseKey(key);
}

// Returns false for an empty source too, since inserting an empty stream buffer sets the output's
// fail bit.
bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  // Closing before the check flushes the last bytes, so a failed final write also shows in
  // out.good().
  out.close();
  // Copying the contents does not carry over the mode, and the copied program has to be
  // executable.
  return in.good() && out.good() && chmod(to.c_str(), 0755) == 0;
}

class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mkdir((g_dir + "/inst").c_str(), 0700);
    SetValue(HKEY_CURRENT_USER, u"Software\\Lumetra", u"InstPath", g_dir + "/inst");
    // The suite folder holds a utility library whose service records its calls.
    mkdir((g_dir + "/suite").c_str(), 0700);
    // The copy gets the name under which the program looks for the utility library, so the
    // recording test build is loaded in its place.
    ASSERT_TRUE(CopyFile(kBin + "/liblum_support_good.so", g_dir + "/suite/libKeldor64.so"));
    SetValue(HKEY_LOCAL_MACHINE,
             u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vornak.exe", u"Path",
             g_dir + "/suite");
    // Child processes inherit this variable, and the library's service appends its calls to the
    // file it names.
    setenv("SUPPORT_TEST_LOG", (g_dir + "/service.log").c_str(), 1);
    // The main window's pages come from this machine.
    SetValue(HKEY_CURRENT_USER, u"Software\\Lumetra", u"PageUrl",
             "file://" + std::string(TYX_SOURCE_DIR) + "/examples/desktop/");
    // And its update check asks this machine (nothing listens there).
    SetValue(HKEY_CURRENT_USER, u"Software\\Lumetra", u"UpdateServer", "http://127.0.0.1:9");
  }

  // Polls every 10 ms and returns null when the window has not appeared in time, so callers must
  // check the result.
  static HWND WaitForMainWindow(int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (HWND w = FindWindowW(u"HalvoSelvaneMainWnd", nullptr)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }

  // The lines of the log that hold the text, waiting up to timeoutMs for one.
  static std::vector<std::string> LogLinesWith(const std::string& text, int timeoutMs = 3000) {
    std::vector<std::string> lines;
    // The condition uses <=, so a timeout of 0 still reads the log once. Checks that a line is
    // absent use this to avoid waiting.
    for (int waited = 0; lines.empty() && waited <= timeoutMs; waited += 20) {
      std::istringstream in(lumtest::ReadFile(LogPath()));
      for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
      if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
  }

  // Runs a second start to its end; its exit code and how long it took.
  static int SecondStart(const std::vector<std::string>& args, long long* ms = nullptr,
                         const std::string& program = kBin + "/Lumetra") {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    // Stays -1 if the run reports no exit code, which cannot be mistaken for the expected 0.
    int code = -1;
    lumtest::RunProgram(argv, &code);
    if (ms)
      *ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start)
                .count();
    return code;
  }
};

TEST_F(StartupTest, SecondStartIsAnsweredByTheFirstAndEnds) {
  lumtest::Child first;
  ASSERT_TRUE(lumtest::Start(first, {kBin + "/Lumetra"}));
  HWND window = WaitForMainWindow();
  ASSERT_NE(window, nullptr);
  long long ms = 0;
  EXPECT_EQ(SecondStart({"/debug", "a b", "ümlaut"}, &ms), 0);
  // The bound is below the three seconds after which an unresponsive first instance is given up,
  // so a pass means the second start was not left waiting.
  EXPECT_LT(ms, 2500);
  // Answered at once (the restore and fronting are tests of the main window).
  EXPECT_EQ(first.Wait(0), -2);  // the first goes on
  // Level-1 traces of the start-up are not written.
  EXPECT_TRUE(LogLinesWith("AppRun", 0).empty());
  EXPECT_TRUE(LogLinesWith("Init Pelm Ok", 0).empty());
}

TEST_F(StartupTest, HandOffIsTheWholeCommandLineWithItsNul) {
  lumtest::Child fake;
  ASSERT_TRUE(lumtest::Start(fake, {kBin + "/lumetra_fake_instance", "window"}));
  ASSERT_EQ(fake.ReadLine(), "ready");
  EXPECT_EQ(SecondStart({"x=Y", "\"quoted arg\"", "-enablef12"}), 0);
  // An argument that contains quotes and a space is quoted again with its inner quotes escaped;
  // the plain arguments stay bare.
  const std::string text = kBin + "/Lumetra x=Y \"\\\"quoted arg\\\"\" -enablef12";
  const std::u16string units = win32::Utf8ToUtf16(text);
  // The byte count is two per UTF-16 unit plus two for the NUL. It is taken from the converted
  // text because the UTF-8 length could differ.
  EXPECT_EQ(fake.ReadLine(),
            "copydata 2024 " + std::to_string(2 * units.size() + 2) + " " + text);
}

TEST_F(StartupTest, ASecondStartWhileTheFirstIsStartingHandsNothingOver) {
  lumtest::Child fake;
  ASSERT_TRUE(lumtest::Start(fake, {kBin + "/lumetra_fake_instance", "mutex"}));
  ASSERT_EQ(fake.ReadLine(), "ready");
  long long ms = 0;
  EXPECT_EQ(SecondStart({"/debug"}, &ms), 0);
  EXPECT_LT(ms, 2500);
}

TEST_F(StartupTest, AFirstInstanceThatDoesNotAnswerIsGivenUpAfterThreeSeconds) {
  lumtest::Child fake;
  ASSERT_TRUE(lumtest::Start(fake, {kBin + "/lumetra_fake_instance", "hung"}));
  ASSERT_EQ(fake.ReadLine(), "ready");
  long long ms = 0;
  EXPECT_EQ(SecondStart({"/debug"}, &ms), 0);
  // The lower bound allows 100 ms of timer slack below three seconds; the upper one leaves room
  // for slow process starts.
  EXPECT_GE(ms, 2900);
  EXPECT_LT(ms, 6000);
}

TEST_F(StartupTest, WithoutTheNetworkLibraryEveryStartEndsSilently) {
  lumtest::Child fake;
  ASSERT_TRUE(lumtest::Start(fake, {kBin + "/lumetra_fake_instance", "window"}));
  ASSERT_EQ(fake.ReadLine(), "ready");
  mkdir((g_dir + "/bare").c_str(), 0700);
  // Only the program itself is copied, so the libraries it normally finds beside it are absent.
  ASSERT_TRUE(CopyFile(kBin + "/Lumetra", g_dir + "/bare/Lumetra"));
  EXPECT_EQ(SecondStart({"/debug"}, nullptr, g_dir + "/bare/Lumetra"), 0);
  // Exit code 0 would look the same after a successful hand-over, so the fake's silence is what
  // tells the two apart.
  EXPECT_EQ(fake.ReadLine(500), "");  // nothing handed over
}

// Keeps no lines and code -1 when the program could not be started.
struct SeamedRun {
  std::vector<std::string> lines;
  int code = -1;
};

// Runs the start-up with recording parts; quits it once it is ready.
SeamedRun RunSeamed(const std::vector<std::string>& args, const char* fail = nullptr) {
  // The child inherits this variable. It is set or cleared before the start and cleared again at
  // the end, so a failure chosen for one run does not carry over to the next.
  if (fail)
    setenv("LUMETRA_TEST_FAIL", fail, 1);
  else
    unsetenv("LUMETRA_TEST_FAIL");
  std::vector<std::string> argv{kBin + "/lumetra_seamed"};
  argv.insert(argv.end(), args.begin(), args.end());
  lumtest::Child child;
  SeamedRun run;
  if (!lumtest::Start(child, argv)) return run;
  // An empty line ends the loop, so the child's exit code is collected only after its output has
  // stopped.
  for (std::string line; !(line = child.ReadLine()).empty();) {
    if (line == "ready") {
      HWND w = FindWindowW(u"HalvoSelvaneMainWnd", nullptr);
      // Registering the same text yields the same message number in both processes, which is how
      // the test can address the child. Posting returns at once, so the loop goes on reading the
      // shutdown lines.
      PostMessageW(w, RegisterWindowMessageW(u"LumetraTestQuit"), 0, 0);
      continue;
    }
    // Other output is dropped, so the comparisons see only the recorded steps and their results.
    if (line.compare(0, 5, "part ") == 0 || line.compare(0, 5, "exit ") == 0 ||
        line.compare(0, 6, "flags ") == 0 || line.compare(0, 6, "style ") == 0 ||
        line.compare(0, 8, "centred=") == 0)
      run.lines.push_back(line);
  }
  run.code = child.Wait();
  unsetenv("LUMETRA_TEST_FAIL");
  return run;
}

TEST_F(StartupTest, StartAndShutdownRunInOrder) {
  // The service appends to its log and other tests start the program too, so old entries would
  // spoil the comparison at the end.
  std::remove((g_dir + "/service.log").c_str());
  SeamedRun run = RunSeamed({});
  // Parts close in a fixed order: the channel and browser processes go first, then the background
  // work, and the main window last.
  const std::vector<std::string> expected = {
      "part LowrunExe",        "part InitPelmUI",       "part RecordAppStart",
      "part CreateBrowserProcessWindow",                "part CreateMainWindow",
      "flags debug=0 f12=0",   "part ShowMainWindow",   "style thickframe=1",
      "part quit",             "centred=1",             "part CloseIpcChannel",  "part EndBrowserProcesses",
      "part DestroyBrowserProcessWindow",               "part StopMediaTasks",
      "part StopDownloader",   "part StopExports",      "part DestroyMainWindow",
      "exit 0"};
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(run.code, 0);
  // The utility library's service runs from the start to the end.
  EXPECT_EQ(lumtest::ReadFile(g_dir + "/service.log"), "created\nstart\nstop\nreleased\n");
}

TEST_F(StartupTest, EarlyEnds) {
  // Each case names the part that fails and the lines expected up to there. None of them contains
  // a shutdown part, and only the "lowrun" failure gives a nonzero exit code.
  const struct {
    const char* fail;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"lowrun", {"part LowrunExe", "exit 1"}, 1},
      {"pelm", {"part LowrunExe", "part InitPelmUI", "exit 0"}, 0},
      {"mainwnd",
       {"part LowrunExe", "part InitPelmUI", "part RecordAppStart",
        "part CreateBrowserProcessWindow", "part CreateMainWindow", "flags debug=0 f12=0",
        "exit 0"},
       0},
  };
  for (const auto& c : cases) {
    SeamedRun run = RunSeamed({}, c.fail);
    EXPECT_EQ(run.lines, c.lines) << c.fail;
    EXPECT_EQ(run.code, c.code) << c.fail;
  }
}

// A switch counts only as a whole argument, with '/' or '-' in front and in lower case; its
// position does not matter, and giving it twice changes nothing.
TEST_F(StartupTest, SwitchesAreBareTokensInLowerCase) {
  const struct {
    std::vector<std::string> args;
    const char* flags;
  } cases[] = {
      {{"/debug"}, "flags debug=1 f12=0"},
      {{"x", "-debug", "y"}, "flags debug=1 f12=0"},
      {{"/DEBUG"}, "flags debug=0 f12=0"},
      {{"/debug=1"}, "flags debug=0 f12=0"},
      {{"/enablef12", "-enablef12"}, "flags debug=0 f12=1"},
      {{"-enablef12", "/debug"}, "flags debug=1 f12=1"},
  };
  for (const auto& c : cases) {
    SeamedRun run = RunSeamed(c.args);
    // Guards the index below: five "part" lines come before the flags, which puts them at index 5.
    ASSERT_GE(run.lines.size(), 6u);
    EXPECT_EQ(run.lines[5], c.flags) << c.args[0];
  }
}

// Defined after g_dir and therefore destroyed before it, so the path is still valid when the
// destructor uses it.
struct RemoveAtExit {
  ~RemoveAtExit() { lumtest::RemoveTree(g_dir); }
} g_removeAtExit;

}  // namespace
