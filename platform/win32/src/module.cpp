/*
 * Gives Windows-style module loading on top of dlopen. A name is first matched against a table of
 * built-in system libraries, whose handles are addresses inside that table. Other names become
 * shared-object names, and those without a folder are tried in the program's folder, the
 * configured folders and then dlopen's own search. Since a handle can be of either kind, the calls
 * that take one test for a built-in before passing it to the dl functions. The configured folders
 * and the default search flags are process-wide and share one mutex.
 */
#include "win32/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "win32/desktop.h"
#include "win32/display.h"
#include "win32/files.h"
#include "win32/folders.h"
#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/shell.h"
#include "win32/text.h"
#include "win32/token.h"
#include "win32/window.h"

namespace win32 {
namespace {

std::u16string Slashes(const std::u16string& name) {
  std::u16string s = name;
  for (auto& c : s) {
    if (c == u'\\') c = u'/';
  }
  return s;
}

// Folds only `s`, and only A to Z, so the suffix must be given in lower case: Setup.EXE matches
// .exe, while a suffix of .EXE would match nothing.
bool EndsWithNoCase(const std::u16string& s, const std::u16string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t a = s[s.size() - suffix.size() + i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char16_t>(a + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// Turns tools\Setup.exe into tools/Setup, unless tools/Setup.exe is an executable file, when only
// the slashes change. A bare Setup.exe loses its suffix without a look at the disk.
std::u16string MapProgramName(const std::u16string& name) {
  std::u16string s = Slashes(name);
  // A program file that exists under its Windows name (a downloaded
  // installer) is that file itself.
  if (EndsWithNoCase(s, u".exe") &&
      !(s.find(u'/') != std::u16string::npos && access(Utf16ToUtf8(s).c_str(), X_OK) == 0))
    s.resize(s.size() - 4);
  return s;
}

// A name without .dll only has its slashes changed, so a ready .so name passes through. Otherwise
// bin\Foo.dll becomes bin/libFoo.so, and libfoo.dll becomes libfoo.so without a second prefix.
std::u16string MapLibraryName(const std::u16string& name) {
  std::u16string s = Slashes(name);
  if (!EndsWithNoCase(s, u".dll")) return s;
  s.resize(s.size() - 4);
  size_t slash = s.rfind(u'/');
  // The prefix belongs on the file part, not at the front of the path: for bin/Foo the slash is at
  // 3 and `base` is 4.
  size_t base = slash == std::u16string::npos ? 0 : slash + 1;
  // The folded copy serves the comparisons only. The result is built from `s`, because letter case
  // counts in file names here.
  const std::u16string file = detail::FoldAscii(s.substr(base));
  // The media description library is the system's own.
  if (file == u"mediainfo") return u"libmediainfo.so.0";
  if (file.compare(0, 3, u"lib") == 0) return s + u".so";
  return s.substr(0, base) + u"lib" + s.substr(base) + u".so";
}

// The running program's folder without a trailing slash. It is empty when the link can't be read,
// and also for a program directly in the root.
std::u16string ModuleFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return u"";
  // readlink writes no terminator, so the string takes its length from `n`.
  std::string p(buf, n);
  size_t slash = p.rfind('/');
  return Utf8ToUtf16(slash == std::string::npos ? std::string() : p.substr(0, slash));
}

}  // namespace win32

namespace {

// Guards the three variables below. It is not recursive, so don't hold it while calling code that
// may come back into these functions.
std::mutex g_dllDirMutex;
std::string g_dllDir;
// Slot i belongs to cookie i + 1. A removed folder stays as an empty string, so the list doesn't
// shrink.
std::vector<std::string> g_userDirs;
// Stands in for the flags of a load that passes none; zero here means the folders are searched.
DWORD g_defaultSearch = 0;

template <typename F>
FARPROC Fn(F* f) {
  // Through the generic function type, which converts without a warning.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

struct BuiltinExport {
  const char* name;
  FARPROC function;
};
struct BuiltinOrdinal {
  WORD ordinal;
  FARPROC function;
};
// A system library of the layer: its exports are the layer's own functions.
struct BuiltinModule {
  const char16_t* name;  // lower case, without ".dll"
  std::vector<BuiltinExport> exports;
  std::vector<BuiltinOrdinal> ordinals;
};

// The address of an element is its module handle, so the table must not change once built: growing
// the vector could move the elements and orphan handles already given out. An entry with empty
// lists, such as ntdll, still loads, but GetProcAddress on it ends in ERROR_PROC_NOT_FOUND. A
// function to be found by number needs a row in the second list too, as 680 for IsUserAnAdmin.
const std::vector<BuiltinModule>& Builtins() {
  // Never destroyed: threads still running while the process's statics go
  // (a statistics sender stopped from its own destructor) look modules up.
  static const std::vector<BuiltinModule>& modules = *new std::vector<BuiltinModule>{
      {u"kernel32",
       {{"AddDllDirectory", Fn(&AddDllDirectory)},
        {"RemoveDllDirectory", Fn(&RemoveDllDirectory)},
        {"SetDefaultDllDirectories", Fn(&SetDefaultDllDirectories)},
        {"SetDllDirectoryW", Fn(&SetDllDirectoryW)},
        {"LoadLibraryW", Fn(&LoadLibraryW)},
        {"LoadLibraryExW", Fn(&LoadLibraryExW)},
        {"GetProcAddress", Fn(&GetProcAddress)},
        {"FreeLibrary", Fn(&FreeLibrary)},
        {"GetModuleHandleW", Fn(&GetModuleHandleW)},
        {"GetModuleFileNameW", Fn(&GetModuleFileNameW)},
        {"GetNativeSystemInfo", Fn(&GetNativeSystemInfo)},
        {"GetComputerNameW", Fn(&GetComputerNameW)},
        {"GetSystemInfo", Fn(&GetSystemInfo)},
        {"GetCommandLineW", Fn(&GetCommandLineW)},
        {"GetCurrentProcessId", Fn(&GetCurrentProcessId)},
        {"GetCurrentThreadId", Fn(&GetCurrentThreadId)},
        {"GetTickCount64", Fn(&GetTickCount64)},
        {"CreateMutexW", Fn(&CreateMutexW)},
        {"CloseHandle", Fn(&CloseHandle)},
        {"GetLastError", Fn(&GetLastError)},
        {"SetLastError", Fn(&SetLastError)},
        {"GetTempPathW", Fn(&GetTempPathW)},
        {"GetEnvironmentVariableW", Fn(&GetEnvironmentVariableW)}},
       {}},
      {u"user32",
       {{"FindWindowW", Fn(&FindWindowW)},
        {"IsWindow", Fn(&IsWindow)},
        {"PostMessageW", Fn(&PostMessageW)},
        {"SendMessageW", Fn(&SendMessageW)},
        {"SendMessageTimeoutW", Fn(&SendMessageTimeoutW)},
        {"RegisterWindowMessageW", Fn(&RegisterWindowMessageW)},
        {"GetWindowThreadProcessId", Fn(&GetWindowThreadProcessId)},
        {"ShowWindow", Fn(&ShowWindow)},
        {"SetForegroundWindow", Fn(&SetForegroundWindow)},
        {"ChangeWindowMessageFilter", Fn(&ChangeWindowMessageFilter)},
        {"ChangeWindowMessageFilterEx", Fn(&ChangeWindowMessageFilterEx)},
        {"BringWindowToTop", Fn(&BringWindowToTop)},
        {"GetForegroundWindow", Fn(&GetForegroundWindow)},
        {"AttachThreadInput", Fn(&AttachThreadInput)},
        {"IsIconic", Fn(&IsIconic)},
        {"IsZoomed", Fn(&IsZoomed)},
        {"SetProcessDPIAware", Fn(&SetProcessDPIAware)},
        {"IsProcessDPIAware", Fn(&IsProcessDPIAware)},
        {"GetDpiForWindow", Fn(&GetDpiForWindow)},
        {"GetDpiForSystem", Fn(&GetDpiForSystem)},
        {"GetSystemMetrics", Fn(&GetSystemMetrics)}},
       {}},
      {u"advapi32",
       {{"RegOpenKeyExW", Fn(&RegOpenKeyExW)},
        {"RegCreateKeyExW", Fn(&RegCreateKeyExW)},
        {"RegCloseKey", Fn(&RegCloseKey)},
        {"RegQueryValueExW", Fn(&RegQueryValueExW)},
        {"RegSetValueExW", Fn(&RegSetValueExW)},
        {"RegGetValueW", Fn(&RegGetValueW)},
        {"RegDeleteValueW", Fn(&RegDeleteValueW)},
        {"RegDeleteKeyW", Fn(&RegDeleteKeyW)},
        {"RegEnumKeyExW", Fn(&RegEnumKeyExW)},
        {"RegEnumValueW", Fn(&RegEnumValueW)},
        {"OpenProcessToken", Fn(&OpenProcessToken)},
        {"GetTokenInformation", Fn(&GetTokenInformation)},
        {"DuplicateTokenEx", Fn(&DuplicateTokenEx)},
        {"LookupPrivilegeValueW", Fn(&LookupPrivilegeValueW)},
        {"AdjustTokenPrivileges", Fn(&AdjustTokenPrivileges)},
        {"CreateProcessWithTokenW", Fn(&CreateProcessWithTokenW)}},
       {}},
      {u"ntdll", {}, {}},
      {u"shell32",
       {{"SHCreateDirectoryExW", Fn(&SHCreateDirectoryExW)},
        {"SHCreateDirectory", Fn(&SHCreateDirectory)},
        {"PathYetAnotherMakeUniqueName", Fn(&PathYetAnotherMakeUniqueName)},
        {"IsUserAnAdmin", Fn(&IsUserAnAdmin)},
        {"ShellExecuteExW", Fn(&ShellExecuteExW)},
        {"SHGetFolderPathW", Fn(&SHGetFolderPathW)},
        {"SHGetSpecialFolderPathW", Fn(&SHGetSpecialFolderPathW)},
        {"SHGetKnownFolderPath", Fn(&SHGetKnownFolderPath)},
        {"ILCreateFromPathW", Fn(&ILCreateFromPathW)},
        {"ILFree", Fn(&ILFree)},
        {"SHOpenFolderAndSelectItems", Fn(&SHOpenFolderAndSelectItems)},
        {"CommandLineToArgvW", Fn(&CommandLineToArgvW)}},
       {{75, Fn(&PathYetAnotherMakeUniqueName)},
        {165, Fn(&SHCreateDirectory)},
        {680, Fn(&IsUserAnAdmin)}}},
      {u"shcore", {}, {}},
  };
  return modules;
}

// The built-in module a name stands for: its file part without case, with
// or without ".dll", in any folder.
const BuiltinModule* FindBuiltin(const std::u16string& name) {
  // Either slash ends the folder part: C:\Windows\System32\User32.dll is cut to User32.dll, then
  // reduced to user32.
  std::u16string file = name.substr(name.find_last_of(u"\\/") == std::u16string::npos
                                        ? 0
                                        : name.find_last_of(u"\\/") + 1);
  file = win32::detail::FoldAscii(file);
  if (file.size() > 4 && file.compare(file.size() - 4, 4, u".dll") == 0) file.resize(file.size() - 4);
  for (const BuiltinModule& m : Builtins())
    if (file == m.name) return &m;
  return nullptr;
}

// Compares addresses without reading through `module`, so a dlopen handle or null may be passed
// and gives null.
const BuiltinModule* AsBuiltin(HMODULE module) {
  for (const BuiltinModule& m : Builtins())
    if (reinterpret_cast<const void*>(module) == &m) return &m;
  return nullptr;
}

HMODULE HandleOf(const BuiltinModule* m) {
  return reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(m));
}

// An ordinal travels as the pointer value itself, below 65536, so such a `name` must not be read
// as a string.
bool IsOrdinal(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace

// Each call replaces the folder of the one before. Null or empty clears it, and the search skips
// an empty folder.
BOOL SetDllDirectoryW(LPCWSTR path) {
  std::lock_guard<std::mutex> lock(g_dllDirMutex);
  g_dllDir = path && *path ? win32::PosixPath(path) : std::string();
  return TRUE;
}

DLL_DIRECTORY_COOKIE AddDllDirectory(LPCWSTR path) {
  // Only absolute folders are taken, judged after conversion to a POSIX path.
  if (!path || !*path || win32::PosixPath(path)[0] != '/') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_dllDirMutex);
  g_userDirs.push_back(win32::PosixPath(path));
  // The size after the push is the slot plus one, so the first cookie is 1 and none equals the
  // null that reports failure.
  return reinterpret_cast<DLL_DIRECTORY_COOKIE>(static_cast<uintptr_t>(g_userDirs.size()));
}

BOOL RemoveDllDirectory(DLL_DIRECTORY_COOKIE cookie) {
  std::lock_guard<std::mutex> lock(g_dllDirMutex);
  const uintptr_t i = reinterpret_cast<uintptr_t>(cookie);
  // Refuses a null cookie, one past the end, and one whose folder was already removed.
  if (i == 0 || i > g_userDirs.size() || g_userDirs[i - 1].empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared in place: erasing the slot would shift the later folders, and their cookies would then
  // name the wrong ones.
  g_userDirs[i - 1].clear();
  return TRUE;
}

BOOL SetDefaultDllDirectories(DWORD flags) {
  std::lock_guard<std::mutex> lock(g_dllDirMutex);
  g_defaultSearch = flags;
  return TRUE;
}

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD flags) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Built-ins win even when the name has a folder, so a file of that name on disk is not loaded
  // instead.
  if (const BuiltinModule* m = FindBuiltin(name)) return HandleOf(m);
  std::string path = win32::Utf16ToUtf8(win32::MapLibraryName(name));
  void* h = nullptr;
  if (path.find('/') == std::string::npos) {
    // Copied under the lock and used after its release: dlopen runs a library's initialisers, and
    // one that called AddDllDirectory would otherwise deadlock.
    std::vector<std::string> folders;
    {
      std::lock_guard<std::mutex> lock(g_dllDirMutex);
      // Flags given by the caller take precedence over the default.
      if (flags == 0) flags = g_defaultSearch;
      // A search of the system folder alone skips the program's and ours.
      if (flags == 0 || (flags & ~LOAD_LIBRARY_SEARCH_SYSTEM32) != 0) {
        // The order of insertion is the order of search: program folder, SetDllDirectoryW folder,
        // then added folders from oldest to newest.
        folders.push_back(win32::Utf16ToUtf8(win32::ModuleFolder()));
        folders.push_back(g_dllDir);
        folders.insert(folders.end(), g_userDirs.begin(), g_userDirs.end());
      }
    }
    for (const std::string& folder : folders) {
      std::string local = folder + "/" + path;
      // The first library that loads wins. A readable file that dlopen rejects doesn't end the
      // search; the next folder is tried.
      if (!h && !folder.empty() && access(local.c_str(), R_OK) == 0)
        h = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  // Names with a folder come straight here; bare names not found above fall back on the dynamic
  // linker's own search.
  if (!h) h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Ordinal 0 is the same value as a null name, so it is refused here as well.
  if (!module || !name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (const BuiltinModule* m = AsBuiltin(module)) {
    if (IsOrdinal(name)) {
      const WORD ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
      for (const BuiltinOrdinal& o : m->ordinals)
        if (o.ordinal == ordinal) return o.function;
    } else {
      // Export names must match in exact case, unlike module names.
      for (const BuiltinExport& e : m->exports)
        if (std::strcmp(e.name, name) == 0) return e.function;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Our shared libraries export names only.
  void* sym = IsOrdinal(name) ? nullptr : dlsym(module, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC f;
  // Copies the bits, as C++ doesn't guarantee a cast from an object pointer to a function pointer.
  std::memcpy(&f, &sym, sizeof f);
  return f;
}

BOOL FreeLibrary(HMODULE module) {
  // Built-ins aren't counted, so they stay usable however often they are freed.
  if (AsBuiltin(module)) return TRUE;
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  // Null asks for the main program; GetModuleFileNameW recognises this handle by comparing against
  // the same call.
  if (!name) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD));
  if (const BuiltinModule* m = FindBuiltin(name)) return HandleOf(m);
  std::string path = win32::Utf16ToUtf8(win32::MapLibraryName(name));
  // RTLD_NOLOAD finds a library only if it is already loaded, so asking for a handle doesn't load
  // anything.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h && path.find('/') == std::string::npos) {
    // LoadLibraryExW opens libraries of the program's folder by full path, so the bare name gets a
    // second try in that form.
    std::string local = win32::Utf16ToUtf8(win32::ModuleFolder()) + "/" + path;
    h = dlopen(local.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(h);  // NOLOAD took a reference; the module stays loaded by its owner
  return static_cast<HMODULE>(h);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::string path;
  if (const BuiltinModule* m = AsBuiltin(module)) {
    // A built-in has no file, so its path is just a name such as user32.dll, without a folder.
    path = win32::Utf16ToUtf8(m->name) + ".dll";
  } else if (!module || module == dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD)) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) path.assign(buf, n);
  } else {
    link_map* lm = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name) path = lm->l_name;
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::u16string w = win32::Utf8ToUtf16(path);
  // Equality counts as too small because the terminator needs a place: a 12-character path with
  // `size` 12 yields 11 characters and a zero, and returns 12. A return equal to `size` thus means
  // truncated.
  if (w.size() >= size) {
    std::memcpy(buffer, w.data(), (size - 1) * sizeof(char16_t));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, w.data(), w.size() * sizeof(char16_t));
  buffer[w.size()] = 0;
  // Clears any older code, so that a caller checking GetLastError doesn't take a full copy for a
  // truncated one.
  SetLastError(0);
  return static_cast<DWORD>(w.size());
}
