// A test window class: paints a known picture and records its messages.
#pragma once

#include <vector>

#include "win32.h"

namespace x11test {

struct Rec {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Messages received by test windows since the last Clear().
std::vector<Rec>& Log();
void Clear();
// Count: how many of `msg` arrived (for hwnd, or any window when null).
int Count(UINT msg, HWND hwnd = nullptr);
// Last: the last record of `msg`; false when none.
bool Last(UINT msg, Rec* out, HWND hwnd = nullptr);

// Options of a test window (kept in its user data).
struct Look {
  COLORREF left = RGB(255, 0, 0);   // left half
  COLORREF right = RGB(0, 0, 255);  // right half
  int captionHeight = 0;            // WM_NCHITTEST answers HTCAPTION above it
  POINT minTrack{0, 0};             // WM_GETMINMAXINFO minimum, when set
};
// The colour the test picture has at client point (x, y) of a w x h window:
// the two halves and a green 10 x 10 mark at (10, 10).
COLORREF PictureAt(const Look& look, int x, int y, int w, int h);

// MakeWindow: a window of the test class (CS_DBLCLKS), shown unless the style says otherwise.
HWND MakeWindow(const Look* look, DWORD style, int x, int y, int w, int h, HWND parent = nullptr);

}  // namespace x11test
