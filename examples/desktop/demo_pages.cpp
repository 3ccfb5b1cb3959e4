// Serves the example pages of the desktop application on 127.0.0.1 and
// makes them Lumetra's pages: the page-address settings ("PageUrl" and
// "TestPageUrl" under the current user's "Software\Lumetra") point at the
// server, and so do the update service's ("UpdateServer", "UpdateTestServer"). Then it runs Lumetra (beside this program) with the arguments it
// was given and serves until Lumetra ends. With --serve-only it serves until
// it is asked to end (SIGTERM, SIGINT or SIGHUP).
//
//   lumetra_demo_pages [--pages FOLDER] [--serve-only] [Lumetra's arguments...]
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "win32.h"

extern char** environ;

namespace {

std::string ProgramFolder() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string self = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
  return self.substr(0, self.rfind('/'));
}

// The pages' addresses, and the update service's on the same server (which
// has no update), so that nothing leaves this machine.
bool SetPageAddress(const std::string& address) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const std::u16string pages = win32::Utf8ToUtf16(address);
  const std::u16string updates = pages.substr(0, pages.size() - 1);
  bool ok = true;
  for (const auto& value : {std::make_pair(u"PageUrl", pages), std::make_pair(u"TestPageUrl", pages),
                            std::make_pair(u"UpdateServer", updates), std::make_pair(u"UpdateTestServer", updates)})
    ok = RegSetValueExW(key, value.first, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                        static_cast<DWORD>((value.second.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS && ok;
  RegCloseKey(key);
  return ok;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string pages = DEMO_PAGES_FOLDER;
  bool serveOnly = false;
  std::vector<std::string> lumetraArgs{ProgramFolder() + "/Lumetra"};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pages" && i + 1 < argc)
      pages = argv[++i];
    else if (a == "--serve-only")
      serveOnly = true;
    else
      lumetraArgs.push_back(a);
  }

  // The serving thread leaves the end signals to sigwait.
  sigset_t ends;
  sigemptyset(&ends);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ends, sig);
  if (serveOnly) pthread_sigmask(SIG_BLOCK, &ends, nullptr);

  httplib::Server server;
  if (!server.set_mount_point("/", pages)) {
    std::fprintf(stderr, "lumetra_demo_pages: no pages folder at %s\n", pages.c_str());
    return 2;
  }
  // The task-list page's address is the site root's "dravik?page=task".
  server.Get("/dravik", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(ReadFile(pages + "/dravik/index.html"), "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "lumetra_demo_pages: cannot listen on 127.0.0.1\n");
    return 2;
  }
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  const bool stored = SetPageAddress(address);
  std::printf("pages %s\n", address.c_str());
  std::fflush(stdout);
  if (!stored) std::fprintf(stderr, "lumetra_demo_pages: the page address could not be stored\n");

  int code = 0;
  if (serveOnly) {
    int sig = 0;
    sigwait(&ends, &sig);
  } else {
    std::vector<char*> args;
    for (std::string& a : lumetraArgs) args.push_back(&a[0]);
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "lumetra_demo_pages: cannot start %s\n", args[0]);
      code = 2;
    } else {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0) {
      }
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
  }
  server.stop();
  serving.join();
  return code;
}
