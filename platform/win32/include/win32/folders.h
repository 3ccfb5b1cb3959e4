// Known folders mapped to the XDG folders.
#pragma once

#include "win32/base.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS 0x0005
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000

struct KNOWNFOLDERID {
  int csidl;
};
typedef const KNOWNFOLDERID& REFKNOWNFOLDERID;
extern const KNOWNFOLDERID FOLDERID_Downloads;
extern const KNOWNFOLDERID FOLDERID_Documents;
extern const KNOWNFOLDERID FOLDERID_Desktop;
extern const KNOWNFOLDERID FOLDERID_RoamingAppData;
extern const KNOWNFOLDERID FOLDERID_LocalAppData;
extern const KNOWNFOLDERID FOLDERID_Videos;
extern const KNOWNFOLDERID FOLDERID_Pictures;
extern const KNOWNFOLDERID FOLDERID_Music;
extern const KNOWNFOLDERID FOLDERID_Profile;

// SHGetSpecialFolderPathW: fills MAX_PATH units. APPDATA is $XDG_CONFIG_HOME
// (~/.config), LOCAL_APPDATA $XDG_DATA_HOME (~/.local/share), COMMON_APPDATA
// $XDG_DATA_DIRS' first entry (/usr/local/share), the user folders the XDG user
// dirs (~/Desktop, ~/Documents, ...), PROFILE $HOME. create makes the folder.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
// SHGetFolderPathW: as above, S_OK or E_FAIL / E_INVALIDARG.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
// SHGetKnownFolderPath: a path allocated for the caller, freed with CoTaskMemFree.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, LPWSTR* path);
void CoTaskMemFree(void* memory);
// GetTempPathW: $TMPDIR or /tmp, with a trailing '/'; units written (needed when too small).
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// ExpandEnvironmentStringsW: replaces each %NAME% by its value: USERPROFILE
// is the profile folder, APPDATA and LOCALAPPDATA the application-data
// folders, TEMP and TMP the temporary folder (no trailing '/'), any other name
// the environment's value; an unknown name stays as written. Returns the
// units needed with the NUL (the text is written only when it fits), 0 for null.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
