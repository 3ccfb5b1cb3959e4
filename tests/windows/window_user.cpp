/*
 * Plays a user's part against a window whose own thread is busy in a modal loop. User::Start polls
 * from a second thread until the window shows, notes its rectangle, then performs the steps
 * through xdotool. No lock guards rect and shots, so Join has to come before the test reads them.
 * Parent logs messages as (message, wParam) pairs for Got to count.
 */
#include "window_user.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace windowstest {

Parent::Parent() {
  RECT r{0, 0, 1000, 700};
  Create(nullptr, r, u"owner", WS_POPUP | WS_VISIBLE, 0);
}

Parent::~Parent() {
  if (m_hWnd) DestroyWindow();
}

int Parent::Got(UINT message, WPARAM wParam) const {
  return static_cast<int>(std::count(messages.begin(), messages.end(), std::make_pair(message, wParam)));
}

LRESULT Parent::OnPrivate(UINT message, WPARAM wParam, LPARAM, BOOL&) {
  messages.emplace_back(message, wParam);
  return 1;
}

LRESULT Parent::OnRunCheck(UINT, WPARAM, LPARAM, BOOL&) {
  if (check) check();
  return 0;
}

void User::Start(HWND* watched, std::vector<Step> steps) {
  thread_ = std::thread([this, watched, steps] {
    // Waits about 10 seconds at most (1000 turns of 10 ms); afterwards only a handle that is still
    // null ends the run.
    for (int i = 0; i < 1000 && !(*watched && IsWindowVisible(*watched)); ++i) Sleep(10);
    if (!*watched) return;
    Sleep(400);
    GetWindowRect(*watched, &rect);
    for (const Step& s : steps) {
      if (!s.picture.empty()) {
        x11test::Shot shot;
        x11test::Screenshot(&shot, PicturesFolder() + s.picture);
        shots.push_back(shot);
      }
      // Points are relative to the rectangle read once above: with rect.left 200, x 30 clicks at
      // 230.
      const int x = s.screen ? s.x : rect.left + s.x, y = s.screen ? s.y : rect.top + s.y;
      std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(y)};
      if (!s.moveOnly) args.insert(args.end(), {"click", "1"});
      if (!x11test::Xdotool(args)) return;
      Sleep(s.pauseMs);
    }
    ok_ = true;
  });
}

bool User::Join() {
  if (thread_.joinable()) thread_.join();
  return ok_;
}

std::string PicturesFolder() {
  const std::string dir = std::string(TYX_BIN_DIR) + "/windows_pictures/";
  mkdir(dir.c_str(), 0755);
  return dir;
}

int LightPixels(const x11test::Shot& shot, RECT r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Distance(shot.At(x, y), 0xc9ccd1) < 50 || Distance(shot.At(x, y), 0xffffff) < 50 ||
          Distance(shot.At(x, y), 0x8a909a) < 30)
        ++n;
  return n;
}

}  // namespace windowstest
