/*
 * Gives tests throwaway folders and runs other programs with their output captured. RunProgram
 * blocks until the output ends, while Start hands the pipe and process id to a Child for ReadLine,
 * Wait and Kill to use. In a Child, pid -1 means there is no process left to wait for. Isolate
 * changes this process's environment, which started programs inherit, so it has to run before
 * them.
 */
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
// A non-zero result from remove ends the nftw walk early.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

std::string MakeTempFolder(const char* stem) {
  // The folder the tests started with: Isolate points TMPDIR elsewhere.
  static const std::string base = [] {
    // Read once, on the first call; an unset, empty or relative TMPDIR gives /tmp.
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
  // FTW_DEPTH visits contents before their folder, which remove needs to find empty. An empty path
  // and "/" are ignored.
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

namespace {

// SpawnWithPipe: starts the program (no shell) with its standard output and
// error into a pipe; the pipe's reading end, or -1 when it could not start.
int SpawnWithPipe(const std::vector<std::string>& args, pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> argv;
  // The pointers borrow from args, which must outlive the spawn and hold at least the program's
  // path; PATH is not searched.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // While this process kept a writing end open, read would never report the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  return fds[0];
}

}  // namespace

std::string RunProgram(const std::vector<std::string>& args, int* exitCode) {
  pid_t pid = -1;
  const int fd = SpawnWithPipe(args, &pid);
  std::string out;
  char buf[4096];
  // Drained before waitpid: a program that fills the pipe blocks until someone reads, and would
  // never end.
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
  if (fd >= 0) close(fd);
  int status = 0;
  if (fd >= 0) waitpid(pid, &status, 0);
  if (exitCode) *exitCode = fd >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string Isolate(const char* stem) {
  const std::string dir = MakeTempFolder(stem);
  setenv("WIN32_SESSION_DIR", (dir + "/session").c_str(), 1);
  setenv("WIN32_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
  // The session and registry folders are only named above, not created here.
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime", "/tmp"})
    mkdir((dir + sub).c_str(), 0700);
  return dir;
}

}  // namespace lumtest

#include <poll.h>
#include <signal.h>
#include <time.h>

namespace lumtest {

namespace {
// Monotonic, so clock changes do not move a deadline; 2 s and 345678901 ns give 2345.
long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}
}  // namespace

bool Start(Child& child, const std::vector<std::string>& args) {
  child.out = SpawnWithPipe(args, &child.pid);
  if (child.out < 0) child.pid = -1;
  return child.out >= 0;
}

// After reading "a\nbc" it returns "a" and keeps "bc" for the next call. A last line without a
// newline stays in buffered, and a blank line also gives "".
std::string Child::ReadLine(int timeoutMs) {
  const long long end = NowMs() + timeoutMs;
  for (;;) {
    const size_t nl = buffered.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered.substr(0, nl);
      buffered.erase(0, nl + 1);
      return line;
    }
    const long long left = end - NowMs();
    pollfd p{out, POLLIN, 0};
    // Each poll gets only the time left, so output trickling in without a newline cannot extend
    // the timeout.
    if (out < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return "";
    char buf[4096];
    const ssize_t n = read(out, buf, sizeof buf);
    if (n <= 0) return "";
    buffered.append(buf, static_cast<size_t>(n));
  }
}

// Checks every 5 ms. After -2 the program still runs and Wait may be called again; once the end
// was seen, pid is -1 and further calls return -1. It does not read the pipe.
int Child::Wait(int timeoutMs) {
  if (pid < 0) return -1;
  const long long end = NowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (NowMs() >= end) return -2;
    usleep(5000);
  }
}

void Child::Kill() {
  // Needed beyond saving work: kill with pid -1 would signal every process this user may signal.
  if (pid < 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  // Collects the ended process so that no zombie remains.
  waitpid(pid, &status, 0);
  pid = -1;
}

Child::~Child() {
  Kill();
  if (out >= 0) close(out);
}

}  // namespace lumtest
