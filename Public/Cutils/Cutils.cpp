/*
 * Answers small questions about the application's folders, version, windows and URLs, mostly
 * through a few Windows calls whose failure becomes an empty string, 0 or a plain return. The
 * machine identifier, version, channel and logs folder are kept in function-local static strings
 * where empty means not known yet, so a failed lookup is tried again on the next call. Registry,
 * folder and executable-path helpers at the top serve several of the methods.
 */
#include "Cutils.h"

#include "CxLogger.h"
#include "FileHelpers.h"
#include "SupportLibrary.h"
#include "SystemInfo.h"
#include "VersionResource.h"

namespace {

const char16_t kRootKey[] = u"Software\\Lumetra";

// A text value of the current user's "Software\Lumetra"; at most maxBytes read.
CString ReadRootText(const char16_t* name, DWORD maxBytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRootKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return CString();
  // One unit more than the query may fill stays zero, so the text ends even if the stored value
  // has no terminator: 1024 bytes give 513 units. A value longer than maxBytes fails the query and
  // reads as empty.
  std::u16string buffer(maxBytes / 2 + 1, u'\0');
  DWORD bytes = maxBytes;
  CString value;
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&buffer[0]), &bytes) ==
      ERROR_SUCCESS)
    value = CString(buffer.c_str());
  RegCloseKey(key);
  return value;
}

bool IsFolder(const CString& path) {
  const DWORD a = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would make a missing path
  // look like a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

CString ExecutablePath() {
  char16_t path[1024] = {};
  GetModuleFileNameW(nullptr, path, 1024);
  return CString(path);
}

}  // namespace

CString Cutils::GetAppPath(const CString& relative) {
  const CString folder = GetParentFolder(ExecutablePath());
  return relative.IsEmpty() ? folder : CombinePath(folder, relative);
}

CString Cutils::GetThemesPath(const CString& name) {
  // The base ends in the executable's file name, so the ".." steps off that name and not out of
  // its folder.
  CString themes = CombinePath(ExecutablePath(), CString(u"..\\themes"));
  themes.Replace(u'/', u'\\');
  if (themes.IsEmpty() || themes[themes.GetLength() - 1] != u'\\') themes += u"\\";
  return name.IsEmpty() ? themes : themes + name;
}

CString Cutils::GetDownloadsFolder() {
  char16_t expanded[MAX_PATH] = {};
  const DWORD n = ExpandEnvironmentStringsW(u"%USERPROFILE%\\Downloads", expanded, MAX_PATH);
  // A result above MAX_PATH is the size the expansion would need, meaning the buffer does not hold
  // the whole path.
  if (n == 0 || n > MAX_PATH) return CString();
  const CString folder(expanded);
  if (!IsFolder(folder)) SHCreateDirectoryExW(nullptr, folder, nullptr);
  return folder;
}

void Cutils::OpenFolderAndSelectFile(const CString& path) {
  if (path.IsEmpty() || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
  const CString item = StripLongPathPrefix(path);
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(item);
  if (!list) {
    // Without an item list for the path itself, its parent folder is shown instead. Slashes are
    // unified first so that one ReverseFind locates the last separator.
    CString folder = item;
    folder.Replace(u'/', u'\\');
    const int slash = folder.ReverseFind(u'\\');
    if (slash > 0) list = ILCreateFromPathW(folder.Left(slash));
  }
  if (!list) return;
  // With a count of 0 the list names the item to select, and its parent is the folder opened; the
  // fallback folder thus appears selected inside its own parent.
  SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
  ILFree(list);
}

CString Cutils::GetMachineId() {
  static CString cached;
  if (!cached.IsEmpty()) return cached;
  HMODULE marvix = LoadSupportModule(LocateSupportLibrary(u"Marvix64.dll"));
  if (!marvix) return CString();
  FARPROC entry = GetProcAddress(marvix, "CreateObject");
  if (!entry) return CString();
  auto create = reinterpret_cast<SupportCreateObject>(reinterpret_cast<void (*)()>(entry));
  void* object = nullptr;
  if (FAILED(create(kMachineIdentityClass, &object)) || !object) return CString();
  auto* identity = static_cast<IMachineIdentity*>(object);
  char16_t id[50] = {};
  if (SUCCEEDED(identity->GetMachineId(id, 50))) {
    // Ends the text even if the identifier filled all 50 units.
    id[49] = 0;
    cached = CString(id);
  }
  identity->Release();
  return cached;
}

CString Cutils::GetAppVersion() {
  static CString cached;
  if (!cached.IsEmpty()) return cached;
  VS_FIXEDFILEINFO info{};
  CString version(u"0.0.0.0");
  if (GetFileFixedVersion(ExecutablePath(), &info) && info.dwSignature == 0xFEEF04BD) {
    version.Format(u"%d.%d.%d.%d", HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
                   HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS));
    cached = version;
  }
  return version;
}

