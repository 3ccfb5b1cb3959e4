// Processes (pidfd) and anonymous pipes.
#pragma once

#include <string>
#include <vector>

#include "win32/base.h"
#include "win32/kernel.h"

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u
#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_ALL_ACCESS 0x001FFFFFu
#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

namespace win32 {
// SplitCommandLine: the Windows rules (as CommandLineToArgvW): the program
// name ends at the first blank unless quoted and takes no escapes; then quotes
// group, 2n backslashes before a quote give n and a quote, 2n+1 give n and a
// literal quote, "" inside quotes is a literal quote.
std::vector<std::u16string> SplitCommandLine(const std::u16string& commandLine);
// QuoteArgument: the argument quoted so that SplitCommandLine gives it back.
std::u16string QuoteArgument(const std::u16string& argument);
}  // namespace win32

// CommandLineToArgvW: argv by the rules above; free with LocalFree. Null for null input.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argc);
void* LocalFree(void* memory);
// GetCommandLineW: this process's command line, quoted by the same rules.
LPCWSTR GetCommandLineW();

// CreateProcessW: the program is the application name, or the first word of
// the command line, mapped by win32::MapProgramName ("X.exe" runs "X"); the
// argument vector is the split command line (never a shell). With
// STARTF_USESTDHANDLES and inheritHandles, the three handles become the
// child's standard input, output and error (others: /dev/null or this
// process's own). Window flags (hidden start) have no effect here.
// Other inheritable handles are not passed on.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// OpenProcess: a waitable handle on any process of this user; the exit code is
// known only for children of this process (others: 0 after the end).
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
// TerminateProcess: kills the process; its exit code becomes `exitCode`. On
// GetCurrentProcess() this process ends at once, without exit handlers.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// GetExitCodeProcess: STILL_ACTIVE while running; the exit status, the code
// given to TerminateProcess, or for a crash the matching exception code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
DWORD GetProcessId(HANDLE process);
// ExitProcess: ends this process with the code after flushing standard output;
// static destructors and exit handlers of the program do not run.
[[noreturn]] void ExitProcess(UINT exitCode);

// Pipes: CreatePipe gives read and write ends (inheritable when sa says so).
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES sa, DWORD size);
// ReadFile / WriteFile on pipe ends (and the standard handles). A read on a
// pipe whose writers are all closed fails with ERROR_BROKEN_PIPE.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped);
// PeekNamedPipe: bytes available without reading; ERROR_BROKEN_PIPE when empty and closed.
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, LPDWORD read, LPDWORD available,
                   LPDWORD leftThisMessage);
// GetStdHandle: handles over descriptors 0, 1 and 2.
HANDLE GetStdHandle(DWORD which);
