/*
 * Maps Windows folder identifiers to XDG and home directories, and builds the temp path and
 * expanded environment strings from the same sources. The shell calls all end in FolderFor, which
 * picks a directory from environment variables, the user-dirs.dirs file or a fixed default, and
 * gives an empty string for an unknown number. Directories are created only when the caller asks.
 * SHGetKnownFolderPath returns malloc memory that the caller releases with CoTaskMemFree.
 */
#include "win32/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "internal.h"
#include "win32/text.h"

// Downloads has no CSIDL; it gets a number of ours outside their range.
constexpr int kDownloads = 0x7F01;
const KNOWNFOLDERID FOLDERID_Downloads{kDownloads};
const KNOWNFOLDERID FOLDERID_Documents{CSIDL_PERSONAL};
const KNOWNFOLDERID FOLDERID_Desktop{CSIDL_DESKTOPDIRECTORY};
const KNOWNFOLDERID FOLDERID_RoamingAppData{CSIDL_APPDATA};
const KNOWNFOLDERID FOLDERID_LocalAppData{CSIDL_LOCAL_APPDATA};
const KNOWNFOLDERID FOLDERID_Videos{CSIDL_MYVIDEO};
const KNOWNFOLDERID FOLDERID_Pictures{CSIDL_MYPICTURES};
const KNOWNFOLDERID FOLDERID_Music{CSIDL_MYMUSIC};
const KNOWNFOLDERID FOLDERID_Profile{CSIDL_PROFILE};

namespace {

// Only absolute values count; a relative one is treated as if the variable were unset.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? std::string(v) : std::string();
}

std::string Home() {
  std::string h = Env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}

