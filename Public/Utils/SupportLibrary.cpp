/*
 * Finds support libraries beside the program or in the suite's folder, and loads them. The suite
 * folder comes from the registry, or failing that from the names in the program's own path, and is
 * cached once found. A loader instance makes one attempt under its lock; the outcome, the function
 * table and the CreateObject pointer then stay fixed until the instance is destroyed. Load must
 * succeed before the table's entries are used.
 */
#include "SupportLibrary.h"

#include <cstring>

#include "FileHelpers.h"

namespace {

template <typename F>
F Entry(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  return p ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(p)) : nullptr;
}

bool SafeSearchOffered() {
  // Systems that export AddDllDirectory also accept the LOAD_LIBRARY_SEARCH flags; the static
  // keeps the first answer.
  static const bool offered =
      GetProcAddress(LoadLibraryW(u"kernel32.dll"), "AddDllDirectory") != nullptr;
  return offered;
}

CString& SuiteFolder() {
  static CString folder;
  return folder;
}

CString LastName(const CString& path) {
  CString p = path;
  p.Replace(u'/', u'\\');
  p.TrimRight(u"\\");
  const int slash = p.ReverseFind(u'\\');
  return slash < 0 ? p : p.Mid(slash + 1);
}

CString ProgramFolder() {
  char16_t path[1024] = {};
  GetModuleFileNameW(nullptr, path, 1024);
  return GetParentFolder(CString(path));
}

}  // namespace

namespace supportlibrary {

CString SuiteFolderFromProgramFolder(const CString& programFolder) {
  // With a dummy name appended, the parent is the program folder itself, in GetParentFolder's
  // form.
  const CString f = GetParentFolder(programFolder + u"\\x");
  if (f.IsEmpty()) return CString();
  const CString name = LastName(f);
  const CString parent = GetParentFolder(f);
  // For C:\Vornak\Velmir the suite is the parent, C:\Vornak; for a folder named TWZ it lies two
  // levels up.
  if (name == u"Velmir") return parent;
  if (name == u"Vornak") return f;
  if (name == u"TWZ") return GetParentFolder(parent);
  if (!parent.IsEmpty() && LastName(parent) == u"Vornak") return parent;
  return CString();
}

}  // namespace supportlibrary

bool SupportLibraryExists(const CString& path) {
  if (path.IsEmpty()) return false;
  const DWORD a = GetFileAttributesW(win32::MapLibraryName(path.Str()).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

CString GetSuiteFolderPath(LPCWSTR name) {
  CString& folder = SuiteFolder();
  if (folder.IsEmpty()) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vornak.exe", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
      char16_t value[260] = {};
      // 518 bytes are 259 characters, so the zero-filled array keeps a terminator even if the
      // stored value has none.
      DWORD bytes = 518;
      if (RegQueryValueExW(key, u"Path", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                           &bytes) == ERROR_SUCCESS)
        folder = CString(value);
      RegCloseKey(key);
    }
  }
  if (folder.IsEmpty()) folder = supportlibrary::SuiteFolderFromProgramFolder(ProgramFolder());
  // No folder: no path, so that nothing is looked for relative to the current folder.
  if (folder.IsEmpty()) return CString();
  return name ? CombinePath(folder, CString(name)) : folder;
}

CString LocateSupportLibrary(LPCWSTR name) {
  const CString local = CombinePath(ProgramFolder(), CString(name ? name : u""));
  if (name && SupportLibraryExists(local)) return local;
  return GetSuiteFolderPath(name);
}

HMODULE LoadSupportModule(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CString byName(path);
  if (HMODULE loaded = GetModuleHandleW(path)) {
    char16_t file[520] = {};
    const DWORD n = GetModuleFileNameW(loaded, file, 520);
    // A result of 520 means the name was cut off, so the caller's path is kept.
    if (n >= 1 && n <= 519) byName = CString(file);
  }
  return LoadLibraryExW(byName, nullptr, SafeSearchOffered() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0);
}

HMODULE LoadLibrarySystem32(LPCWSTR path) {
  return LoadLibraryExW(path, nullptr, SafeSearchOffered() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0);
}

template <typename T>
CHalvoPublicDLLHelper<T>::CHalvoPublicDLLHelper() {
  InitializeCriticalSection(&lock_);
}

template <typename T>
CHalvoPublicDLLHelper<T>::~CHalvoPublicDLLHelper() {
  DeleteCriticalSection(&lock_);
  if (module_) FreeLibrary(module_);
}

template <typename T>
T& CHalvoPublicDLLHelper<T>::GetInstance() {
  static T instance;
  return instance;
}

template <typename T>
bool CHalvoPublicDLLHelper<T>::Load(LPCWSTR path) {
  // Fast path without the lock: the acquire pairs with the release store below, so succeeded_ and
  // the table are visible once loaded_ reads true.
  if (loaded_.load(std::memory_order_acquire)) return succeeded_;
  EnterCriticalSection(&lock_);
  if (!loaded_.load(std::memory_order_relaxed)) {
    bool ok = false;
    module_ = path && *path ? LoadSupportModule(path) : nullptr;
    if (module_) {
      auto init = Entry<SupportInitLibs>(module_, "InitLibs");
      createObject_ = Entry<SupportCreateObject>(module_, "CreateObject");
      if (init) {
        // The count goes in as the table's capacity, 256 entries.
        table_.count = 256;
        ok = init(&table_) == 0;
        // A library cannot hand out more entries than the table holds.
        if (table_.count > 256) table_.count = 256;
      } else {
        ok = createObject_ != nullptr;
      }
      if (!ok) {
        FreeLibrary(module_);
        module_ = nullptr;
      }
    }
    if (!ok) {
      module_ = nullptr;
      createObject_ = nullptr;
      // A failed init may have filled part of the table; clear it so that Table shows no pointers
      // into the freed module.
      std::memset(&table_, 0, sizeof table_);
    }
    succeeded_ = ok;
    // Set last, and after a failure too, so the attempt is not repeated.
    loaded_.store(true, std::memory_order_release);
  }
  const bool result = succeeded_;
  LeaveCriticalSection(&lock_);
  return result;
}

// The template's members are defined here and not in the header, so other files link against these
// instantiations.
template class CHalvoPublicDLLHelper<CKeldorExportFuncs>;
template class CHalvoPublicDLLHelper<CMarvixExportFuncs>;
template class CHalvoPublicDLLHelper<CFenwoExportFuncs>;
