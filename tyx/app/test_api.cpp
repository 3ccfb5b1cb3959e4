#include "app/test_api.h"

#include <cstdio>

int runTestApi(int index) {
  switch (index) {
    case 1:
    case 2:
    case 3:
      // The media-task routines are not linked into this build yet.
      std::fprintf(stderr, "test routine %d not built in\n", index);
      return 1;
    default:
      return 0;
  }
}
