/*
 * Gives the launcher tests a temporary folder that removes itself, file helpers that keep bytes
 * unchanged, and a way to run a program with changed environment variables and a time limit.
 * Problems show up as an empty path, empty text or a return value, so the caller has to check
 * these.
 */
#include "tessara_fixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tessaratest {
namespace {
// remove deletes files and empty folders alike; a result other than 0 ends the walk.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

// mkdtemp replaces the X characters inside the string. On failure the path stays empty, and the
// destructor then deletes nothing.
TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessara-XXXXXX";
  if (mkdtemp(&t[0])) path = t;
}

// FTW_DEPTH visits the contents before their folder, which must be empty to be removed. FTW_PHYS
// keeps the walk from following links out of the tree.
TempDir::~TempDir() {
  if (!path.empty()) nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// An unreadable source reads as empty, so an empty file counts as a failure too. The mode is set
// afterwards because a newly written file is not executable.
bool CopyFile(const std::string& from, const std::string& to, bool executable) {
  const std::string bytes = ReadFile(from);
  if (bytes.empty()) return false;
  WriteFile(to, bytes);
  return chmod(to.c_str(), executable ? 0755 : 0644) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) out.push_back(line);
  return out;
}

// Returns the exit status, 128 plus the signal number for a killed child (SIGSEGV, 11, gives 139),
// -1 after a timeout and -2 if the child could not be started.
int Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        int timeoutMs) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    // An inherited variable that is overridden is left out, or the child would get the name twice.
    if (!env.count(kv.substr(0, kv.find('=')))) envText.push_back(kv);
  }
  for (const auto& kv : env) envText.push_back(kv.first + "=" + kv.second);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // These pointers refer to the strings in envText, so it must be complete by now; a later
  // push_back could move them.
  for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), envp.data()) != 0)
    return -2;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // The killed child still has to be waited for, or it would remain as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tessaratest
