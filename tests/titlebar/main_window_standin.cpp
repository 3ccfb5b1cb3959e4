/*
 * Starts the test display and skinned UI, and implements the window that logs private messages and
 * answers a tray's arrival. Tests read the log through Count and Last, and may clear it between
 * steps.
 */
#include "main_window_standin.h"

#include <sys/stat.h>

#include <cstdlib>

#include "PelmHost.h"
#include "TrayManager.h"

namespace titlebartest {

std::string Out() { return std::string(TYX_BIN_DIR) + "/titlebar_pictures/"; }

bool Started() {
  // The static runs this once, so a failure is remembered and not retried; without a display the
  // UI is not started.
  static const bool started = [] {
    mkdir(Out().c_str(), 0755);
    // The roaming application data of this test (the statistics and user files).
    setenv("XDG_CONFIG_HOME", (x11test::TempDir() + "/config").c_str(), 1);
    return x11test::StartDisplay() && InitPelmUI();
  }();
  return started;
}

UINT MainWindowStandIn::TaskbarCreatedMessage() {
  // The number is assigned at run time, so it cannot be a constant.
  static const UINT message = RegisterWindowMessageW(u"TaskbarCreated");
  return message;
}

int MainWindowStandIn::Count(UINT message) const {
  int n = 0;
  for (const Message& m : messages) n += m.message == message;
  return n;
}

MainWindowStandIn::Message MainWindowStandIn::Last(UINT message) const {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->message == message) return *it;
  return Message{0, 0, 0};
}

LRESULT MainWindowStandIn::OnPrivate(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
  messages.push_back(Message{message, wParam, lParam});
  return 1;
}

LRESULT MainWindowStandIn::OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL&) {
  ++taskbarCreated;
  if (tray) {
    // AddIcon changes nothing while an icon counts as added, so the old one goes first.
    if (tray->IsIconAdded()) tray->RemoveIcon();
    tray->AddIcon();
  }
  return 0;
}

}  // namespace titlebartest
