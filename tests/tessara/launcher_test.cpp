// The launcher run as a program in a folder laid out like an installation,
// with stand-ins for the runtime, the host library and the crash reporter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tessara_fixture.h"
#include "win32.h"

using namespace tessaratest;

namespace {

const std::string kBin = TYX_BIN_DIR;

// The flags are combined with a bitwise or. kNoHost and kHostNoRun only alter the folders chosen
// by kSuffixed or kPlain and do nothing alone.
enum Layout : unsigned {
  kSuffixed = 1,    // chrome_109/libcef.so and libQuillet_109.so
  kPlain = 2,       // chrome/libcef.so and libQuillet.so
  kReporter = 4,    // libRuvex64.so
  kNoHost = 8,      // the runtime folders without a host library
  kHostNoRun = 16,  // a host library without RunProcess
};

// Reads the bytes as UTF-16, low byte first; an odd last byte is dropped. The casts to unsigned
// char matter: a byte such as 0xE5 would otherwise be negative and fill the upper half of the unit
// with ones.
std::string Utf16File(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return win32::Utf16ToUtf8(text);
}

// The file the layer's name rule makes of a Windows library name.
std::string LibraryFile(const char16_t* name) { return win32::Utf16ToUtf8(win32::MapLibraryName(name)); }

// A temporary folder holding a copy of the launcher with the chosen libraries beside it. The
// folder is deleted together with this object, so output and log must be read while it is alive.
struct Installation {
  TempDir dir;
  explicit Installation(unsigned layout) {
    CopyFile(kBin + "/Tessara", dir.path + "/Tessara", true);
    WriteFile(dir.path + "/xLogConfig.ini", "[Tessara]\r\nlog=2\r\n");
    const std::string runtime = kBin + "/liblauncher_stub_runtime.so";
    const std::string host = kBin + "/liblauncher_stub_host.so";
    // The same suffix names both the runtime folder and the host library, so "_109" gives
    // chrome_109 with the host library for Quillet_109, and the empty suffix gives the plain pair.
    for (const auto& kind : {std::make_pair(kSuffixed, std::string("_109")),
                             std::make_pair(kPlain, std::string())}) {
      if (!(layout & kind.first)) continue;
      mkdir((dir.path + "/chrome" + kind.second).c_str(), 0755);
      const std::u16string hostName = u"Quillet" + win32::Utf8ToUtf16(kind.second) + u".dll";
      CopyFile(runtime, dir.path + "/chrome" + kind.second + "/" + LibraryFile(u"libcef.dll"),
               false);
      if (!(layout & kNoHost))
        CopyFile(layout & kHostNoRun ? runtime : host,
                 dir.path + "/" + LibraryFile(hostName.c_str()), false);
    }
    if (layout & kReporter)
      CopyFile(kBin + "/liblauncher_stub_reporter.so", dir.path + "/" + LibraryFile(u"Ruvex64.dll"), false);
  }
  // The output, configuration, session and registry paths all point into this folder, so runs do
  // not see each other's state or the user's own.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{dir.path + "/Tessara"};
    argv.insert(argv.end(), args.begin(), args.end());
    return tessaratest::Run(argv, {{"TESSARA_TEST_OUT", dir.path + "/out.txt"},
                                   {"XDG_CONFIG_HOME", dir.path + "/config"},
                                   {"WIN32_SESSION_DIR", dir.path + "/session"},
                                   {"WIN32_REGISTRY_DIR", dir.path + "/registry"}});
  }
  std::vector<std::string> Out() { return Lines(ReadFile(dir.path + "/out.txt")); }
  std::vector<std::string> Log() {
    return Lines(Utf16File(ReadFile(dir.path + "/config/Tessara/Logs/Tessara.log")));
  }
};

struct VersionRow {
  std::vector<std::string> args;
  unsigned layout;
  std::string folder;  // the runtime folder the host ran in
};

class LauncherVersion : public ::testing::TestWithParam<VersionRow> {};

