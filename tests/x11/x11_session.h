// Test helpers: a session folder of the test's own, an Xvfb display of its
// own (started at the first need, stopped at the end of the process),
// programs run while this thread keeps handling its messages, screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

namespace x11test {

// StartDisplay: starts Xvfb (1280 x 800) and sets DISPLAY; false when it
// could not start. Call before the layer's first window.
bool StartDisplay();
// DisplayName: ":N" of the test's display.
std::string DisplayName();
// Pump: handles this thread's messages for `ms` milliseconds.
void Pump(int ms);
// PumpUntil: handles messages until done() or the time-out; returns done().
template <typename F>
bool PumpUntil(F done, int timeoutMs = 5000) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    Pump(2);
  }
  return true;
}
// Run: runs the program (argument vector) to its end while messages are
// handled; returns its exit code (-1 when it could not start).
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
// Spawn / Stop: a program left running; Stop ends it (SIGTERM) and waits.
int Spawn(const std::vector<std::string>& argv);
void Stop(int pid);
// Peer: a started program whose standard output comes through a pipe.
struct Peer {
  int pid = -1;
  int out = -1;
  std::string buffered;
  ~Peer();
  // ReadLine: the next output line while messages are handled; "" at the end
  // or after timeoutMs.
  std::string ReadLine(int timeoutMs = 10000);
  // Wait: the exit code once it ended within timeoutMs, else -1 (then killed).
  int Wait(int timeoutMs = 10000);
};
bool StartPeer(Peer* peer, const std::vector<std::string>& argv);
// Xdotool: runs xdotool with the arguments; true on success.
bool Xdotool(const std::vector<std::string>& args);

// Shot: a screenshot of the root window (through ImageMagick's import).
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const;
};
bool Screenshot(Shot* shot, const std::string& keepAs = "");
// Distance: the largest channel difference of two 0xRRGGBB colours.
int Distance(uint32_t a, uint32_t b);
// TempDir: a folder of the test process (removed at its end).
std::string TempDir();

}  // namespace x11test
