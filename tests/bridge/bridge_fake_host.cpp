// A stand-in for the browser launcher in the bridge tests: it announces its
// channel at once (before anything else happens), writes every message it
// receives to the file named by BRIDGE_FAKE_HOST_LOG, completes each
// navigation, ends on "about:exit", and sends "//call:<text>" scripts back as
// page calls. It ends when the application's channel window goes, unless
// BRIDGE_FAKE_HOST_STAY is set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IPCChannel.h"
#include "PostBox.h"
#include "ParasHelper.h"
#include "win32.h"

namespace {

constexpr UINT kOwnerMessage = 0x500;
CIPCChannel* g_channel = nullptr;
HWND g_app = nullptr;
FILE* g_log = nullptr;

// Keeps a logged message on one line with its fields split by tabs only: a newline inside a text
// becomes the two characters \n and a tab becomes \t, so the reader of the log can cut it by line
// and then by tab.
std::string Escaped(const CString& text) {
  std::string out;
  for (char c : win32::Utf16ToUtf8(text.Str())) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// Needs g_channel and g_app, which main sets before it starts the channel. CParasHelper lives on
// the stack here and ends with the call.
void Send(LPCWSTR name, std::initializer_list<CString> params) {
  CParasHelper m;
  m.m_name = name;
  for (const CString& p : params) m.AddParam(p);
  g_channel->Send(g_app, &m, TRUE);
}

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kOwnerMessage) return DefWindowProcW(hwnd, msg, wp, lp);
  // The unique_ptr owns the message from here, so it is freed on each way out of this procedure.
  std::unique_ptr<CParasHelper> m = postbox::Take<CParasHelper>(hwnd, msg, wp);
  if (!m) return 0;
  std::string line = std::to_string(getpid()) + "\t" + Escaped(m->m_name);
  for (int i = 0; i < m->GetParamCount(); ++i) line += "\t" + Escaped(m->GetParam(i));
  if (g_log) {
    std::fputs((line + "\n").c_str(), g_log);
    // The tests poll the log while this process still runs, and ExitProcess may follow a few lines
    // below, so each line is pushed out at once.
    std::fflush(g_log);
  }
  if (m->m_name == u"IPC_View_Navigate") {
    if (m->GetParam(1) == u"about:exit") ExitProcess(3);
    Send(u"IPC_ViewHost_OnDocumentComplete",
         {m->GetParam(0), CString(u"0"), m->GetParam(1), CString(), CString(u"0"), CString(u"0")});
  } else if (m->m_name == u"IPC_View_ExecScript") {
    const CString script = m->GetParam(1);
    const CString mark(u"//call:");
    // "//call:" has 7 characters, so "//call:{...}" sends back "{...}" under the same view id. A
    // script without the mark is only logged.
    if (script.Left(mark.GetLength()) == mark)
      Send(u"IPC_View_CallClientMethod", {m->GetParam(0), script.Mid(mark.GetLength())});
  }
  return 0;
}

// With key "cp" the prefix is "-cp:", so "-cp:12" yields "12". A missing switch yields an empty
// string, which atol in main turns into 0.
std::string Switch(int argc, char** argv, const char* key) {
  const std::string prefix = std::string("-") + key + ":";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = std::getenv("BRIDGE_FAKE_HOST_LOG");
  if (logPath) g_log = std::fopen(logPath, "a");
  const std::string hostId = Switch(argc, argv, "cp");
  g_app = reinterpret_cast<HWND>(static_cast<intptr_t>(std::atol(Switch(argc, argv, "biw").c_str())));
  if (g_log) {
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + argv[i];
    std::fprintf(g_log, "%d\tstart\t%s\n", static_cast<int>(getpid()), args.c_str());
    std::fflush(g_log);
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &OwnerProc;
  wc.lpszClassName = u"BridgeFakeHostOwner";
  RegisterClassExW(&wc);
  HWND owner = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
  CIPCChannel channel;
  g_channel = &channel;
  DWORD app = 0;
  GetWindowThreadProcessId(g_app, &app);
  channel.Peers().Add(app);
  if (!channel.Start(owner, kOwnerMessage)) return 2;
  CString number;
  number.Format(u"%d", static_cast<int>(reinterpret_cast<intptr_t>(channel.GetChannelWindow())));
  Send(u"IPC_ProcessHost_OnInitReady",
       {CString(win32::Utf8ToUtf16(hostId)), number, CString(u"-1"), CString(u"-1")});
  const bool stay = std::getenv("BRIDGE_FAKE_HOST_STAY") != nullptr;
  // The timer wakes GetMessageW about every 100 ms, so the loop notices that the application's
  // window has gone even when no message arrives.
  SetTimer(owner, 1, 100, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && !stay && !IsWindow(g_app)) break;
    DispatchMessageW(&msg);
  }
  channel.Stop();
  return 0;
}
