/*
 * Maps Windows shell calls onto a Linux desktop. Paths are turned into POSIX form first; programs
 * are started directly, while documents and links go to xdg-open. Launches pass through
 * StartDetached, which gives the child a waiting thread and, on request, hands the caller a
 * process handle to close. Showing an item asks the file manager over D-Bus and falls back to
 * opening a folder.
 */
#include "win32/shell.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/cstring.h"
#include "win32/files.h"
#include "win32/process.h"
#include "win32/text.h"

namespace {

bool IsAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

// Starts the command line (Windows quoting, no shell) and lets a thread of
// its own wait for its end, so that it leaves no zombie. With keep the caller
// gets a handle of its own.
bool StartDetached(const std::u16string& commandLine, LPCWSTR directory, HANDLE* keep) {
  // CreateProcessW takes a writable command line, so it gets a copy.
  std::u16string cl = commandLine;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &cl[0], nullptr, nullptr, FALSE, 0, nullptr,
                      directory && *directory ? directory : nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  // Must happen before the thread starts, because the thread may close pi.hProcess at once. With
  // two handles, neither side can close the other's.
  if (keep) DuplicateHandle(GetCurrentProcess(), pi.hProcess, GetCurrentProcess(), keep, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
  HANDLE process = pi.hProcess;
  std::thread([process] {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }).detach();
  return true;
}

bool IsExecutableFile(const std::string& p) {
  struct stat st{};
  // The regular-file test matters because on a directory the execute bit means search permission.
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// A regular file named "*.exe" is a program by the Windows rule, whatever
// its mode (a downloaded installer has no execute bit): it gets its owner's
// execute bit so that it runs as one.
bool MakeProgramFileRunnable(const std::string& p) {
  if (p.size() < 4 || strcasecmp(p.c_str() + p.size() - 4, ".exe") != 0) return false;
  struct stat st{};
  if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (access(p.c_str(), X_OK) == 0) return true;
  // Only the owner's bit is added, so 0644 becomes 0744. The second access call checks that this
  // helps the current user, who need not be the owner.
  return chmod(p.c_str(), (st.st_mode & 07777) | S_IXUSR) == 0 && access(p.c_str(), X_OK) == 0;
}

std::string FileUri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

namespace win32 {
bool OpenWithDesktop(const std::u16string& target) {
  if (target.empty()) return false;
  // A target that looks like an option is taken as a relative path.
  const std::u16string t = target[0] == u'-' ? u"./" + target : target;
  // Quoting keeps a target with blanks as one argument.
  return StartDetached(u"xdg-open " + QuoteArgument(t), nullptr, nullptr);
}
}  // namespace win32

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  if (!path || !*path) return ERROR_BAD_PATHNAME;
  std::string p = win32::PosixPath(path);
  if (!IsAbsolute(p)) return ERROR_BAD_PATHNAME;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st{};
  // An existing target is reported as an error, with separate codes for a directory and for
  // anything else.
  if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  for (size_t at = 1; at != std::string::npos;) {
    // Makes one level per round: "/a/b" gives "/a", and then, with no slash left, the full path,
    // which ends the loop. Levels made before a failure stay in place.
    at = p.find('/', at + 1);
    const std::string part = at == std::string::npos ? p : p.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
             : errno == ENAMETOOLONG           ? ERROR_FILENAME_EXCED_RANGE
                                               : ERROR_ACCESS_DENIED;
    }
  }
  // EEXIST was tolerated above, so this confirms that the last level really is a directory and not
  // a file that appeared meanwhile.
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_FILE_EXISTS;
}

int SHCreateDirectory(HWND owner, LPCWSTR path) { return SHCreateDirectoryExW(owner, path, nullptr); }

BOOL PathYetAnotherMakeUniqueName(LPWSTR unique, LPCWSTR folder, LPCWSTR shortName,
                                  LPCWSTR longName) {
  if (!unique) return FALSE;
  // Set early, so that a FALSE result leaves an empty string in the buffer.
  unique[0] = 0;
  LPCWSTR name = longName && *longName ? longName : shortName;
  if (!folder || !name || !*name) return FALSE;
  const std::u16string n(name);
  // The number goes before the last dot: "report.txt" is tried as it is, then as "report (2).txt",
  // up to 9999. A name without a dot gets it at the end.
  const size_t dot = n.rfind(u'.');
  const std::u16string stem = dot == std::u16string::npos ? n : n.substr(0, dot);
  const std::u16string ext = dot == std::u16string::npos ? std::u16string() : n.substr(dot);
  char16_t candidate[MAX_PATH];
  for (int i = 1; i < 10000; ++i) {
    const std::u16string file =
        i == 1 ? n : stem + u" (" + win32::Utf8ToUtf16(std::to_string(i)) + u")" + ext;
    if (!PathCombineW(candidate, folder, file.c_str())) return FALSE;
    // Nothing is created here, so the name is free only as of this check. The copy needs room for
    // the whole path and its terminator.
    if (GetFileAttributesW(candidate) == INVALID_FILE_ATTRIBUTES) {
      std::memcpy(unique, candidate, (win32::WideLength(candidate) + 1) * sizeof(char16_t));
      return TRUE;
    }
  }
  return FALSE;
}

BOOL IsUserAnAdmin() { return geteuid() == 0 ? TRUE : FALSE; }

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile || !*info->lpFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared first, so the caller finds no stale handle after a later failure.
  info->hProcess = nullptr;
  if (info->lpVerb && *info->lpVerb && lstrcmpiW(info->lpVerb, u"open") != 0) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return FALSE;
  }
  const std::u16string file(info->lpFile);
  const std::string posix = win32::PosixPath(file);
  // StartDetached fills hProcess only when the caller asked for it; the caller then has to close
  // it.
  HANDLE* keep = (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? &info->hProcess : nullptr;
  bool started;
  // The order matters: the file mode is changed only if the file is not executable already.
  if (IsExecutableFile(posix) || MakeProgramFileRunnable(posix)) {
    std::u16string cl = win32::QuoteArgument(win32::Utf8ToUtf16(posix));
    // Parameters are appended unquoted because they are already a command-line tail that may hold
    // several arguments.
    if (info->lpParameters && *info->lpParameters) cl += u" " + std::u16string(info->lpParameters);
    started = StartDetached(cl, info->lpDirectory, keep);
  } else if (file.find(u"://") == std::u16string::npos && access(posix.c_str(), F_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  } else {
    std::u16string target =
        file.find(u"://") == std::u16string::npos ? win32::Utf8ToUtf16(posix) : file;
    if (target[0] == u'-') target = u"./" + target;
    // With keep set, the handle belongs to xdg-open, not to the application it launches.
    started = StartDetached(u"xdg-open " + win32::QuoteArgument(target), nullptr, keep);
  }
  if (!started) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Callers of this API read a value above 32 as success.
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(33));
  return TRUE;
}

