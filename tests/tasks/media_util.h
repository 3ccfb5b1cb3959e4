// Test helpers: run a program with an argument vector and read its output;
// make media with ffmpeg's lavfi sources; read stream facts with ffprobe.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// An exit code of -1 means the program never ran, because the pipe or the start failed.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

// Runs argv[0] with `argv`; standard output captured, standard error dropped.
inline ProgramRun runProgram(const std::vector<std::string>& argv, bool keepStderr = false) {
  ProgramRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (keepStderr)
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  // posix_spawn wants non-const pointers. They point into the caller's strings, which must stay
  // unchanged until the call returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // No search through PATH takes place, so the first argument has to be a path to the program.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end open, the read loop would never see the end of the output.
  close(fds[1]);
  // Reads to the end before waiting: a program that fills the pipe would block, and waiting first
  // would then never finish.
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) run.out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by signal 9 gives 137, as in a shell.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  close(fds[0]);
  return run;
}

// ffmpeg -f lavfi -i <source> <extra...> <out>; true on success.
inline bool makeMedia(const std::string& source, const std::vector<std::string>& extra,
                      const std::string& out) {
  std::vector<std::string> argv = {TYX_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", source};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(out);
  return runProgram(argv).exitCode == 0;
}

// One ffprobe entry of the first audio stream (or of the format for "format=").
inline std::string probe(const std::string& path, const std::string& entry) {
  std::vector<std::string> argv = {TYX_FFPROBE, "-v", "error"};
  // A format entry belongs to the whole file, so no stream is selected for it.
  if (entry.rfind("format=", 0) != 0) argv.insert(argv.end(), {"-select_streams", "a:0"});
  argv.insert(argv.end(),
              {"-show_entries", entry.rfind("format=", 0) == 0 ? entry : "stream=" + entry, "-of",
               "default=nw=1:nk=1", path});
  std::string out = runProgram(argv).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// An empty or non-numeric answer reads as 0.
inline double probeNumber(const std::string& path, const std::string& entry) {
  return std::atof(probe(path, entry).c_str());
}

// A missing file and an empty one both give an empty string.
inline std::string readAll(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

inline std::string tempFolder(const char* tag) {
  std::string pattern = std::string("/tmp/tyx_") + tag + "_XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer with its own
  // terminator. On failure the result is an empty string.
  buf.push_back(0);
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

inline void removeFolder(const std::string& folder) { runProgram({"/bin/rm", "-rf", folder}); }