// The host must get the switches joined by single blanks, without the program path, and must run
// with the runtime folder as its working directory.
TEST_P(LauncherVersion, LoadsTheRuntimeAndHostOfTheSwitch) {
  const VersionRow& row = GetParam();
  Installation inst(row.layout);
  EXPECT_EQ(inst.Run(row.args), 0);
  std::string text;
  for (size_t i = 0; i < row.args.size(); ++i) text += (i ? " " : "") + row.args[i];
  const auto out = inst.Out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "run|" + text + "|5|" + inst.dir.path + "/" + row.folder);
}

// A missing, empty or bare switch leads to the plain folder; only a value picks a suffixed one.
// The key is matched in any case, and of two values the first wins: 7 would need a chrome_7
// folder, which no row creates.
INSTANTIATE_TEST_SUITE_P(
    Switches, LauncherVersion,
    ::testing::Values(VersionRow{{"-ptype:12", "-cp:3", "--vx-kv=109"}, kSuffixed | kPlain,
                                 "chrome_109"},
                      VersionRow{{"-ptype:12"}, kSuffixed | kPlain, "chrome"},
                      VersionRow{{"--vx-kv="}, kSuffixed | kPlain, "chrome"},
                      VersionRow{{"--vx-kv"}, kSuffixed | kPlain, "chrome"},
                      VersionRow{{"--VX-KV=109"}, kSuffixed | kPlain, "chrome_109"},
                      VersionRow{{"--vx-kv=109", "--vx-kv=7"}, kSuffixed | kPlain,
                                 "chrome_109"}));

// The order of the lines is the point here: the reporter is started before the host runs and told
// of the exit after RunProcess has returned.
TEST(Launcher, CrashReporterIsStartedAndToldOfTheExit) {
  Installation inst(kSuffixed | kReporter);
  EXPECT_EQ(inst.Run({"--vx-kv=109"}), 0);
  const std::vector<std::string> expected{"reporter|Initialize",
                                          "run|--vx-kv=109|5|" + inst.dir.path + "/chrome_109",
                                          "reporter|OnExiting"};
  EXPECT_EQ(inst.Out(), expected);
  const auto log = inst.Log();
  ASSERT_EQ(log.size(), 2u);
  // The log ends its lines with CR LF and the splitting removes only the LF, so the CR is still
  // part of each line.
  EXPECT_NE(log[0].find(" [] wWinMain 启动浏览器进程:--vx-kv=109\r"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find(" [] wWinMain 捕获退出时崩溃\r"), std::string::npos) << log[1];
}

// Only the plain folder exists while 109 is asked for, and the launcher does not fall back to it.
// The run ends with status 0, so the missing exit call and second log line are the only signs.
TEST(Launcher, MissingRuntimeEndsAfterTheFirstLogLine) {
  Installation inst(kPlain | kReporter);
  EXPECT_EQ(inst.Run({"--vx-kv=109"}), 0);
  EXPECT_EQ(inst.Out(), std::vector<std::string>{"reporter|Initialize"});
  EXPECT_EQ(inst.Log().size(), 1u);
}

// The runtime is there but the host is not. Unlike a missing runtime, this still reaches the exit
// hook and the second log line.
TEST(Launcher, MissingHostStillRunsTheExitHook) {
  Installation inst(kSuffixed | kReporter | kNoHost);
  EXPECT_EQ(inst.Run({"--vx-kv=109"}), 0);
  const std::vector<std::string> expected{"reporter|Initialize", "reporter|OnExiting"};
  EXPECT_EQ(inst.Out(), expected);
  EXPECT_EQ(inst.Log().size(), 2u);
}

// Here the host loads but lacks the function, and the launcher leaves before the exit hook. A
// missing host and an unusable one thus end differently.
TEST(Launcher, HostWithoutRunProcessEndsWithoutTheExitHook) {
  Installation inst(kSuffixed | kReporter | kHostNoRun);
  EXPECT_EQ(inst.Run({"--vx-kv=109"}), 0);
  EXPECT_EQ(inst.Out(), std::vector<std::string>{"reporter|Initialize"});
  EXPECT_EQ(inst.Log().size(), 1u);
}

}  // namespace
