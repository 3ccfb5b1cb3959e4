/*
 * Receives a second start's command line through WM_COPYDATA and ends the program's message loop
 * by way of DestroyWindow and WM_DESTROY.
 */
#include "ShellMainWindow.h"

#include "CxLogger.h"
#include "Cutils.h"

namespace {
constexpr ULONG_PTR kSecondStartTag = 2024;
}  // namespace

CString SecondStartCommandLine(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kSecondStartTag || data->lpData == nullptr) return CString();
  // The record comes from another process: read no further than it says.
  const char16_t* text = static_cast<const char16_t*>(data->lpData);
  // The division drops an odd last byte: 7 bytes are 3 units. A text without a NUL ends at that
  // bound.
  const size_t units = data->cbData / sizeof(char16_t);
  size_t length = 0;
  while (length < units && text[length] != 0) ++length;
  return CString(text, static_cast<int>(length));
}

LRESULT CShellMainWindow::OnCopyData(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (data == nullptr || data->dwData != kSecondStartTag) {
    // Lets ATL pass a record with another tag on to default processing.
    handled = FALSE;
    return FALSE;
  }
  CXLOG(2, u"second start: %s", SecondStartCommandLine(data).GetString());
  Cutils::BringWindowToFront(m_hWnd);
  return TRUE;
}

LRESULT CShellMainWindow::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  DestroyWindow();
  return 0;
}

LRESULT CShellMainWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  PostQuitMessage(0);
  return 0;
}
