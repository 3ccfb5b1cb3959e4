// What the display tests of the title bar and the tray share: the test's own
// display with the skinned UI started once, and a stand-in for the main
// window (class "HalvoSelvaneMainWnd") that records the private messages it
// gets and puts a tray icon back when a tray manager appears.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "atlwin.h"
#include "win32.h"
#include "x11_session.h"

class TrayManager;

namespace titlebartest {

// Started: the display and the skinned UI, once per process; false when either failed.
bool Started();
// Out: the folder the screenshots are kept in (bin/titlebar_pictures/).
std::string Out();
using x11test::Distance;

class MainWindowStandIn : public ATL::CWindowImpl<MainWindowStandIn> {
 public:
  DECLARE_WND_CLASS(u"HalvoSelvaneMainWnd")

  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages;
  int taskbarCreated = 0;
  TrayManager* tray = nullptr;  // re-added on "TaskbarCreated" when set

  // Count: how many of that message arrived.
  int Count(UINT message) const;
  // Last: the last one of that message (message 0 when none).
  Message Last(UINT message) const;

  BEGIN_MSG_MAP(MainWindowStandIn)
  MESSAGE_RANGE_HANDLER(4000, 7999, OnPrivate)
  MESSAGE_HANDLER(TaskbarCreatedMessage(), OnTaskbarCreated)
  END_MSG_MAP()

  static UINT TaskbarCreatedMessage();

 private:
  LRESULT OnPrivate(UINT message, WPARAM wParam, LPARAM lParam, BOOL&);
  LRESULT OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL&);
};

}  // namespace titlebartest
