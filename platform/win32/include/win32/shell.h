// Shell services: folders made with their parents, unique names, the
// administrator test, starting documents and programs, showing files in the
// file manager, parts of URLs.
#pragma once

#include <string>

#include "win32/base.h"
#include "win32/com.h"
#include "win32/kernel.h"
#include "win32/window.h"

#define ERROR_BAD_PATHNAME 161L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_CANCELLED 1223L
#define ERROR_NO_ASSOCIATION 1155L

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_UNICODE 0x00004000u
#define SEE_MASK_NOASYNC 0x00000100u

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIconOrMonitor;
  HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;

// SHCreateDirectoryExW: creates the folder and its missing parents.
// ERROR_SUCCESS; ERROR_ALREADY_EXISTS when the folder is there, ERROR_FILE_EXISTS
// when a file is; ERROR_BAD_PATHNAME for a relative path; else the failure.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* sa);
// SHCreateDirectory: SHCreateDirectoryExW without attributes (SHELL32 ordinal 165).
int SHCreateDirectory(HWND owner, LPCWSTR path);
// PathYetAnotherMakeUniqueName: into unique (MAX_PATH units) the folder
// joined with longName when nothing is there, else with "stem (n).ext" for the
// first free n from 2; shortName is used when longName is null (ordinal 75).
// FALSE when nothing fits or no name is given.
BOOL PathYetAnotherMakeUniqueName(LPWSTR unique, LPCWSTR folder, LPCWSTR shortName,
                                  LPCWSTR longName);
// IsUserAnAdmin: TRUE for an elevated administrator: effective uid 0 (ordinal 680).
BOOL IsUserAnAdmin();
// ShellExecuteExW: verb "open" or none. An executable file, or a regular
// file named "*.exe" (given its owner's execute bit), runs itself with
// lpParameters split into an argument vector by the Windows rules; anything
// else goes to the desktop's opener (xdg-open) as one argument. Never a
// shell. With SEE_MASK_NOCLOSEPROCESS hProcess is the started process.
// hInstApp is 33 on success; FALSE with ERROR_FILE_NOT_FOUND for a missing
// program, ERROR_NO_ASSOCIATION for another verb.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// Item identifier lists: here one allocated absolute path.
struct ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef const PCUITEMID_CHILD* PCUITEMID_CHILD_ARRAY;
// ILCreateFromPathW: the list of an existing path, null when nothing is there; ILFree frees it.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path);
void ILFree(PIDLIST_ABSOLUTE list);
// SHOpenFolderAndSelectItems: asks the file manager over the session bus to
// show the item selected (org.freedesktop.FileManager1.ShowItems); without
// one, opens the item's folder with the desktop's opener.
HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count,
                                   PCUITEMID_CHILD_ARRAY items, DWORD flags);

#define URL_PART_SCHEME 1u
#define URL_PART_HOSTNAME 2u
#define URL_PART_USERNAME 3u
#define URL_PART_PASSWORD 4u
#define URL_PART_PORT 5u
#define URL_PART_QUERY 6u
// UrlGetPartW: a part of a URL of the form scheme://[user[:password]@]host[:port][/path][?query].
// S_OK with *size the units written; E_POINTER when out is too small (*size
// the units needed with the NUL); S_FALSE for an empty part; E_FAIL when the
// text is not such a URL.
HRESULT UrlGetPartW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD part, DWORD flags);

namespace win32 {
// OpenWithDesktop: runs xdg-open with the one argument (no shell); true when it started.
bool OpenWithDesktop(const std::u16string& target);
}  // namespace win32
