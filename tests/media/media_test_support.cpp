/*
 * Gives the media tests their surroundings: a temporary session folder, external programs, a
 * message pump and a registry entry. The static g_session creates the folder and sets the
 * environment before main, and removes the folder at exit. Ffmpeg and Probe both go through Run,
 * which collects the child's output over a pipe.
 */
#include "media_test_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "NetLibrary.h"
#include "win32.h"

namespace mediatest {

bool LoadNetLibrary() {
  static const std::u16string path = win32::Utf8ToUtf16(TYX_BIN_DIR) + u"/Durnap64.dll";
  return InitNetLibrary(path.c_str()) != FALSE;
}

}  // namespace mediatest

namespace mediatest {

int Run(const std::string& program, const std::vector<std::string>& args, std::string* out) {
  // Made before the fork: the child of a process with other threads may
  // not allocate (a lock another thread held at the fork stays held).
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFd[2];
  // Close-on-exec drops both pipe ends in the new program; the copies made by dup2 do not carry
  // the flag and stay open.
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipeFd[1], 1);
    // Without out, error text is drained along with the output and dropped. With out, it stays
    // apart, so Probe's JSON is not mixed with messages.
    if (!out) dup2(pipeFd[1], 2);
    execv(program.c_str(), argv.data());
    // Unlike exit, _exit runs no static destructors; g_session's would delete the folder the
    // parent still uses.
    _exit(127);
  }
  // While the parent held this end open, the read loop would never see the end of the output.
  close(pipeFd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) text.append(buf, n);
  close(pipeFd[0]);
  int status = 0;
  // Waiting comes after reading, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  return Run(TYX_FFMPEG, all);
}

std::string Probe(const std::string& path) {
  std::string out;
  if (Run(TYX_FFPROBE,
          {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", path},
          &out) != 0)
    return std::string();
  return out;
}

}  // namespace mediatest

namespace mediatest {
namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

struct Session {
  std::string dir;
  Session() {
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/media-test-XXXXXX";
    if (mkdtemp(&t[0]) == nullptr) std::abort();
    dir = t;
    setenv("WIN32_SESSION_DIR", (dir + "/session").c_str(), 1);
    setenv("WIN32_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
  }
  // FTW_DEPTH visits a folder after its contents, as remove() takes only empty folders; FTW_PHYS
  // keeps the walk from following links out of dir.
  ~Session() { nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }
};
Session g_session;

}  // namespace

const std::string& SessionFolder() { return g_session.dir; }

bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return done();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    // The wait is capped at 20 ms because done() may turn true without a message arriving to wake
    // this thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, 20)),
                              QS_ALLINPUT);
  }
}

}  // namespace mediatest

namespace mediatest {

void UseInstallFolder(const std::string& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const std::u16string value = win32::Utf8ToUtf16(folder);
  // The size is in bytes and includes the terminating null: a folder of 6 characters gives (6 + 1)
  // * 2 = 14.
  RegSetValueExW(key, u"InstPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

}  // namespace mediatest
