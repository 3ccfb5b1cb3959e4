// Test helpers: temporary folders, files, and running a program with an
// argument vector and its own environment additions.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tessaratest {

// TempDir: a fresh folder, removed with everything in it at destruction.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool CopyFile(const std::string& from, const std::string& to, bool executable);
// Lines: the text split at '\n' (no empty last line).
std::vector<std::string> Lines(const std::string& text);
// Run: runs the program with the arguments (argv[0] is the program) and the
// extra environment; returns the exit status, or -1 when it did not end in time.
int Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        int timeoutMs = 20000);

}  // namespace tessaratest
