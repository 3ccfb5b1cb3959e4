// Runs the settings store in a process of its own: each argument is one step.
//   show            prints the thirteen fields, one "Name=value" line each
//   set:Name=value  changes the field in the working copy
//   save            hands the working copy to Save
//   recalc          SetReCalcCache, then the working copy is taken again
//   reg:K|Name      prints "type bytes-in-hex" of a raw value, or "missing"
//   regsz:K|Name=v  writes a REG_SZ value (K: root or settings) before the store loads
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LocalSettingManager.h"

namespace {

void Show(const LocalSettings& s) {
  auto text = [](const char* name, const CString& v) {
    std::printf("%s=%s\n", name, win32::Utf16ToUtf8(v.Str()).c_str());
  };
  text("DraftPath", s.DraftPath);
  text("CachePath", s.CachePath);
  text("ExportPath", s.ExportPath);
  text("CodecName", s.CodecName);
  // CacheSize and CacheFiles are printed with %u further down because they are 32-bit unsigned:
  // 4000000000 would come out negative under %d.
  std::printf("GpuExport=%d\nCanHwAccel=%d\nHwAccelTest=%d\nAutoDelCache=%d\nAutoDelCacheTm=%d\n",
              s.GpuExport, s.CanHwAccel, s.HwAccelTest, s.AutoDelCache, s.AutoDelCacheTm);
  // The cast makes the argument match %lld whatever integer type the time field has.
  std::printf("AutoDelCacheLastTm=%lld\nReCalcCache=%d\nCacheSize=%u\nCacheFiles=%u\n",
              static_cast<long long>(s.AutoDelCacheLastTm), s.ReCalcCache, s.CacheSize,
              s.CacheFiles);
}

// Changes the working copy only; nothing reaches the store until a "save" step. An unknown name
// returns false and leaves s untouched. Numbers go through the C parsers, so text without leading
// digits becomes 0.
bool Set(LocalSettings& s, const std::string& name, const std::string& v) {
  const CString w(win32::Utf8ToUtf16(v));
  if (name == "DraftPath") s.DraftPath = w;
  else if (name == "CachePath") s.CachePath = w;
  else if (name == "ExportPath") s.ExportPath = w;
  else if (name == "CodecName") s.CodecName = w;
  else if (name == "GpuExport") s.GpuExport = std::atoi(v.c_str());
  else if (name == "CanHwAccel") s.CanHwAccel = std::atoi(v.c_str());
  else if (name == "HwAccelTest") s.HwAccelTest = std::atoi(v.c_str());
  else if (name == "AutoDelCache") s.AutoDelCache = std::atoi(v.c_str());
  else if (name == "AutoDelCacheTm") s.AutoDelCacheTm = std::atoi(v.c_str());
  else if (name == "AutoDelCacheLastTm") s.AutoDelCacheLastTm = std::atoll(v.c_str());
  else if (name == "ReCalcCache") s.ReCalcCache = std::atoi(v.c_str());
  else if (name == "CacheSize") s.CacheSize = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
  else if (name == "CacheFiles") s.CacheFiles = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
  else return false;
  return true;
}

// Any word other than "root" selects the settings key, so a mistyped key name is not reported.
const char16_t* KeyPath(const std::string& k) {
  return k == "root" ? u"Software\\Lumetra" : u"Software\\Lumetra\\Settings";
}

// Splits "K|Name[=value]".
void Parse(const std::string& arg, std::string& key, std::string& name, std::string& value) {
  // Example: "root|InstPath=/opt/lum" has bar 4 and eq 13, so the name is 13 - 4 - 1 = 8
  // characters long and the value starts at 14.
  const size_t bar = arg.find('|');
  // The first '=' is the divider, so the value itself may contain more of them.
  const size_t eq = arg.find('=');
  key = arg.substr(0, bar);
  // Without '=' the name runs to the end of the argument, which is the form the "reg:" step uses.
  name = arg.substr(bar + 1, eq == std::string::npos ? std::string::npos : eq - bar - 1);
  value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
}

void ShowRaw(const std::string& arg) {
  std::string k, name, v;
  Parse(arg, k, name, v);
  HKEY key = nullptr;
  BYTE data[4096];
  // size goes in as the buffer's capacity and comes back as the value's length in bytes. A value
  // larger than 4096 bytes makes the query fail and is therefore reported as "missing".
  DWORD type = 0, size = sizeof data;
  // The query runs only if the key could be opened; an absent key and an absent value print the
  // same line.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(k), 0, KEY_READ, &key) != ERROR_SUCCESS ||
      RegQueryValueExW(key, win32::Utf8ToUtf16(name).c_str(), nullptr, &type, data, &size) !=
          ERROR_SUCCESS) {
    std::printf("%s missing\n", name.c_str());
  } else {
    std::printf("%s %u ", name.c_str(), type);
    for (DWORD i = 0; i < size; ++i) std::printf("%02x", data[i]);
    std::printf("\n");
  }
  // The key is still open when only the query failed, so the close stands outside both branches;
  // key stays null when the open failed.
  if (key) RegCloseKey(key);
}

void WriteRaw(const std::string& arg) {
  std::string k, name, v;
  Parse(arg, k, name, v);
  HKEY key = nullptr;
  const std::u16string w = win32::Utf8ToUtf16(v);
  // Creates the key or opens an existing one, so a value can be planted before the store has run
  // for the first time.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(k), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    // The length is in bytes and includes the NUL: "/opt/lum" has 8 units and is stored as (8 + 1)
    // * 2 = 18 bytes.
    RegSetValueExW(key, win32::Utf8ToUtf16(name).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(w.c_str()),
                   static_cast<DWORD>((w.size() + 1) * 2));
    RegCloseKey(key);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Stays null until the first step that is neither "reg:" nor "regsz:". Leading "regsz:" steps
  // can thus prepare the registry before the store reads it, and a run made only of raw steps
  // never creates the store.
  LocalSettingManager* store = nullptr;
  LocalSettings copy;
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    if (step.compare(0, 4, "reg:") == 0) {
      ShowRaw(step.substr(4));
      continue;
    }
    if (step.compare(0, 6, "regsz:") == 0) {
      WriteRaw(step.substr(6));
      continue;
    }
    if (!store) {
      store = LocalSettingManager::GetInstance();
      copy = store->GetSettings();
    }
    if (step == "show") {
      Show(copy);
    } else if (step == "save") {
      store->Save(copy);
    } else if (step == "recalc") {
      store->SetReCalcCache();
      // Replaces the whole working copy, so changes from earlier "set:" steps that were not saved
      // are lost here.
      copy = store->GetSettings();
    } else if (step.compare(0, 4, "set:") == 0 && step.find('=') != std::string::npos) {
      // eq counts from the start of the step, prefix included: in "set:GpuExport=1" it is 13,
      // which leaves 13 - 4 = 9 characters for the name.
      const size_t eq = step.find('=');
      // Stops at the first unknown field; steps already carried out, a "save" among them, stay in
      // effect.
      if (!Set(copy, step.substr(4, eq - 4), step.substr(eq + 1))) return 2;
    } else {
      std::fprintf(stderr, "unknown step: %s\n", step.c_str());
      return 2;
    }
  }
  return 0;
}
