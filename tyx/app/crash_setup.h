// Installation of the process's crash handler at start-up.
#pragma once

#include <string>

// Installs the crash handler, gives it the dump folder and the version text.
// Called once by main before the log is set up.
void installCrashHandling(const std::string& dumpDir, const std::string& version);
