// InitPelmUI in a program folder of its own: what the themes folder and the
// library there must hold for the start-up to succeed, and that the
// program's folder is current afterwards whatever happened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kBin = TYX_BIN_DIR;

// Makes a new empty folder under TMPDIR, or under /tmp when that is unset or empty. mkdtemp writes
// the real name over the six X characters inside t, so t holds the path afterwards; an empty
// string means it failed.
std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelm-init-XXXXXX";
  return mkdtemp(&t[0]) ? t : std::string();
}

// The mode is set by hand because a stream creates its file without execute permission, and
// RunProbe has to execv the copied probe.
void Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  chmod(to.c_str(), 0755);
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// RunProbe: the probe's output, run from another current directory.
std::string RunProbe(const std::string& dir, const std::vector<std::string>& args) {
  std::string cmd = dir + "/pelm_init_probe";
  // Made before the fork: the child may not allocate.
  std::vector<std::string> copy(args);
  // The pointers lead into cmd and copy, so both must stay alive and unchanged until execv.
  std::vector<char*> argv{&cmd[0]};
  for (std::string& a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    // Moves to the root first, so a probe that reports its own folder as current must have gone
    // there itself.
    if (chdir("/") != 0) _exit(126);
    execv(cmd.c_str(), argv.data());
    _exit(127);
  }
  // Closed before reading: the loop ends at end of file, which comes only once no process holds
  // the write end. Left open here, the parent would wait for itself.
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// What a folder holds and what the probe must then print. The @ in expected stands for the
// folder's path, known only at run time.
struct Case {
  const char* name;
  bool library, package, theme;
  const char* packageText;  // null: the real one
  const char* layout;       // a layout to load after, or null
  const char* expected;
};

TEST(PelmInit, WhatTheStartUpNeeds) {
  const std::vector<Case> cases = {
      {"everything", true, true, true, nullptr, "MsgBoxDlg.xml", "before 40\ninit 1 cwd @\nscale 40\nlayout 1 400x200\n"},
      {"no theme file goes on", true, true, false, nullptr, "MsgBoxDlg.xml", "before 40\ninit 1 cwd @\nscale 40\nlayout 1 400x200\n"},
      {"no package fails", true, false, true, nullptr, nullptr, "before 40\ninit 0 cwd @\nscale 40\n"},
      {"a malformed package fails", true, true, true, "<package><panel name=\"x\" fill=\"red\"/></package>",
       nullptr, "before 40\ninit 0 cwd @\nscale 40\n"},
      {"a package that is not XML fails", true, true, true, "<package>", nullptr, "before 40\ninit 0 cwd @\nscale 40\n"},
      {"no library fails", false, true, true, nullptr, "MsgBoxDlg.xml", "before 40\ninit 0 cwd @\nscale 40\nlayout 0 200x100\n"},
      {"a missing layout does not load", true, true, true, nullptr, "NoSuchWnd.xml", "before 40\ninit 1 cwd @\nscale 40\nlayout 0 200x100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Folder();
    ASSERT_FALSE(dir.empty());
    mkdir((dir + "/themes").c_str(), 0755);
    Copy(kBin + "/pelm_init_probe", dir + "/pelm_init_probe");
    if (c.library) Copy(kBin + "/libpelm64.so", dir + "/libpelm64.so");
    Copy(kBin + "/themes/MsgBoxDlg.xml", dir + "/themes/MsgBoxDlg.xml");
    if (c.package) {
      if (c.packageText)
        Write(dir + "/themes/theme_Selvane.ui", c.packageText);
      else
        Copy(kBin + "/themes/theme_Selvane.ui", dir + "/themes/theme_Selvane.ui");
    }
    if (c.theme) Copy(kBin + "/themes/theme_Selvane.xml", dir + "/themes/theme_Selvane.xml");
    std::vector<std::string> args;
    // Without an argument the probe stops after its scale line, so rows with no layout expect no
    // layout line.
    if (c.layout) args.push_back(c.layout);
    std::string expected = c.expected;
    expected.replace(expected.find('@'), 1, dir);
    EXPECT_EQ(RunProbe(dir, args), expected);
    // rmdir takes only empty folders, so the files go first, then themes, then the folder around
    // it. Removing a name the row never copied just fails.
    for (const char* f : {"/themes/MsgBoxDlg.xml", "/themes/theme_Selvane.ui", "/themes/theme_Selvane.xml",
                          "/libpelm64.so", "/pelm_init_probe"})
      std::remove((dir + f).c_str());
    rmdir((dir + "/themes").c_str());
    rmdir(dir.c_str());
  }
}

}  // namespace
