/*
 * Keeps the user settings in one in-memory record backed by the registry. The constructor creates
 * the lock and calls Load, which fills the record and writes missing folder values back.
 * GetSettings hands out copies, and Save takes a changed copy, updates the record and writes the
 * registry. One critical section guards the record in each of these steps. When the settings key
 * cannot be opened, the helpers skip their registry work, so the store runs on defaults and memory
 * alone.
 */
#include "LocalSettingManager.h"

#include <cstring>

#include "SystemInfo.h"

namespace {

const char16_t kRootKey[] = u"Software\\Lumetra";
const char16_t kSettingsKey[] = u"Software\\Lumetra\\Settings";

// Reads a text value: a zero-filled buffer of 2048 bytes, at most 1024 read,
// so 511 characters; a longer value, like a missing one, reads as empty.
CString ReadText(HKEY key, const char16_t* name) {
  if (!key) return CString();
  char16_t buffer[1024];
  std::memset(buffer, 0, sizeof buffer);
  DWORD bytes = 1024;
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes) !=
      ERROR_SUCCESS)
    return CString();
  // The registry does not guarantee a terminator. A value of exactly 1024 bytes fills the elements
  // 0 to 511, so the last one is forced to zero.
  buffer[511] = 0;
  return CString(buffer);
}

// Reads a number of `size` bytes whatever its stored type; false when that fails.
bool ReadNumber(HKEY key, const char16_t* name, void* out, DWORD size) {
  if (!key) return false;
  BYTE bytes[8] = {};
  // The stored value may be shorter than size, in which case the missing bytes stay zero, but a
  // longer one makes the query fail: an 8-byte value is not read into a 4-byte field. size must
  // not exceed the 8 bytes of the buffer, and out is left untouched on failure.
  DWORD n = size;
  if (RegQueryValueExW(key, name, nullptr, nullptr, bytes, &n) != ERROR_SUCCESS) return false;
  std::memcpy(out, bytes, size);
  return true;
}

void WriteText(HKEY key, const char16_t* name, const CString& text) {
  if (!key) return;
  // The size is in bytes and includes the terminator: two characters are written as (2 + 1) * 2 =
  // 6 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                 static_cast<DWORD>((text.GetLength() + 1) * sizeof(char16_t)));
}

void WriteDword(HKEY key, const char16_t* name, uint32_t value) {
  if (key) RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

void WriteQword(HKEY key, const char16_t* name, int64_t value) {
  if (key) RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), 8);
}

// The settings key opened for reading and writing; null when it cannot be made.
HKEY OpenSettings() {
  HKEY key = nullptr;
  // This call opens the key when it exists and creates it otherwise, so a first run needs no
  // separate step. The caller closes the handle.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

// Reads a folder value; when it is empty the default is taken and written back.
CString ReadFolder(HKEY key, const char16_t* name, const CString& fallback) {
  CString value = ReadText(key, name);
  if (value.IsEmpty()) {
    value = fallback;
    WriteText(key, name, value);
  }
  return value;
}

}  // namespace

namespace localsettings {

CString InstallFolder() {
  HKEY root = nullptr;
  CString folder;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRootKey, 0, KEY_READ, &root) == ERROR_SUCCESS) {
    folder = ReadText(root, u"InstPath");
    RegCloseKey(root);
  }
  // A folder taken from the registry is returned as it is, without a check that it exists; just
  // the fallback below is created.
  if (!folder.IsEmpty()) return folder;
  char16_t appData[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData) != S_OK) return CString();
  folder = CString(appData) + u"\\Lumetra";
  if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES)
    SHCreateDirectoryExW(nullptr, folder, nullptr);
  return folder;
}

CString DefaultExportFolder() {
  char16_t home[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, home) != S_OK) return CString();
  return CString(home) + u"\\Lumetra视频\\";
}

}  // namespace localsettings

LocalSettingManager::LocalSettingManager() {
  // The lock must exist before Load, which enters it.
  InitializeCriticalSection(&lock_);
  Load();
}

LocalSettingManager::~LocalSettingManager() { DeleteCriticalSection(&lock_); }

