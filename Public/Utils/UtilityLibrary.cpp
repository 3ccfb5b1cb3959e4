/*
 * Loads the utility library once and hands out its function table. One static record holds the
 * module, the table and the outcome; call_once makes concurrent first callers wait until it is
 * settled. The module is not freed after success, so the table's entries stay usable.
 */
#include "UtilityLibrary.h"

#include <mutex>

#include "FileHelpers.h"
#include "win32/module.h"

namespace {

typedef int (*InitLibsFunction)(UtilityFunctionTable*);

struct Loaded {
  std::once_flag once;
  HMODULE module = nullptr;
  UtilityFunctionTable table{};
  bool succeeded = false;
};

Loaded& State() {
  static Loaded state;
  return state;
}

}  // namespace

CString LocateUtilityLibrary() {
  return CombinePath(CString(win32::ModuleFolder()), CString(u"Keldor64.dll"));
}

const UtilityFunctionTable* LoadUtilityLibrary(const CString& path) {
  Loaded& s = State();
  std::call_once(s.once, [&s, &path] {
    s.module = LoadLibraryW(path.GetString());
    if (s.module == nullptr) return;
    auto init = reinterpret_cast<InitLibsFunction>(
        reinterpret_cast<void*>(GetProcAddress(s.module, "InitLibs")));
    if (init != nullptr) {
      s.table.count = 256;
      // A count above 256 is refused, since the table has no more room.
      s.succeeded = init(&s.table) == 0 && s.table.count <= 256;
      if (!s.succeeded) s.table.count = 0;
    } else {
      // A library with only "CreateObject" loads, with an empty table.
      s.succeeded = GetProcAddress(s.module, "CreateObject") != nullptr;
    }
    if (!s.succeeded) {
      FreeLibrary(s.module);
      s.module = nullptr;
    }
  });
  return s.succeeded ? &s.table : nullptr;
}
