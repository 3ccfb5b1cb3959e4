// Font enumeration over fontconfig, and memory device contexts to run it on.
//
// A family is a fontconfig family name (every name a font gives, localised
// ones included); a face is one style of it. Fonts without outlines (bitmap
// fonts) are reported as raster fonts.
#pragma once

#include "win32/base.h"
#include "win32/gdi.h"

#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_OUTLINE_PRECIS 8
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FW_NORMAL 400
#define FW_BOLD 700

#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;

struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
};

struct TEXTMETRICW {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
  LONG tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang;
  LONG tmDigitizedAspectX, tmDigitizedAspectY;
  WCHAR tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};

struct NEWTEXTMETRICW {
  TEXTMETRICW tm;
  DWORD ntmFlags;
  UINT ntmSizeEM, ntmCellHeight, ntmAvgWidth;
};

struct FONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
};

struct NEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
};

// The callback gets an ENUMLOGFONTEXW and a NEWTEXTMETRICEXW (both valid for
// the call only), the font type bits and the caller's value; 0 stops.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

// CreateCompatibleDC: a memory device context (a 1x1 picture); free with DeleteDC.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// EnumFontFamiliesExW: with an empty lfFaceName, one call per installed
// family; with a family name, one call per face (style) of that family, in
// name order. The character set does not narrow the result. Returns the last
// callback result, 1 when nothing was reported; 0 when fontconfig fails.
int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW logfont, FONTENUMPROCW proc, LPARAM lParam,
                        DWORD flags);
