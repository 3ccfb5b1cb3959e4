// libKeldor64.so: the utility support library. "InitLibs" hands out its
// function table, of which entry 5 opens a web address in the desktop's
// browser; "CreateObject" knows no classes here (the utility service that
// the application starts and stops is left out).
#include "OpenUrl.h"
#include "suite_objects.h"
#include "win32.h"

namespace {

int OpenAddress(const char16_t* url) {
  if (url == nullptr) return 0;
  const CString address(url);
  // Only web addresses: anything else could name a local file to run.
  return openurl::IsWebAddress(address) && openurl::OpenWithDesktop(address) ? 1 : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int InitLibs(SupportFunctionTable* table) {
  if (table == nullptr || table->count <= static_cast<uint32_t>(kUtilityOpenUrlEntry)) return 1;
  for (int i = 0; i <= kUtilityOpenUrlEntry; ++i) table->entries[i] = nullptr;
  table->entries[kUtilityOpenUrlEntry] = reinterpret_cast<void*>(&OpenAddress);
  table->count = kUtilityOpenUrlEntry + 1;
  return 0;
}

extern "C" __attribute__((visibility("default"))) HRESULT CreateObject(REFCLSID, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
