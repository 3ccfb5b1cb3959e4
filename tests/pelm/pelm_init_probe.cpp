// Starts the skinned UI from its own folder and says how it went:
// "before <PelmScale of 40 before the start-up>", "init <0|1> cwd <current directory>", "scale <PelmScale of 40>", then, when
// a layout is named, whether it loads and the size it gave its host:
// "layout <0|1> <width>x<height>".
#include <cstdio>
#include <string>

#include "PelmHost.h"
#include "atlwin.h"

namespace {
class Host : public ATL::CWindowImpl<Host> {
 public:
  BEGIN_MSG_MAP(Host)
  END_MSG_MAP()
};
}  // namespace

int main(int argc, char** argv) {
  std::printf("before %d\n", PelmScale(40));
  const bool ok = InitPelmUI();
  char16_t cwd[4096] = {};
  GetCurrentDirectoryW(4096, cwd);
  std::printf("init %d cwd %s\nscale %d\n", ok ? 1 : 0, win32::Utf16ToUtf8(cwd).c_str(), PelmScale(40));
  if (argc > 1) {
    Host host;
    RECT r{0, 0, 200, 100};
    host.Create(nullptr, r, u"probe", WS_POPUP, 0);
    SkinWindowParts parts;
    const bool loaded = LoadSkinLayout(host.m_hWnd, win32::Utf8ToUtf16(argv[1]).c_str(), false, &parts);
    RECT client{};
    GetClientRect(host.m_hWnd, &client);
    std::printf("layout %d %dx%d\n", loaded ? 1 : 0, static_cast<int>(client.right), static_cast<int>(client.bottom));
    parts = SkinWindowParts();
    host.DestroyWindow();
  }
  std::fflush(stdout);
  return 0;
}