void LocalSettingManager::Load() {
  EnterCriticalSection(&lock_);
  const CString inst = localsettings::InstallFolder();
  HKEY key = OpenSettings();
  // The record is built in a local and assigned to current_ in one step at the end, still under
  // the lock.
  LocalSettings s;
  s.DraftPath = ReadFolder(key, u"DraftPath", inst + u"\\User Data\\MyProjects\\");
  s.CachePath = ReadFolder(key, u"CachePath", inst + u"\\User Data\\MediaCache\\");
  s.ExportPath = ReadFolder(key, u"ExportPath", localsettings::DefaultExportFolder());
  // Each row ties a value name to its field, its width in bytes and the number used when reading
  // fails. These fallbacks win over the initial values in LocalSettings: a missing AutoDelCacheTm
  // becomes 0, not 30. A new row needs a size of 4 or 8 that matches its field.
  struct Number {
    const char16_t* name;
    void* field;
    DWORD size;
    int64_t fallback;
  } numbers[] = {
      {u"GpuExport", &s.GpuExport, 4, 0},
      {u"AutoDelCache", &s.AutoDelCache, 4, 0},
      {u"AutoDelCacheTm", &s.AutoDelCacheTm, 4, 0},
      {u"AutoDelCacheLastTm", &s.AutoDelCacheLastTm, 8, 0},
      {u"CanHwAccel", &s.CanHwAccel, 4, 0},
      {u"HwAccelTest", &s.HwAccelTest, 4, 1},
      {u"ReCalcCache", &s.ReCalcCache, 4, 1},
      {u"CacheSize", &s.CacheSize, 4, 0},
      {u"CacheFiles", &s.CacheFiles, 4, 0},
  };
  for (const Number& n : numbers) {
    if (ReadNumber(key, n.name, n.field, n.size)) continue;
    if (n.size == 8) {
      std::memcpy(n.field, &n.fallback, 8);
    } else {
      // Narrowing first makes the copy take the number itself, whatever the byte order of the
      // 64-bit fallback.
      const int32_t v = static_cast<int32_t>(n.fallback);
      std::memcpy(n.field, &v, 4);
    }
  }
  s.CodecName = ReadText(key, u"CodecName");
  if (key) RegCloseKey(key);
  current_ = s;
  LeaveCriticalSection(&lock_);
}

LocalSettings LocalSettingManager::GetSettings() {
  EnterCriticalSection(&lock_);
  LocalSettings copy = current_;
  LeaveCriticalSection(&lock_);
  return copy;
}

void LocalSettingManager::GetSettings(LocalSettings& out) { out = GetSettings(); }

// The lock is held across both the memory update and the registry writes, so two concurrent saves
// cannot leave the two with different winners. Apart from empty folders, the fields of s replace
// the current ones, so the caller should start from a fresh GetSettings copy.
void LocalSettingManager::Save(const LocalSettings& s) {
  EnterCriticalSection(&lock_);
  HKEY key = OpenSettings();
  if (!s.CachePath.IsEmpty()) {
    current_.CachePath = s.CachePath;
    WriteText(key, u"CachePath", s.CachePath);
  }
  if (!s.DraftPath.IsEmpty()) {
    current_.DraftPath = s.DraftPath;
    WriteText(key, u"DraftPath", s.DraftPath);
  }
  if (!s.ExportPath.IsEmpty()) {
    current_.ExportPath = s.ExportPath;
    WriteText(key, u"ExportPath", s.ExportPath);
  }
  current_.CodecName = s.CodecName;
  current_.GpuExport = s.GpuExport;
  current_.CanHwAccel = s.CanHwAccel;
  current_.HwAccelTest = s.HwAccelTest;
  current_.AutoDelCache = s.AutoDelCache;
  current_.AutoDelCacheTm = s.AutoDelCacheTm;
  current_.AutoDelCacheLastTm = s.AutoDelCacheLastTm;
  current_.ReCalcCache = s.ReCalcCache;
  current_.CacheSize = s.CacheSize;
  current_.CacheFiles = s.CacheFiles;
  WriteDword(key, u"GpuExport", static_cast<uint32_t>(s.GpuExport));
  WriteText(key, u"CodecName", s.CodecName);
  WriteDword(key, u"AutoDelCache", static_cast<uint32_t>(s.AutoDelCache));
  WriteDword(key, u"AutoDelCacheTm", static_cast<uint32_t>(s.AutoDelCacheTm));
  // Load asks for 8 bytes for this value, so it is stored as a 64-bit number, unlike the other
  // numbers.
  WriteQword(key, u"AutoDelCacheLastTm", s.AutoDelCacheLastTm);
  WriteDword(key, u"CanHwAccel", static_cast<uint32_t>(s.CanHwAccel));
  WriteDword(key, u"HwAccelTest", static_cast<uint32_t>(s.HwAccelTest));
  WriteDword(key, u"ReCalcCache", static_cast<uint32_t>(s.ReCalcCache));
  WriteDword(key, u"CacheSize", s.CacheSize);
  WriteDword(key, u"CacheFiles", s.CacheFiles);
  if (key) RegCloseKey(key);
  LeaveCriticalSection(&lock_);
}

void LocalSettingManager::SetReCalcCache() {
  EnterCriticalSection(&lock_);
  // Save writes the ReCalcCache of the record it is given, so this 1 reaches the registry through
  // a copy taken after this call.
  current_.ReCalcCache = 1;
  LeaveCriticalSection(&lock_);
}
