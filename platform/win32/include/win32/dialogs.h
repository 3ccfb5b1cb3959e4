// The common file dialogs: the open-file dialog (comdlg32) and the shell's
// file-open dialog object used as a folder picker (shobjidl).
//
// Both are modal: the owner is disabled and the calling thread keeps
// handling its messages until the user has answered. The dialog itself is
// zenity, run with an argument vector (never a shell). Paths are POSIX paths.
//
// Scripted answers: when $WIN32_DIALOG_ANSWERS names a file, no dialog is
// shown; each dialog takes the first line of that file (and leaves the rest
// for the next one): the chosen paths separated by tabs, an empty line (or no
// line left) for a cancelled dialog. Each such dialog appends the argument
// vector it would have run, tab-separated, as one line to the same path
// followed by ".log".
#pragma once

#include "win32/base.h"
#include "win32/com.h"
#include "win32/shell.h"
#include "win32/window.h"

// ---- the open-file dialog -------------------------------------------------------
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

#define CDERR_INITIALIZATION 0x0002u
#define CDERR_STRUCTSIZE 0x0001u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of NUL-ended name and ';'-separated patterns, then a NUL
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based: the filter shown first
  LPWSTR lpstrFile;    // the answer
  DWORD nMaxFile;      // units in lpstrFile
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEW* LPOPENFILENAMEW;

// GetOpenFileNameW: shows the dialog; TRUE when the user chose. lpstrFile then
// holds one full path, or with OFN_ALLOWMULTISELECT and several files (all of
// one folder) the folder and each name, every piece NUL-ended, with one more
// NUL at the end. FALSE when cancelled (CommDlgExtendedError 0) or failed.
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
// CommDlgExtendedError: why the last dialog of this thread failed; 0 after a cancel.
DWORD CommDlgExtendedError();

// ---- the shell's file-open dialog object ---------------------------------------
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_ALL 0x17u

enum SIGDN : int { SIGDN_FILESYSPATH = static_cast<int>(0x80058000) };

// Options of the file dialog.
#define FOS_PICKFOLDERS 0x00000020u
#define FOS_FORCEFILESYSTEM 0x00000040u
#define FOS_PATHMUSTEXIST 0x00000800u
#define FOS_FILEMUSTEXIST 0x00001000u
typedef DWORD FILEOPENDIALOGOPTIONS;

// An item of the file system: one existing path.
struct IShellItem : IUnknown {
  // GetDisplayName: SIGDN_FILESYSPATH only; the path in task memory (CoTaskMemFree).
  STDMETHOD(GetDisplayName)(SIGDN kind, LPWSTR* name) PURE;
};
DECLARE_UUIDOF(IShellItem, "43826d1e-e718-42ee-bc55-a1e261c37bfe")

struct IModalWindow : IUnknown {
  // Show: S_OK when the user chose, HRESULT_FROM_WIN32(ERROR_CANCELLED) after a cancel.
  STDMETHOD(Show)(HWND owner) PURE;
};
DECLARE_UUIDOF(IModalWindow, "b4db1657-70d7-485e-8e3e-6fcb5a5c1802")

struct IFileDialog : IModalWindow {
  STDMETHOD(SetOptions)(FILEOPENDIALOGOPTIONS options) PURE;
  STDMETHOD(GetOptions)(FILEOPENDIALOGOPTIONS* options) PURE;
  // SetFolder: the folder shown first (the dialog keeps a reference).
  STDMETHOD(SetFolder)(IShellItem* folder) PURE;
  // GetResult: the chosen item, referenced for the caller; E_UNEXPECTED before a choice.
  STDMETHOD(GetResult)(IShellItem** item) PURE;
};
DECLARE_UUIDOF(IFileDialog, "42f85136-db7e-439c-85f1-e4075d135fc8")

struct IFileOpenDialog : IFileDialog {};
DECLARE_UUIDOF(IFileOpenDialog, "d57c7288-d4ad-4768-be02-9d969532d960")

struct FileOpenDialog;
DECLARE_UUIDOF(FileOpenDialog, "dc1c5a9c-e88a-4dde-a5a1-60f82a20aef7")
#define CLSID_FileOpenDialog __uuidof(FileOpenDialog)
#define IID_IFileOpenDialog __uuidof(IFileOpenDialog)
#define IID_IShellItem __uuidof(IShellItem)

struct IBindCtx;
// CoCreateInstance: an object of the layer's built-in classes (the file-open
// dialog), referenced for the caller; REGDB_E_CLASSNOTREG for any other class.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         LPVOID* object);
// SHCreateItemFromParsingName: the item of an existing path, referenced for the
// caller; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when nothing is there.
HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx* context, REFIID riid, void** item);
