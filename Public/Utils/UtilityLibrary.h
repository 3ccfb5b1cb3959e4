// The maker's utility library as the web-address opener needs it: where it
// is and, loaded once per process, the function table its "InitLibs" fills.
// Stands in for the support-library loader until that exists.
#pragma once

#include <cstdint>

#include "win32/cstring.h"

#pragma pack(push, 1)
// The table handed to "InitLibs": a count, then the entries from byte 4.
struct UtilityFunctionTable {
  uint32_t count;
  void* entries[256];
};
#pragma pack(pop)

// LocateUtilityLibrary: "Keldor64.dll" beside the executable.
CString LocateUtilityLibrary();
// LoadUtilityLibrary: loads the library at path on the first call and has its
// "InitLibs" fill the table (a library with "CreateObject" alone loads with
// an empty table); the table on success, else null. Later calls give the
// first outcome whatever their path.
const UtilityFunctionTable* LoadUtilityLibrary(const CString& path);