// The type behind the PIDLIST pointers here: just one POSIX path, owned by the caller until
// ILFree.
struct ITEMIDLIST {
  std::string path;
};

PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path) {
  if (!path || !*path) return nullptr;
  std::string p = win32::PosixPath(path);
  // Only absolute, existing paths get a list, so SHOpenFolderAndSelectItems can count on a slash
  // in the path.
  if (!IsAbsolute(p) || access(p.c_str(), F_OK) != 0) return nullptr;
  return new ITEMIDLIST{p};
}

void ILFree(PIDLIST_ABSOLUTE list) { delete list; }

HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT, PCUITEMID_CHILD_ARRAY,
                                   DWORD) {
  if (!folder) return E_INVALIDARG;
  // The list itself names the item to show; the child array is not used.
  const std::u16string uri = win32::Utf8ToUtf16(FileUri(folder->path));
  // The uri is percent-encoded, so it cannot end the array literal early.
  const std::u16string cl =
      u"gdbus call --session --dest org.freedesktop.FileManager1 --object-path "
      u"/org/freedesktop/FileManager1 --method org.freedesktop.FileManager1.ShowItems " +
      win32::QuoteArgument(u"['" + uri + u"']") + u" \"\"";
  HANDLE process = nullptr;
  if (StartDetached(cl, nullptr, &process)) {
    const bool answered = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    // Starts as a failure, so a call that has not ended within five seconds leads to the fallback
    // like one that returned an error.
    DWORD code = 1;
    if (answered) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (code == 0) return S_OK;
  }
  std::string parent = folder->path;
  struct stat st{};
  if (!(stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    size_t slash = parent.rfind('/');
    // For "/a.txt" the slash is at 0 and the plain substring would be empty, hence the special
    // case.
    parent = slash == 0 ? "/" : parent.substr(0, slash);
  }
  return win32::OpenWithDesktop(win32::Utf8ToUtf16(parent)) ? S_OK : E_FAIL;
}

HRESULT UrlGetPartW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD part, DWORD) {
  if (!url || !out || !size) return E_INVALIDARG;
  const std::u16string u(url);
  const size_t colon = u.find(u"://");
  if (colon == std::u16string::npos || colon == 0) return E_FAIL;
  std::u16string result;
  const size_t authStart = colon + 3;
  // The authority ends at the first of these characters, or at the end of the text.
  size_t authEnd = u.find_first_of(u"/?#", authStart);
  if (authEnd == std::u16string::npos) authEnd = u.size();
  const std::u16string auth = u.substr(authStart, authEnd - authStart);
  // Takes the last @, so one inside the user part does not cut the host. In "user@host:8080" the
  // user is "user", the host "host" and the port "8080".
  const size_t at = auth.rfind(u'@');
  const std::u16string user = at == std::u16string::npos ? u"" : auth.substr(0, at);
  const std::u16string hostPort = at == std::u16string::npos ? auth : auth.substr(at + 1);
  const size_t portColon = hostPort.rfind(u':');
  switch (part) {
    case URL_PART_SCHEME:
      result = u.substr(0, colon);
      break;
    case URL_PART_HOSTNAME:
      result = portColon == std::u16string::npos ? hostPort : hostPort.substr(0, portColon);
      break;
    case URL_PART_USERNAME:
      result = user.substr(0, user.find(u':'));
      break;
    case URL_PART_PASSWORD:
      result = user.find(u':') == std::u16string::npos ? u"" : user.substr(user.find(u':') + 1);
      break;
    case URL_PART_PORT:
      result = portColon == std::u16string::npos ? u"" : hostPort.substr(portColon + 1);
      break;
    case URL_PART_QUERY: {
      const size_t q = u.find(u'?', authEnd);
      // Without a fragment the length is computed from npos and stays huge, and substr clamps it
      // to the end of the text.
      if (q != std::u16string::npos) result = u.substr(q + 1, u.find(u'#', q) - q - 1);
      break;
    }
    default:
      return E_INVALIDARG;
  }
  // size goes in as the capacity with terminator. If too small, it comes back as the needed
  // capacity, also with terminator; on success it is the length without it.
  if (result.size() + 1 > *size) {
    *size = static_cast<DWORD>(result.size() + 1);
    return E_POINTER;
  }
  std::memcpy(out, result.c_str(), (result.size() + 1) * sizeof(char16_t));
  *size = static_cast<DWORD>(result.size());
  // A missing part is no failure: the caller gets an empty string and S_FALSE.
  return result.empty() ? S_FALSE : S_OK;
}
