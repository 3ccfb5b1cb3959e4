// The clipboard over the display's CLIPBOARD selection, and global memory.
//
// CF_TEXT holds UTF-8 bytes and CF_UNICODETEXT UTF-16; both are offered to
// other programs as UTF8_STRING (and STRING, TEXT, text/plain). Text read
// from another program is at most 16 MiB. Without a display the clipboard is
// this process's own.
#pragma once

#include "win32/base.h"
#include "win32/window.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define CF_TEXT 1u
#define CF_UNICODETEXT 13u
#define CF_HDROP 15u

// Global memory: a block of `bytes`; GlobalLock gives its address (for
// GMEM_FIXED blocks the handle itself), GlobalFree releases it.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);

// OpenClipboard: one thread of the process at a time; FALSE while another
// holds it. EmptyClipboard makes this process the owner of the selection.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// SetClipboardData: takes ownership of the global block (CF_TEXT or
// CF_UNICODETEXT, up to its terminator); returns it, null on failure.
HANDLE SetClipboardData(UINT format, HANDLE memory);
// GetClipboardData: a block owned by the clipboard (valid until it changes or
// is closed); asks the selection's owner when that is another program.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
