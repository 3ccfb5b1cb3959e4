/*
 * Builds the surroundings a display test needs and takes them down again. The static g_process
 * makes the session folder and clears DISPLAY; StartDisplay later forks Xvfb and sets DISPLAY to
 * the number it reports; the destructor of g_process ends the server and removes the folder. Other
 * programs start through SpawnWith. Run and Peer never block for long on a running child but poll
 * and call Pump, since the child may need an answer from this thread's windows.
 */
#include "x11_session.h"

#include <cairo.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "process_scan.h"

extern char** environ;

namespace x11test {
namespace {

// A failed remove returns non-zero, which makes nftw stop the walk.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Before main: a fresh session folder for the layer; the display comes later.
struct Process {
  std::string dir;
  std::string display;
  pid_t xvfb = 0;
  // The programs it starts keep their temporary files in the session folder.
  std::unique_ptr<testsupport::ChildTempFolder> tmpFolder;
  Process() {
    // A TMPDIR that is gone is an earlier session's of this process (one
    // that runs itself again after removing its folder).
    const char* tmp = std::getenv("TMPDIR");
    const bool usable = tmp && *tmp && access(tmp, W_OK) == 0;
    std::string t = std::string(usable ? tmp : "/tmp") + "/x11t-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place. If it fails, dir stays empty and the
    // destructor removes nothing.
    if (mkdtemp(&t[0])) {
      dir = t;
      setenv("WIN32_SESSION_DIR", (dir + "/session").c_str(), 1);
      setenv("WIN32_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
      tmpFolder = std::make_unique<testsupport::ChildTempFolder>(dir + "/tmp");
    }
    unsetenv("DISPLAY");
  }
  ~Process() {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);
    }
    // FTW_DEPTH visits a folder's contents before the folder, which remove needs to find empty;
    // FTW_PHYS keeps the walk from following links out of the session folder.
    if (!dir.empty()) nftw(dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  }
} g_process;

// Starts a program found through PATH with its standard output on outFd, or on /dev/null when
// outFd is negative. The caller still owns outFd and must close its copy; -1 means the start
// failed.
pid_t SpawnWith(const std::vector<std::string>& argv, int outFd) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&fa, devnull, 0);
  posix_spawn_file_actions_adddup2(&fa, outFd >= 0 ? outFd : devnull, 1);
  posix_spawn_file_actions_adddup2(&fa, devnull, 2);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(devnull);
  return rc == 0 ? pid : -1;
}

}  // namespace

bool StartDisplay() {
  if (!g_process.display.empty()) return true;
  int fds[2];
  // Made without O_CLOEXEC, because Xvfb must inherit the write end whose number it gets as an
  // argument.
  if (pipe(fds) != 0) return false;
  // Xvfb picks a free display itself and writes its number.
  std::vector<std::string> argv = {XVFB_EXE,    "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          "1280x800x24",
                                   "-nolisten", "tcp",        "-noreset"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(&a[0]);
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The display ends with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 2);
    execv(args[0], args.data());
    // _exit skips the static destructors; a plain exit would run the one of g_process in the child
    // and remove the parent's session folder.
    _exit(127);
  }
  // With this copy closed, a server that dies early gives end of file at once instead of a full
  // time-out.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  g_process.xvfb = pid;
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 10 seconds apply to each byte. The output "42" and a newline gives the display ":42".
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // xvfb is already set here, so the destructor also ends a server that never reported.
  if (number.empty()) return false;
  g_process.display = ":" + number;
  setenv("DISPLAY", g_process.display.c_str(), 1);
  return true;
}

std::string DisplayName() { return g_process.display; }
std::string TempDir() { return g_process.dir; }

// Compares the channels one by one: 0xff0000 and 0xf00010 differ by 15, 0 and 16, so the result is
// 16.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  return d;
}

// Empties the queue at least once, even for 0 ms, then sleeps until new input or the end of the
// time.
void Pump(int ms) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

int Run(const std::vector<std::string>& argv, std::string* output) {
  int fds[2] = {-1, -1};
  if (output && pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = SpawnWith(argv, output ? fds[1] : -1);
  if (output) close(fds[1]);
  if (pid < 0) {
    if (output) close(fds[0]);
    return -1;
  }
  int status = 0;
  for (;;) {
    if (output) {
      pollfd p{fds[0], POLLIN, 0};
      // Reads while the program runs: a full pipe would block its writes, and it would never exit.
      while (poll(&p, 1, 0) > 0) {
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        output->append(buf, static_cast<size_t>(n));
      }
    }
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    Pump(2);
  }
  if (output) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
    close(fds[0]);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Spawn(const std::vector<std::string>& argv) { return SpawnWith(argv, -1); }

void Stop(int pid) {
  // kill treats 0 and negative ids as groups of processes, so a failed Spawn's -1 must not reach
  // it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// After a successful Wait pid is -1, so an id already collected, which the system may reuse, is
// not killed.
Peer::~Peer() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (out >= 0) close(out);
}

bool StartPeer(Peer* peer, const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  peer->pid = SpawnWith(argv, fds[1]);
  close(fds[1]);
  peer->out = fds[0];
  return peer->pid > 0;
}

// Serves buffered lines first: if one read brings "a" and "b" on two lines, the next call returns
// "b" without touching the pipe. Text without a newline stays buffered and is not returned.
std::string Peer::ReadLine(int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    size_t nl = buffered.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered.substr(0, nl);
      buffered.erase(0, nl + 1);
      return line;
    }
    if (GetTickCount64() >= end || out < 0) return "";
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return "";
      buffered.append(buf, static_cast<size_t>(n));
      continue;
    }
    Pump(2);
  }
}

int Peer::Wait(int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (pid > 0) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A time-out leaves pid set, so that the destructor still kills and collects the program.
    if (GetTickCount64() >= end) break;
    Pump(2);
  }
  return -1;
}

bool Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {XDOTOOL_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv) == 0;
}

uint32_t Shot::At(int x, int y) const {
  // Stored pixels have a zero top byte, so this value equals none of them.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
  return pixels[static_cast<size_t>(y) * width + x];
}

bool Screenshot(Shot* shot, const std::string& keepAs) {
  const std::string path = keepAs.empty() ? g_process.dir + "/shot.png" : keepAs;
  if (Run({"import", "-display", g_process.display, "-window", "root", "png24:" + path}) != 0)
    return false;
  // X11TEST_KEEP names a folder that keeps the screenshots for a look.
  if (const char* keep = std::getenv("X11TEST_KEEP")) {
    const std::string name = path.substr(path.rfind('/') + 1);
    Run({"cp", path, std::string(keep) + "/" + name});
  }
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  shot->width = cairo_image_surface_get_width(s);
  shot->height = cairo_image_surface_get_height(s);
  // The stride is in bytes and may exceed width * 4, so each row's start is computed from it.
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  shot->pixels.resize(static_cast<size_t>(shot->width) * shot->height);
  for (int y = 0; y < shot->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < shot->width; ++x)
      shot->pixels[static_cast<size_t>(y) * shot->width + x] = row[x] & 0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return true;
}

}  // namespace x11test
