/*
 * Reads three integers with a one-character separator between neighbours, so 01:02:03.5 gives 3723
 * seconds.
 */
#include "TimeText.h"

#include <sstream>

int64_t ParseTimeToSeconds(const std::string& text) {
  std::istringstream in(text);
  int64_t hours = 0, minutes = 0, seconds = 0;
  char first = 0, second = 0;
  in >> hours >> first >> minutes >> second >> seconds;
  if (in.fail()) return 0;
  return (hours * 60 + minutes) * 60 + seconds;
}