void Cutils::AllowWindowMessage(UINT message) {
  HMODULE user32 = LoadLibrarySystem32(u"User32.dll");
  if (!user32) return;
  typedef BOOL (*FilterFunction)(UINT, DWORD);
  // Looked up at run time, so a system without this function just leaves the filter unchanged.
  if (FARPROC entry = GetProcAddress(user32, "ChangeWindowMessageFilter"))
    reinterpret_cast<FilterFunction>(reinterpret_cast<void (*)()>(entry))(message, 1);
  FreeLibrary(user32);
}

void Cutils::BringWindowToFront(HWND window) {
  BringWindowToTop(window);
  SetForegroundWindow(window);
  const DWORD self = GetCurrentThreadId();
  const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  // Sharing input state with the foreground thread helps the second SetForegroundWindow past the
  // system's limits on taking the foreground. The call with FALSE at the end must match it, or the
  // two threads stay attached.
  AttachThreadInput(self, foreground, TRUE);
  ShowWindow(window, SW_SHOWNORMAL);
  // Going top-most and straight back raises the window above the others without leaving it pinned
  // there.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  AttachThreadInput(self, foreground, FALSE);
}

CString Cutils::GetChannel() {
  static CString cached;
  if (cached.IsEmpty()) cached = ReadRootText(u"Channel", 1024);
  return cached;
}

CString Cutils::GetUserDataFilePath() {
  const CString folder = GetAppDataFolder();
  if (folder.IsEmpty()) return CString();
  if (!IsFolder(folder)) SHCreateDirectoryExW(nullptr, folder, nullptr);
  char16_t path[MAX_PATH] = {};
  // PathCombineW takes no buffer size and expects room for MAX_PATH units; null means the joined
  // path could not be made.
  if (!PathCombineW(path, folder, u"user.dat")) return CString();
  return CString(path);
}

CString Cutils::GetFileNameFromUrl(const CString& url) {
  if (url.IsEmpty()) return CString();
  CString u = url;
  u.Trim();
  // The query goes first because it may hold slashes of its own: "a/b.zip?u=/x" gives "b.zip", not
  // "x".
  const int query = u.Find(u'?');
  if (query >= 0) u = u.Left(query);
  const int slash = u.ReverseFind(u'/');
  if (slash < 0) return CString();
  CString name = u.Mid(slash + 1);
  const int backslash = name.ReverseFind(u'\\');
  return backslash < 0 ? name : name.Mid(backslash + 1);
}

uint64_t Cutils::GetFileSize(const CString& path) {
  if (!path.IsEmpty() && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return 0;
  if (IsFolder(path)) return 0;
  // Sharing only reads makes the open fail while another handle has the file open for writing, and
  // the size is then 0.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  const BOOL ok = GetFileSizeEx(file, &size);
  CloseHandle(file);
  return ok && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
}

CString Cutils::GetLogsFolder() {
  static CString cached;
  if (!cached.IsEmpty()) return cached;
  const CString inst = ReadRootText(u"InstPath", 1024);
  if (inst.IsEmpty() || !IsFolder(inst)) return CString();
  const CString logs = inst + u"\\User Data\\Logs\\";
  if (!IsFolder(logs)) SHCreateDirectoryExW(nullptr, logs, nullptr);
  cached = logs;
  return logs;
}

int GetWndStatus(HWND window) {
  int status = 0;
  const char16_t* word = u"正常";
  // Visibility comes first because a hidden window can still be minimised or maximised, and hidden
  // must win.
  if (!IsWindowVisible(window)) {
    status = 3;
    word = u"关闭";
  } else if (IsIconic(window)) {
    status = 1;
    word = u"最小化";
  } else if (IsZoomed(window)) {
    status = 2;
    word = u"最大化";
  }
  CXLOG(1, u"%s:%d %s", u"GetWndStatus", status, word);
  return status;
}

CString GetUrlHost(const CString& url) {
  char16_t host[2084] = {};
  DWORD size = 2084;
  // Comparing with S_OK instead of using SUCCEEDED makes S_FALSE count as no host too.
  if (UrlGetPartW(url, host, &size, URL_PART_HOSTNAME, 0) != S_OK) return CString();
  return CString(host);
}
