// Logging seam of the IPC link: each program routes these lines into its own
// logger; until one is set they go to standard error.
#pragma once

#include <string>

#include "win32.h"

namespace ipclog {

// Sink: receives one finished line (UTF-16, no line end).
typedef void (*Sink)(const std::u16string& line);

// SetSink: routes later lines to the sink; null restores standard error.
void SetSink(Sink sink);
// Write: formats a line with the Microsoft wide printf rules and hands it on.
void Write(LPCWSTR format, ...);

}  // namespace ipclog
