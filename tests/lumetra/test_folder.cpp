#include "test_folder.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumtest {
namespace {
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

std::string MakeTempFolder(const char* stem) {
  // The folder the tests started with: Isolate points TMPDIR elsewhere.
  static const std::string base = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp == '/' ? tmp : "/tmp");
  }();
  std::string t = base + "/" + stem + "-XXXXXX";
  if (!mkdtemp(&t[0])) {
    std::perror("mkdtemp");
    std::abort();
  }
  return t;
}

void RemoveTree(const std::string& folder) {
  if (!folder.empty() && folder != "/") nftw(folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace lumtest

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumtest {

std::string RunProgram(const std::vector<std::string>& args, int* exitCode) {
  int fds[2];
  if (pipe(fds) != 0) return std::string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  if (exitCode) *exitCode = rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string Isolate(const char* stem) {
  const std::string dir = MakeTempFolder(stem);
  setenv("WIN32_SESSION_DIR", (dir + "/session").c_str(), 1);
  setenv("WIN32_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
  for (const char* sub : {"/home", "/config", "/data", "/runtime", "/tmp"})
    mkdir((dir + sub).c_str(), 0700);
  return dir;
}

}  // namespace lumtest
