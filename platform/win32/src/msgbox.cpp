/*
 * Shows a message box by running zenity as a child process, or takes the answer from a file named
 * by an environment variable without showing anything. While the dialog is open, the calling
 * thread keeps handling its messages and the owner window is disabled. The child's exit code then
 * becomes IDOK or IDCANCEL.
 */
#include "win32/msgbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/text.h"

namespace {

std::u16string Text(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// The first line of the answers file (taken out of it), after logging the box.
int ScriptedAnswer(const std::string& file, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::string shown = win32::Utf16ToUtf8(Text(text));
  // Keeps each box on one log line; stepping by 2 moves past the two characters just written.
  for (size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 2) shown.replace(at, 1, "\\n");
  std::ofstream(file + ".log", std::ios::app | std::ios::binary)
      << win32::Utf16ToUtf8(Text(caption)) << '\t' << shown << '\n';
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  // Everything is in memory by now, and the file is closed before it is truncated and rewritten
  // below.
  in.close();
  const std::string rest = all.str();
  const size_t end = rest.find('\n');
  std::string first = rest.substr(0, end);
  std::ofstream(file, std::ios::trunc | std::ios::binary)
      << (end == std::string::npos ? std::string() : rest.substr(end + 1));
  if (!first.empty() && first.back() == '\r') first.pop_back();
  // Comes after the rewrite, so a box with only OK also uses up a line.
  if ((type & 0xF) == MB_OK) return IDOK;
  // Any other answer, including a missing or empty file, counts as Cancel.
  return first == "OK" ? IDOK : IDCANCEL;
}

// Waits for the process while this thread's messages keep being handled.
void PumpUntilEnded(HANDLE process) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return;
    if (r == WAIT_FAILED) {
      // If the combined wait fails, it still waits for the end, but without handling messages.
      WaitForSingleObject(process, INFINITE);
      return;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const UINT buttons = type & 0xF;
  if (const char* scripted = std::getenv("WIN32_MESSAGEBOX_ANSWERS"); scripted && *scripted)
    return ScriptedAnswer(scripted, text, caption, type);
  std::vector<std::u16string> argv{u"zenity"};
  if (buttons == MB_OKCANCEL) {
    argv.insert(argv.end(), {u"--question", u"--ok-label=确定", u"--cancel-label=取消"});
  } else {
    argv.push_back(u"--info");
  }
  argv.push_back(u"--no-markup");
  argv.push_back(u"--title=" + Text(caption));
  argv.push_back(u"--text=" + Text(text));
  std::u16string commandLine;
  // Each argument is quoted on its own, so spaces in the text or title don't split it.
  for (const std::u16string& a : argv) commandLine += (commandLine.empty() ? u"" : u" ") + win32::QuoteArgument(a);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &child))
    return 0;
  // Remembers whether the owner was enabled, so one that was already disabled isn't enabled
  // afterwards. A failed start returns before this and leaves the owner untouched.
  const bool disable = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (disable) EnableWindow(owner, FALSE);
  PumpUntilEnded(child.hProcess);
  // Preset to 1, so an exit code that can't be read counts as Cancel.
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  if (child.hThread) CloseHandle(child.hThread);
  if (disable) EnableWindow(owner, TRUE);
  // With only an OK button, closing the dialog in another way still gives IDOK.
  if (buttons == MB_OK) return IDOK;
  return code == 0 ? IDOK : IDCANCEL;
}
