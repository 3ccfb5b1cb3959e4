// The system message box (user32's MessageBoxW).
//
// The box is modal: the owner is disabled and the calling thread keeps
// handling its messages until the user has answered. It is zenity, run with
// an argument vector (never a shell), its texts shown without markup.
//
// Scripted answers: when $WIN32_MESSAGEBOX_ANSWERS names a file, no box is
// shown; each box takes the first line of that file (and leaves the rest for
// the next one): "OK" answers IDOK, anything else (or no line left) IDCANCEL.
// Each such box appends its caption, a tab and its text (newlines as "\n")
// as one line to the same path followed by ".log".
#pragma once

#include "win32/base.h"
#include "win32/window.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

// MessageBoxW: shows the text with the caption and the buttons of type
// (MB_OK or MB_OKCANCEL); IDOK or IDCANCEL (closing the box cancels; an
// MB_OK box always answers IDOK). 0 when no box could be shown.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
