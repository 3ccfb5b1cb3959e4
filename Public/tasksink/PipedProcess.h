// Running one hidden child program whose standard output and standard error
// share one pipe, polled every 50 ms, as the export and media tasks run
// their engines; and quoting a value as one argument of a command line.
#pragma once

#include <functional>
#include <string>

#include "win32.h"

struct PipedProcessHooks {
  // started: the process handle, right after the start (the caller records it).
  std::function<void(HANDLE)> started;
  // chunk: every piece read from the pipe (at most 4095 bytes, up to its first zero byte).
  std::function<void(const char*)> chunk;
  // ended: after the last drain, before the handles are closed (the caller forgets the handle).
  std::function<void()> ended;
};

// RunPipedProcess: starts commandLine (the program is its first word) hidden,
// with standard output and error on one pipe, and reads until the process
// ended and the pipe is drained. Everything it wrote, in order. started is
// not called when the pipe or the process cannot be made (then the output is
// empty and exitCode untouched); exitCode gets the process's exit code.
std::string RunPipedProcess(const CString& commandLine, const PipedProcessHooks& hooks,
                            DWORD* exitCode);

// QuoteCommandArgument: text as one double-quoted argument by the platform's
// command-line rules: a double quote gets a backslash, backslashes before a
// double quote or the closing quote are doubled.
CString QuoteCommandArgument(const CString& text);

// ChildPath: a path as a child program must receive it to open the same
// file that the platform's file functions open (separators in the system's form).
CString ChildPath(const CString& path);
