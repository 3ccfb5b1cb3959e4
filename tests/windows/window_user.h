// What the windows' display tests share: a parent window that records the
// messages it gets, and a user on another thread who waits for a modal
// window to show, takes pictures and clicks points inside it (xdotool).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "atlwin.h"
#include "x11_session.h"

namespace windowstest {

// The owner of the windows under test: visible at 0,0 (1000 x 700); keeps
// each message from 4000 to 7999 with its wParam, and runs the check it is
// given when it gets kRunCheck.
class Parent : public ATL::CWindowImpl<Parent> {
 public:
  enum : UINT { kRunCheck = WM_APP + 1 };
  BEGIN_MSG_MAP(Parent)
  MESSAGE_RANGE_HANDLER(4000, 7999, OnPrivate)
  MESSAGE_HANDLER(kRunCheck, OnRunCheck)
  END_MSG_MAP()
  Parent();
  ~Parent() override;
  // Got: how often the message came with that wParam.
  int Got(UINT message, WPARAM wParam) const;
  std::vector<std::pair<UINT, WPARAM>> messages;
  std::function<void()> check;

 private:
  LRESULT OnPrivate(UINT message, WPARAM wParam, LPARAM, BOOL&);
  LRESULT OnRunCheck(UINT, WPARAM, LPARAM, BOOL&);
};

// One step of the user: a click at a point of the watched window (or of the
// screen when `screen`), then a pause; or, with a check, a check run on the
// UI thread through the parent.
struct Step {
  int x = 0, y = 0;
  int pauseMs = 300;
  bool screen = false;
  bool moveOnly = false;  // the pointer moves there without a click
  std::string picture;  // when set, a screenshot kept under this name first
};

class User {
 public:
  // Start: on a thread of its own, waits for *watched to be visible, then takes the steps.
  void Start(HWND* watched, std::vector<Step> steps);
  // Join: waits for the steps to end; true when every one was taken.
  bool Join();
  RECT rect{};                   // the watched window, once shown
  std::vector<x11test::Shot> shots;

 private:
  std::thread thread_;
  std::atomic<bool> ok_{false};
};

// PicturesFolder: bin/windows_pictures (made on first use), with a slash.
std::string PicturesFolder();
using x11test::Distance;
// LightPixels: pixels close to the theme's light text colours inside r.
int LightPixels(const x11test::Shot& shot, RECT r);

}  // namespace windowstest
