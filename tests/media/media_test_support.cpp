#include "media_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "NetLibrary.h"

namespace mediatest {

bool LoadNetLibrary() {
  static const std::u16string path = win32::Utf8ToUtf16(TYX_BIN_DIR) + u"/Durnap64.dll";
  return InitNetLibrary(path.c_str()) != FALSE;
}

}  // namespace mediatest

namespace mediatest {

int Run(const std::string& program, const std::vector<std::string>& args, std::string* out) {
  int pipeFd[2];
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    dup2(pipeFd[1], 1);
    if (!out) dup2(pipeFd[1], 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) text.append(buf, n);
  close(pipeFd[0]);
  int status = 0;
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
  if (Run(TYX_FFPROBE, {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", path},
          &out) != 0)
    return std::string();
  return out;
}

}  // namespace mediatest
