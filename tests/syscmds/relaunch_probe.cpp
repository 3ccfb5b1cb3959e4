// A program that starts as the desktop shell does: the unelevated relaunch,
// then, when it goes on, what it runs as. The tests start it under the
// reporter's name (argv[0]), so that its copy is the reporter. Its own name
// must not hold the marker text: the marker test is a substring test.
#include <fcntl.h>

#include "LowrunExe.h"
#include "relaunch_report.h"

int main(int argc, char** argv) {
  // Left open on purpose: the copy must not receive it.
  const int held = open("/proc/self/status", O_RDONLY);
  if (!LowrunExe()) return 1;
  PrintIdentity(argc, argv, held);
  return 0;
}
