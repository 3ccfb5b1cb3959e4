// What the maker's support libraries hand out: the function table of
// "InitLibs", the class identifiers of "CreateObject" and the objects made
// by it. Shared by the libraries and their callers.
#pragma once

#include <cstdint>

#include "win32/com.h"

#pragma pack(push, 1)
// The table handed to "InitLibs": a count (256 on the way in, the entries
// filled on the way out), then the entries from byte 4.
struct SupportFunctionTable {
  uint32_t count;
  void* entries[256];
};
#pragma pack(pop)
static_assert(sizeof(SupportFunctionTable) == 4 + 256 * sizeof(void*), "count then 256 entries");

// "InitLibs": 0 on success. "CreateObject": S_OK and a referenced object on success.
typedef int (*SupportInitLibs)(SupportFunctionTable* table);
typedef HRESULT (*SupportCreateObject)(REFCLSID classId, void** object);

// The utility library's service object: started at the application's start,
// stopped at its end.
struct IUtilityService : IUnknown {
  STDMETHOD(Start)() PURE;
  STDMETHOD(Stop)() PURE;
};
constexpr CLSID kUtilityServiceClass = win32::GuidFromText("{FF6F9F16-F442-4C89-9042-528847DC768D}");

// The base library's machine identifier: writes a NUL-terminated text of
// at most count - 1 units into buffer; S_OK on success.
struct IMachineIdentity : IUnknown {
  STDMETHOD(GetMachineId)(char16_t* buffer, int count) PURE;
};
constexpr CLSID kMachineIdentityClass = win32::GuidFromText("{88D6FFD4-88B6-4943-AF29-C5CA67BAFCD1}");

// Entry 5 of the utility library's table: opens a web address; non-zero when opened.
constexpr int kUtilityOpenUrlEntry = 5;
typedef int (*UtilityOpenUrl)(const char16_t* url);
