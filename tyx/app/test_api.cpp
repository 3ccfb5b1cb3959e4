/*
 * Maps the "-testApi" number to a test routine and returns its result; other numbers run nothing
 * and give 0.
 */
#include "app/test_api.h"

#include "testApi/test_routines.h"

int runTestApi(int index) {
  switch (index) {
    case 1:
      return testAudioExtract();
    case 2:
      return testThumbnailDecode();
    case 3:
      return testThumbnailTask();
    default:
      return 0;
  }
}
