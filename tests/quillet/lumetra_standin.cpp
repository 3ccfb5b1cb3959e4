/*
 * Plays the application's end of the link to a browser host, so that tests can drive a real host
 * process. The channel hands incoming messages to a hidden owner window, whose procedure turns
 * them into Received records in m_received; WaitFor searches that list while it pumps. Nothing
 * arrives unless the thread that built the object pumps messages. StartHost has to succeed before
 * Send or CreateView, because it learns the host's window from the ready message.
 */
#include "lumetra_standin.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "IPCMessages.h"
#include "process_scan.h"
#include "PostBox.h"
#include "quillet_process.h"

namespace quillettest {
namespace {

// The number given to the channel at its start and tested in OwnerProc; both must use the same
// one.
constexpr UINT kOwnerMessage = 0x500;
const char16_t kOwnerClass[] = u"QuilletTestLumetraOwner";
const char16_t kParentClass[] = u"QuilletTestLumetraView";

std::string Mime(const std::string& path) {
  // The type depends on the text after the last dot and is case-sensitive, so "a.HTML" is sent as
  // application/octet-stream, like a path without a dot.
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript";
  if (ext == "png") return "image/png";
  if (ext == "mp4") return "video/mp4";
  return "application/octet-stream";
}

}  // namespace

LRESULT LumetraStandIn::OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<LumetraStandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The object pointer is stored only after the window exists, so messages sent during its
  // creation find none and take the default path.
  if (msg != kOwnerMessage || !self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // The message is owned here and freed on return; its texts are copied into the record first.
  std::unique_ptr<CParasHelper> m = postbox::Take<CParasHelper>(hwnd, msg, wParam);
  if (!m) return 0;
  Received r;
  r.name = win32::Utf16ToUtf8(m->m_name.Str());
  for (int i = 0; i < m->GetParamCount(); ++i) r.params.push_back(win32::Utf16ToUtf8(m->GetParam(i).Str()));
  self->m_received.push_back(r);
  return 0;
}

LumetraStandIn::LumetraStandIn(const std::string& folder)
    : m_folder(folder), m_tmp(folder + "/tmp") {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &OwnerProc;
  wc.lpszClassName = kOwnerClass;
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = kParentClass;
  RegisterClassExW(&wc);
  m_owner = CreateWindowExW(0, kOwnerClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                            nullptr);
  SetWindowLongPtrW(m_owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_parent = CreateWindowExW(0, kParentClass, u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                             nullptr, nullptr);
  // Started only after the window carries the object pointer, since OwnerProc would pass an
  // earlier message to the default procedure.
  m_channel.Start(m_owner, kOwnerMessage);

  m_web = std::make_unique<TestHttpServer>(
      [this](const TestHttpRequest& request) { return ServeFile(request); });
}

LumetraStandIn::~LumetraStandIn() {
  // A host that is still running is ended by force; the wait below gives it time to go before its
  // browser processes are looked up.
  if (m_host.pi.hProcess && WaitHostExit(0) == STILL_ACTIVE) TerminateProcess(m_host.pi.hProcess, 9);
  WaitHostExit(5000);
  for (int pid : BrowserProcesses()) kill(pid, SIGKILL);
  m_web.reset();
  // The channel stops before its owner window is destroyed, as it delivers to that window.
  m_channel.Stop();
  if (m_parent) DestroyWindow(m_parent);
  if (m_owner) DestroyWindow(m_owner);
}

std::string LumetraStandIn::Url(const std::string& path) const { return m_web->url(path); }

TestHttpAnswer LumetraStandIn::ServeFile(const TestHttpRequest& request) const {
  // Cuts off the query: "/a.html?x=1" becomes "/a.html". Without a question mark find returns npos
  // and the whole target is kept.
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path.find("..") != std::string::npos) return {404, "", Mime(path)};
  std::ifstream f(m_folder + "/www" + path, std::ios::binary);
  if (!f) return {404, "", Mime(path)};
  std::stringstream s;
  s << f.rdbuf();
  return {200, s.str(), Mime(path)};
}

bool LumetraStandIn::StartHost(int hostId, const std::vector<std::string>& extra,
                               const std::string& program) {
  // Must be set before the start, because the host inherits the environment as it is at that
  // moment.
  setenv("XDG_CONFIG_HOME", (m_folder + "/appdata").c_str(), 1);
  std::vector<std::string> args{"-ptype:12", "-cp:" + std::to_string(hostId),
                                "-biw:" + ipctest::HwndText(m_channel.GetChannelWindow()),
                                "--vx-kv=109"};
  args.insert(args.end(), extra.begin(), extra.end());
  if (!StartProgram(m_host, program, args, false)) return false;
  // The process id is known only now, and the host is added as a peer before its first message is
  // awaited.
  m_channel.Peers().Add(m_host.pi.dwProcessId);
  auto ready = WaitFor("IPC_ProcessHost_OnInitReady", nullptr, 30000);
  if (!ready) return false;
  m_hostWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(std::stol(ready->Param(1))));
  // A ready message with another host id or a null window counts as a failed start.
  return ready->Param(0) == std::to_string(hostId) && m_hostWindow;
}

