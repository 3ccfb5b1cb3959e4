// The unelevated relaunch, run for real: a probe that starts as the shell
// does is run as root with and without a desktop user named; it (or the
// copy it starts) says on standard output what it runs as.
#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_folder.h"
#include "win32.h"

extern char** environ;

namespace {

struct ProbeRun {
  int exitCode = -1;
  std::string output;  // of the probe and of any copy, until both ended
};

// Runs the probe under the reporter's name with the arguments and extra variables.
ProbeRun RunProbe(const std::vector<std::string>& args, const std::vector<std::string>& vars) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("SUDO_", 0) == 0 || entry.rfind("PKEXEC_", 0) == 0) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), vars.begin(), vars.end());
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> all{TYX_BIN_DIR "/relaunch_reporter"};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int out[2];
  ProbeRun run;
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const std::string probe = TYX_BIN_DIR "/relaunch_probe";
  const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A copy holds the pipe's other end until it ends.
    pollfd p{out[0], POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, 5000) > 0) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.output.append(buffer, static_cast<size_t>(n));
    }
  }
  close(out[0]);
  return run;
}

class LowrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the relaunch needs a test run as root";
    const passwd* pw = getpwnam("nobody");
    ASSERT_TRUE(pw) << "no user nobody";
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    home_ = pw->pw_dir;
  }
  std::vector<std::string> Vars(std::vector<std::string> more) const {
    more.push_back("WIN32_SESSION_DIR=" + dir_.Path() + "/session");
    more.push_back("WIN32_REGISTRY_DIR=" + dir_.Path() + "/registry");
    return more;
  }
  std::string Ids(unsigned uid, unsigned gid) const {
    return std::to_string(uid) + " " + std::to_string(uid) + " " + std::to_string(gid) + " " +
           std::to_string(gid) + " ";
  }

  TempFolder dir_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string home_;
};

TEST_F(LowrunTest, ASudoStartRunsItsCopyAsTheDesktopUserAndEnds) {
  const ProbeRun run = RunProbe({"--project", "a b.json"},
                           Vars({"SUDO_UID=" + std::to_string(uid_),
                                 "SUDO_GID=" + std::to_string(gid_), "SUDO_USER=nobody"}));
  EXPECT_EQ(run.exitCode, 1);
  const std::string& line = run.output;
  EXPECT_EQ(line.rfind(Ids(uid_, gid_), 0), 0u) << line;
  EXPECT_NE(line.find(" groups=" + std::to_string(gid_) + " "), std::string::npos) << line;
  EXPECT_NE(line.find(" fds= "), std::string::npos) << "descriptors reached the copy: " << line;
  EXPECT_NE(line.find(" home=" + home_ + " user=nobody "), std::string::npos) << line;
  // The executable path and every argument kept, the marker added.
  EXPECT_NE(line.find(" args=--project|a b.json|/lowrun\n"), std::string::npos) << line;
  // One line: the copy's only.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

TEST_F(LowrunTest, APkexecStartTakesTheUsersOwnGroup) {
  const ProbeRun run = RunProbe({}, Vars({"PKEXEC_UID=" + std::to_string(uid_)}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output.rfind(Ids(uid_, gid_), 0), 0u) << run.output;
  EXPECT_NE(run.output.find(" args=/lowrun\n"), std::string::npos) << run.output;
}

// Starts that go on elevated, without any copy.
TEST_F(LowrunTest, StartsThatGoOnWithoutARelaunch) {
  const std::string uid = "SUDO_UID=" + std::to_string(uid_);
  const std::string gid = "SUDO_GID=" + std::to_string(gid_);
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::vector<std::string> vars;
  } cases[] = {
      {"no desktop user named", {"x"}, {}},
      {"already marked", {"/lowrun"}, {uid, gid}},
      {"marked inside a longer word", {"--dir=/tmp/lowrunner"}, {uid}},
      {"root named as the user", {"x"}, {"SUDO_UID=0", "SUDO_GID=0"}},
      {"root's group named", {"x"}, {uid, "SUDO_GID=0"}},
      {"an id that is no number", {"x"}, {"SUDO_UID=" + std::to_string(uid_) + ";0", gid}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const ProbeRun run = RunProbe(c.args, Vars(c.vars));
    EXPECT_EQ(run.exitCode, 0);
    // Only this process reported, as root: no copy started.
    EXPECT_EQ(run.output.rfind("0 0 0 0 ", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  }
}

// With the prompts switched off by policy and no desktop user, the start
// takes the plain way: an elevated copy marked "/lowrun", and this one ends.
TEST_F(LowrunTest, PromptsSwitchedOffByPolicyMakeAPlainCopy) {
  setenv("WIN32_REGISTRY_DIR", (dir_.Path() + "/registry").c_str(), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD off = 0;
  for (const char16_t* name : {u"ConsentPromptBehaviorAdmin", u"PromptOnSecureDesktop"})
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off),
              ERROR_SUCCESS);
  RegCloseKey(key);
  unsetenv("WIN32_REGISTRY_DIR");
  const ProbeRun run = RunProbe({"x"}, Vars({}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output.rfind("0 0 0 0 ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find(" args=x|/lowrun\n"), std::string::npos) << run.output;
}

}  // namespace
