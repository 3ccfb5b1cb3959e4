// Library-internal logging through the printer installed by the host.
#pragma once

#include "libmorva.h"

namespace morva {

// Formats and hands one message to the installed printer when `level` passes
// the enabled level. Safe from any thread.
void log(unsigned level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace morva
