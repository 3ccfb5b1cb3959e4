// Monitors, the work area, system metrics and DPI.
//
// With a display the monitors are those of RandR (the screen as one monitor
// without it) and the work area is the window manager's _NET_WORKAREA
// within each monitor (the monitor without one). Without a display there is
// one monitor of 1920 x 1080 whose work area is all of it.
#pragma once

#include "win32/base.h"
#include "win32/gdi.h"
#include "win32/window.h"

struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

#define MONITOR_DEFAULTTONULL 0u
#define MONITOR_DEFAULTTOPRIMARY 1u
#define MONITOR_DEFAULTTONEAREST 2u
#define MONITORINFOF_PRIMARY 1u
#define CCHDEVICENAME 32

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;
struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
};

#define SPI_GETWORKAREA 0x0030u
#define SPI_GETWHEELSCROLLLINES 0x0068u

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_CXPADDEDBORDER 92
#define SM_SWAPBUTTON 23

#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define USER_DEFAULT_SCREEN_DPI 96

// MonitorFromWindow/Point/Rect: the monitor holding (or nearest to, or
// primary for) the window, point or rectangle, as the flags say.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
// GetMonitorInfoW: fills MONITORINFO or MONITORINFOEXW (by cbSize).
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
// SystemParametersInfoW: SPI_GETWORKAREA (the primary monitor's work area
// into a RECT) and SPI_GETWHEELSCROLLLINES (3).
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID value, UINT winIni);
int GetSystemMetrics(int index);
// DPI: Xft.dpi of the display's resources, else 96; SetProcessDPIAware is
// accepted (pixels are never scaled by the layer).
UINT GetDpiForWindow(HWND hwnd);
UINT GetDpiForSystem();
// GetDeviceCaps: LOGPIXELSX and LOGPIXELSY (the DPI); 0 for other indexes.
int GetDeviceCaps(HDC hdc, int index);
BOOL SetProcessDPIAware();
BOOL IsProcessDPIAware();
