// Runs the crashing child and finds what it left in its dump folder.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; runCrashChild copies the entries into the child's
// environment.
extern char** environ;

// The status is the raw value from waitpid, to be read with WIFSIGNALED, WTERMSIG and their
// relatives.
struct ChildRun {
  int status = 0;
  std::string stderrText;
};

// A fresh folder under the temporary directory.
inline std::string makeTempFolder(const char* tag) {
  std::string pattern = std::string("/tmp/tyx_") + tag + "_XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable, NUL-terminated copy.
  // An empty result means the folder could not be made.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// A file that can't be opened reads as an empty text.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs crash_child with (mode, folder), standard error captured; `env`
// entries ("NAME=value") are added to the environment.
inline ChildRun runCrashChild(const std::string& mode, const std::string& folder,
                              const std::vector<std::string>& env = {}) {
  ChildRun run;
  // Placed beside the dump folder, not in it, so the folder itself may still be missing when the
  // child starts.
  const std::string errPath = folder + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const std::string exe = std::string(TYX_BIN_DIR) + "/crash_child";
  // The arrays only borrow pointers into exe, mode, folder and env, so those strings must live
  // until posix_spawn returns. Both arrays end with a null pointer.
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(mode.c_str()),
                             const_cast<char*>(folder.c_str()), nullptr};
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  // Waiting for the child's end guarantees that its output and dump files are complete before they
  // are read.
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
    waitpid(pid, &run.status, 0);
  posix_spawn_file_actions_destroy(&actions);
  run.stderrText = readFile(errPath);
  unlink(errPath.c_str());
  return run;
}

// File names in `folder` that end with `suffix`.
inline std::vector<std::string> filesEndingWith(const std::string& folder,
                                                const std::string& suffix) {
  // Names come in directory order, which is not sorted. A missing folder gives an empty list.
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() >= suffix.size() &&
          n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        out.push_back(n);
    }
    closedir(d);
  }
  return out;
}

// Removes plain files and then the folder. It doesn't recurse, and rmdir fails on a folder that
// isn't empty, so subfolders must be removed first.
inline void removeTree(const std::string& folder) {
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") unlink((folder + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(folder.c_str());
}
