// Temporary folders of the shell's tests.
#pragma once

#include <string>

namespace lumtest {
// MakeTempFolder: a fresh folder under $TMPDIR (or /tmp), without a trailing '/'.
std::string MakeTempFolder(const char* stem);
// RemoveTree: deletes the folder and everything in it (links are not followed).
void RemoveTree(const std::string& folder);
// ReadFile: the whole file, empty when it cannot be read.
std::string ReadFile(const std::string& path);
}  // namespace lumtest

#include <vector>

namespace lumtest {
// RunProgram: runs the program with the arguments (no shell), its standard
// output and error captured; the exit code in *exitCode (-1 when it did not end normally).
std::string RunProgram(const std::vector<std::string>& argv, int* exitCode = nullptr);
// Isolate: points the layer's session, registry and the XDG folders (and
// HOME) into a fresh folder for this process and the programs it starts;
// returns that folder.
std::string Isolate(const char* stem);
}  // namespace lumtest

#include <sys/types.h>

namespace lumtest {
// Child: a started program whose standard output and error come through a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string buffered;
  ~Child();
  // ReadLine: the next output line; "" at the end or after timeoutMs.
  std::string ReadLine(int timeoutMs = 10000);
  // Wait: the exit code once it ended within timeoutMs, else -2 (-1: not a normal end).
  int Wait(int timeoutMs = 10000);
  // Kill: ends it at once (also done by the destructor while it runs).
  void Kill();
};
// Start: starts the program with the arguments (no shell); false when it could not.
bool Start(Child& child, const std::vector<std::string>& argv);
}  // namespace lumtest
