// Painting: device contexts over cairo, brushes, system colours and icons.
//
// A device context draws on the window through a cairo context (DcCairo).
// Without a display it draws into a picture of the client size that nobody
// sees, so painting code runs unchanged.
#pragma once

#include "win32/base.h"
#include "win32/window.h"

struct HDC__;
typedef HDC__* HDC;
typedef void* HGDIOBJ;
typedef DWORD COLORREF;

#define RGB(r, g, b)                                                                             \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xff))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xff))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xff))

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_BTNFACE 15
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNTEXT 18

#define WM_SETICON 0x0080u
#define WM_GETICON 0x007Fu
#define ICON_SMALL 0
#define ICON_BIG 1

#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_LOADFROMFILE 0x0010u
#define LR_DEFAULTSIZE 0x0040u
#define LR_SHARED 0x8000u

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// BeginPaint: the window's pending update area (empty when none) in
// rcPaint, validated; sends WM_ERASEBKGND first when erasing was asked for.
// The device context lives until EndPaint. Owner thread only.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
// EndPaint: shows what was drawn and frees the device context.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// GetDC: a device context of the whole client area; free with ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
// ValidateRect: takes the rectangle (null: all) out of the update area.
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// GetUpdateRect: the bounding box of the update area; FALSE when empty.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);

// Brushes: CreateSolidBrush makes one (free with DeleteObject); a class
// background may also be a system colour index plus one.
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
DWORD GetSysColor(int index);
// GetSysColorBrush: a shared brush of the system colour; never freed.
HBRUSH GetSysColorBrush(int index);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

// Icons. CreateIcon takes 32-bit pixels (B, G, R, A bytes, top row first) in
// xorBits; andBits is ignored (the alpha holds the mask). LoadImageW loads a
// PNG file with LR_LOADFROMFILE. LoadIconW knows IDI_APPLICATION. A module's
// icon resource id N (LoadIconW, or LoadImageW with IMAGE_ICON and
// MAKEINTRESOURCEW(N)) is the PNG file "resources/icon_N.png" in the module's
// folder; LoadIconW's icons are shared.
HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitsPixel,
                 const BYTE* andBits, const BYTE* xorBits);
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);

struct _cairo;
namespace win32 {
// DcCairo: the cairo context a device context draws with (owned by the DC),
// in client coordinates; null for an unknown DC.
_cairo* DcCairo(HDC hdc);
}  // namespace win32
