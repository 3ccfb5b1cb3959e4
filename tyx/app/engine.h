// The whole run of the export engine, from the command line to the exit code.
#pragma once

// Reads the options, sets up the crash handler and the log, drives the
// export driver along the chosen road and returns the process exit code.
int runTyx(int argc, const char* const* argv);