bool LumetraStandIn::Send(CParasHelper* message) {
  const bool ok = m_channel.Send(m_hostWindow, message, TRUE) != 0;
  delete message;
  return ok;
}

bool LumetraStandIn::CreateView(DWORD viewId, const std::string& url, const std::string& context) {
  IPC_Process_CreateView create;
  create.viewId = viewId;
  create.parent = m_parent;
  create.left = 0;
  create.top = 0;
  create.width = 800;
  create.height = 600;
  create.context = CString(win32::Utf8ToUtf16(context));
  // The view must be created first, since the later messages refer to it by its id. Results of
  // Send are not checked here; a lost message shows up as a time-out below.
  Send(create.GetParas());
  IPC_View_Mute mute;
  mute.viewId = viewId;
  Send(mute.GetParas());
  IPC_View_Navigate navigate;
  navigate.viewId = viewId;
  navigate.url = CString(win32::Utf8ToUtf16(url));
  Send(navigate.GetParas());
  IPC_View_Show show;
  show.viewId = viewId;
  show.show = TRUE;
  Send(show.GetParas());
  const std::string id = std::to_string(viewId);
  auto ready = WaitFor("IPC_ViewHost_OnInitViewReady",
                       [&](const Received& r) { return r.Param(0) == id; });
  // A ready message whose second parameter is "0" means that the view was not made.
  return ready && ready->Param(1) != "0";
}

void LumetraStandIn::Pump(DWORD ms) {
  // The condition never holds, so the pumping lasts for the full time.
  ipctest::PumpUntil([] { return false; }, ms);
}

std::unique_ptr<Received> LumetraStandIn::WaitFor(const std::string& name,
                                                  const std::function<bool(const Received&)>& match,
                                                  DWORD timeoutMs, bool take) {
  std::unique_ptr<Received> found;
  ipctest::PumpUntil(
      [&] {
        // Searches from the oldest record, so a message that came before the call is found too.
        // Others stay in the list for later calls.
        for (size_t i = 0; i < m_received.size(); ++i) {
          if (m_received[i].name == name && (!match || match(m_received[i]))) {
            // Copied before the erase, which would destroy or overwrite the element.
            found.reset(new Received(m_received[i]));
            if (take) m_received.erase(m_received.begin() + static_cast<long>(i));
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

void LumetraStandIn::CloseChannel() { m_channel.Stop(); }

DWORD LumetraStandIn::WaitHostExit(DWORD timeoutMs) {
  // Gives 0, not STILL_ACTIVE, when no host was ever started.
  return m_host.pi.hProcess ? m_host.Wait(timeoutMs) : 0;
}

std::vector<int> LumetraStandIn::BrowserProcesses() const {
  // Processes are recognised by the profile folder in their arguments, so tests running side by
  // side need separate folders.
  return testsupport::ProcessesWith("--user-data-dir=" + m_folder);
}

}  // namespace quillettest