// A user folder from user-dirs.dirs (XDG_xxx_DIR="$HOME/yyy"), else $HOME/fallback.
std::string UserDir(const char* key, const char* fallback) {
  // The file is read again on each call, so edits take effect at once.
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = Home() + "/.config";
  std::ifstream f(config + "/user-dirs.dirs");
  const std::string want = std::string(key) + "=";
  for (std::string line; std::getline(f, line);) {
    // The key must start the line and be followed directly by "=", which also skips comment lines.
    if (line.compare(0, want.size(), want) != 0) continue;
    std::string v = line.substr(want.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With HOME=/home/u, "$HOME/Files" becomes "/home/u/Files".
    if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
    // A value that is still not absolute is passed over, and the search goes on to later lines and
    // finally the fallback.
    if (!v.empty() && v[0] == '/') return v;
  }
  return Home() + "/" + fallback;
}

std::string FolderFor(int csidl) {
  // Must come before the mask below, which would cut 0x7F01 down to 0x01.
  if (csidl == kDownloads) return UserDir("XDG_DOWNLOAD_DIR", "Downloads");
  // The low byte holds the folder number; flag bits above it are dropped.
  switch (csidl & 0xFF) {
    case CSIDL_APPDATA: {
      std::string c = Env("XDG_CONFIG_HOME");
      return c.empty() ? Home() + "/.config" : c;
    }
    case CSIDL_LOCAL_APPDATA: {
      std::string d = Env("XDG_DATA_HOME");
      return d.empty() ? Home() + "/.local/share" : d;
    }
    case CSIDL_COMMON_APPDATA: {
      const char* dirs = std::getenv("XDG_DATA_DIRS");
      // The variable is a colon-separated list, and only its first entry is used:
      // "/usr/share:/opt/share" gives "/usr/share".
      std::string first =
          dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
      return first.empty() || first[0] != '/' ? std::string("/usr/local/share") : first;
    }
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_PERSONAL:
      return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_MYMUSIC:
      return UserDir("XDG_MUSIC_DIR", "Music");
    case CSIDL_MYVIDEO:
      return UserDir("XDG_VIDEOS_DIR", "Videos");
    case CSIDL_MYPICTURES:
      return UserDir("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_PROFILE:
      return Home();
    case CSIDL_FONTS:
      return "/usr/share/fonts";
    default:
      return std::string();
  }
}

// Creation can be requested by the argument or by a flag inside csidl. The flag is removed before
// the lookup, since FolderFor compares the Downloads number in full.
std::string Resolve(int csidl, bool create) {
  std::string f = FolderFor(csidl & ~CSIDL_FLAG_CREATE);
  if (f.empty()) return f;
  if (create || (csidl & CSIDL_FLAG_CREATE)) win32::detail::MakeDirs(f);
  return f;
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path) return FALSE;
  std::u16string w = win32::Utf8ToUtf16(Resolve(csidl, create != FALSE));
  // The caller's buffer is taken to hold MAX_PATH units, terminator included, so 259 is the
  // longest path that fits. A longer or unknown one leaves an empty string.
  if (w.empty() || w.size() >= MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  std::memcpy(path, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  return TRUE;
}

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // FALSE here still allows creation, because Resolve also looks at the flag in csidl.
  return SHGetSpecialFolderPathW(owner, path, csidl, FALSE) ? S_OK : E_FAIL;
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE, LPWSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  std::string f = FolderFor(id.csidl);
  if (f.empty()) return E_INVALIDARG;
  if (flags & 0x8000) win32::detail::MakeDirs(f);  // KF_FLAG_CREATE
  std::u16string w = win32::Utf8ToUtf16(f);
  auto* out = static_cast<char16_t*>(std::malloc((w.size() + 1) * sizeof(char16_t)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  *path = out;
  return S_OK;
}

void CoTaskMemFree(void* memory) { std::free(memory); }

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  std::string t = Env("TMPDIR");
  if (t.empty()) t = "/tmp";
  // The result ends in a slash so that callers can append a file name directly.
  if (t.back() != '/') t.push_back('/');
  std::u16string w = win32::Utf8ToUtf16(t);
  // "/tmp/" needs a size of 6. A smaller buffer is left alone and 6 is returned; success returns
  // 5, without the terminator.
  if (!buffer || size <= w.size()) return static_cast<DWORD>(w.size() + 1);
  std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  return static_cast<DWORD>(w.size());
}

// Returns the units needed, terminator included, whether or not anything was copied. A short or
// null destination is left untouched, so a first call can ask for the size.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string in(source);
  std::u16string out;
  for (size_t i = 0; i < in.size();) {
    const size_t end = in[i] == u'%' ? in.find(u'%', i + 1) : std::u16string::npos;
    // A percent sign with no partner, or directly followed by another, is copied as it is and
    // scanning resumes at the next character.
    if (end == std::u16string::npos || end == i + 1) {
      out.push_back(in[i++]);
      continue;
    }
    // The folded name serves only the Windows names below. Other names go to getenv in their
    // original spelling, because its lookup is case-sensitive.
    const std::u16string name = win32::detail::FoldAscii(in.substr(i + 1, end - i - 1));
    std::string value;
    if (name == u"userprofile") {
      value = FolderFor(CSIDL_PROFILE);
    } else if (name == u"appdata") {
      value = FolderFor(CSIDL_APPDATA);
    } else if (name == u"localappdata") {
      value = FolderFor(CSIDL_LOCAL_APPDATA);
    } else if (name == u"temp" || name == u"tmp") {
      value = Env("TMPDIR");
      if (value.empty()) value = "/tmp";
      while (value.size() > 1 && value.back() == '/') value.pop_back();
    } else if (const char* env = std::getenv(win32::Utf16ToUtf8(in.substr(i + 1, end - i - 1)).c_str())) {
      value = env;
    } else {
      // An unknown variable stays in the text with both percent signs.
      out += in.substr(i, end - i + 1);
      i = end + 1;
      continue;
    }
    out += win32::Utf8ToUtf16(value);
    i = end + 1;
  }
  const DWORD needed = static_cast<DWORD>(out.size() + 1);
  if (destination && size >= needed)
    std::memcpy(destination, out.c_str(), needed * sizeof(char16_t));
  return needed;
}
