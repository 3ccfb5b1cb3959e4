// Small services of the desktop application: its folders and files, the
// machine identifier, version and channel, Explorer, the window message
// filter, URL parts and file sizes. Stateless apart from per-process caches
// (filled only by a successful lookup). Called on the UI thread unless noted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "win32.h"
#include "win32/fonts.h"

// One entry of the open-file dialog's filter list.
struct FileFilterEntry {
  CString name;      // display name
  CString patterns;  // wildcard patterns separated by ";"
  BYTE enabled = 1;  // only enabled entries are offered
};

class Cutils {
 public:
  // SelectLocalFile: the open-file dialog over owner with "所有支持的文件" (every
  // enabled pattern) and then each enabled, named entry; the chosen paths in
  // the dialog's order, none when cancelled or failed.
  static std::vector<CString> SelectLocalFile(const std::vector<FileFilterEntry>& filters,
                                              HWND owner, bool multiple);
  // SelectDirectory: the folder picker over owner, opened at startFolder when
  // given; the chosen folder, empty when cancelled, failed or when
  // startFolder names no existing item.
  static CString SelectDirectory(HWND owner, const CString& startFolder);
  // GetAppPath: the executable's folder, joined with relative (CombinePath) when given.
  static CString GetAppPath(const CString& relative = CString());
  // GetThemesPath: the folder "themes" beside the executable, with a trailing
  // backslash, followed by name when given.
  static CString GetThemesPath(const CString& name = CString());
  // GetDownloadsFolder: "%USERPROFILE%\Downloads" expanded, created when
  // missing; no trailing backslash.
  static CString GetDownloadsFolder();
  // OpenFolderAndSelectFile: shows the item selected in the file manager;
  // nothing when the path is empty or nothing is there.
  static void OpenFolderAndSelectFile(const CString& path);
  // GetMachineId: the base library's machine identifier; empty on failure (cached).
  static CString GetMachineId();
  // GetAppVersion: the running executable's file version "a.b.c.d"; 0.0.0.0 without one (cached).
  static CString GetAppVersion();
  // AllowWindowMessage: lets the message through the window-message filter
  // (user32's ChangeWindowMessageFilter with add) when the system offers it.
  static void AllowWindowMessage(UINT message);
  // BringWindowToFront: brings a window of this process to the front, top-most for a moment.
  static void BringWindowToFront(HWND window);
  // GetChannel: "Channel" of the current user's "SOFTWARE\Lumetra"; empty when missing.
  static CString GetChannel();
  // GetUserDataFilePath: the "Lumetra" folder of the roaming application
  // data (created when missing) joined with "user.dat".
  static CString GetUserDataFilePath();
  // GetFileNameFromUrl: the last path segment of the URL (query cut, not decoded).
  static CString GetFileNameFromUrl(const CString& url);
  // GetFileSize: the file's size in bytes; 0 for nothing there, a folder or
  // a file that cannot be opened.
  static uint64_t GetFileSize(const CString& path);
  // GetLogsFolder: "InstPath" of "Software\Lumetra" followed by
  // "\User Data\Logs\", created when missing; empty (and looked up again next
  // time) when "InstPath" is missing or names no folder. Any thread.
  static CString GetLogsFolder();
};

// GetWndStatus: 3 hidden, else 1 minimised, else 2 maximised, else 0.
int GetWndStatus(HWND window);
// GetUrlHost: the host name of the URL; empty when it has none.
CString GetUrlHost(const CString& url);

// One installed face name, kept twice as the font list holds it.
struct FontInfo {
  CString faceName;
  CString fullName;
};
// The installed face names in the order of their UTF-16 code units.
typedef std::map<std::u16string, FontInfo> FontList;
// EnumFontFamilyProc: the family callback of EnumFontFamiliesExW; lParam is
// the FontList. Skips raster fonts, else enumerates the family's faces
// through EnumFontFaceProc. Always 1.
int CALLBACK EnumFontFamilyProc(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type,
                                LPARAM lParam);
// EnumFontFaceProc: the face callback; lParam is the FontList. Adds the face
// name once (one leading "@" removed), skipping raster fonts. Always 1.
int CALLBACK EnumFontFaceProc(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type,
                              LPARAM lParam);
