/*
 * Runs a hidden child program, collects its output through a pipe and builds the pieces of its
 * command line. RunPipedProcess alternates a short wait on the process with emptying the pipe,
 * passing each chunk to the caller's hook as it arrives. It blocks the calling thread until the
 * child ends.
 */
#include "PipedProcess.h"

#include <vector>

std::string RunPipedProcess(const CString& commandLine, const PipedProcessHooks& hooks,
                            DWORD* exitCode) {
  std::string output;
  if (commandLine.IsEmpty()) return output;

  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return output;

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.wShowWindow = SW_HIDE;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets a private copy; the + 1 takes the
  // terminating zero along.
  std::vector<WCHAR> line(commandLine.GetString(),
                          commandLine.GetString() + commandLine.GetLength() + 1);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return output;
  }
  if (hooks.started) hooks.started(pi.hProcess);

  // The write end stays open here for the whole run, so reads never block:
  // the pipe is only read after PeekNamedPipe reported bytes.
  char buffer[4096];
  for (;;) {
    // Sampled before the drain: output written just before the exit is still read in this last
    // pass.
    const bool ended = WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0;
    DWORD available = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::fill(buffer, buffer + sizeof buffer, 0);
      DWORD read = 0;
      if (!ReadFile(readEnd, buffer, sizeof buffer - 1, &read, nullptr) || read == 0) break;
      buffer[read] = '\0';
      output.append(buffer);
      if (hooks.chunk) hooks.chunk(buffer);
    }
    if (ended) break;
  }
  DWORD code = 0;
  if (GetExitCodeProcess(pi.hProcess, &code) && exitCode) *exitCode = code;
  if (hooks.ended) hooks.ended();
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return output;
}

CString QuoteCommandArgument(const CString& text) {
  CString out(u'"');
  int backslashes = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    char16_t c = text[i];
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // For a\"b the one pending backslash becomes 1 * 2 + 1 = 3, then the quote follows, so the
    // child reads back one backslash and a literal quote.
    if (c == u'"') backslashes = backslashes * 2 + 1;
    for (; backslashes > 0; --backslashes) out += u'\\';
    out += c;
  }
  for (backslashes *= 2; backslashes > 0; --backslashes) out += u'\\';
  out += u'"';
  return out;
}

CString ChildPath(const CString& path) {
  return CString(win32::Utf8ToUtf16(win32::PosixPath(path.Str())));
}
