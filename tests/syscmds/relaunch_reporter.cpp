// The copy a relaunch starts: it only says what it runs as. Linked
// statically, so that it runs for a user who may open no library.
#include "relaunch_report.h"

int main(int argc, char** argv) {
  PrintIdentity(argc, argv, -1);
  return 0;
}
