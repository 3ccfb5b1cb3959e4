#include "win32/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "win32/files.h"
#include "win32/text.h"

namespace win32 {
namespace {

std::u16string Slashes(const std::u16string& name) {
  std::u16string s = name;
  for (auto& c : s) {
    if (c == u'\\') c = u'/';
  }
  return s;
}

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

std::u16string MapProgramName(const std::u16string& name) {
  std::u16string s = Slashes(name);
  if (EndsWithNoCase(s, u".exe")) s.resize(s.size() - 4);
  return s;
}

std::u16string MapLibraryName(const std::u16string& name) {
  std::u16string s = Slashes(name);
  if (!EndsWithNoCase(s, u".dll")) return s;
  s.resize(s.size() - 4);
  size_t slash = s.rfind(u'/');
  size_t base = slash == std::u16string::npos ? 0 : slash + 1;
  return s.substr(0, base) + u"lib" + s.substr(base) + u".so";
}

std::u16string ModuleFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return u"";
  std::string p(buf, n);
  size_t slash = p.rfind('/');
  return Utf8ToUtf16(slash == std::string::npos ? std::string() : p.substr(0, slash));
}

}  // namespace win32

namespace {
std::mutex g_dllDirMutex;
std::string g_dllDir;
}  // namespace

BOOL SetDllDirectoryW(LPCWSTR path) {
  std::lock_guard<std::mutex> lock(g_dllDirMutex);
  g_dllDir = path && *path ? win32::PosixPath(path) : std::string();
  return TRUE;
}

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = win32::Utf16ToUtf8(win32::MapLibraryName(name));
  void* h = nullptr;
  if (path.find('/') == std::string::npos) {
    std::string extra;
    {
      std::lock_guard<std::mutex> lock(g_dllDirMutex);
      extra = g_dllDir;
    }
    for (const std::string& folder : {win32::Utf16ToUtf8(win32::ModuleFolder()), extra}) {
      std::string local = folder + "/" + path;
      if (!h && !folder.empty() && access(local.c_str(), R_OK) == 0)
        h = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  if (!h) h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* sym = dlsym(module, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC f;
  std::memcpy(&f, &sym, sizeof f);
  return f;
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD));
  std::string path = win32::Utf16ToUtf8(win32::MapLibraryName(name));
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h && path.find('/') == std::string::npos) {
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
  if (!module || module == dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD)) {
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
  if (w.size() >= size) {
    std::memcpy(buffer, w.data(), (size - 1) * sizeof(char16_t));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, w.data(), w.size() * sizeof(char16_t));
  buffer[w.size()] = 0;
  SetLastError(0);
  return static_cast<DWORD>(w.size());
}
