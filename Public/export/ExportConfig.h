// One export request, shared by the page command that makes it and the
// export manager, which keeps it for the task's life.
#pragma once

#include <cstdint>

#include "win32/cstring.h"

struct ExportConfig {
  uint32_t taskId = 0;  // set by the manager when the task starts
  int32_t kind = 0;     // 0: a project export
  CString projectPath;  // the project JSON the engine reads
  CString outputPath;   // the video file; the engine takes its own from the project
};
