// What the maker's support libraries hand out: the function table of
// "InitLibs", the class identifiers of "CreateObject" and the objects made
// by it. Shared by the libraries and their callers.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// The table handed to "InitLibs": a count (256 on the way in, the entries
// filled on the way out), then the entries from byte 4.
struct SupportFunctionTable {
  uint32_t count;
  void* entries[256];
};
#pragma pack(pop)
static_assert(sizeof(SupportFunctionTable) == 4 + 256 * sizeof(void*), "count then 256 entries");

// A class identifier as "CreateObject" takes it (the platform's GUID layout).
struct SupportClassId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

inline bool operator==(const SupportClassId& a, const SupportClassId& b) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(&a);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(&b);
  for (unsigned i = 0; i < sizeof a; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

// "InitLibs": 0 on success. "CreateObject": 0 and a referenced object on success.
typedef int (*SupportInitLibs)(SupportFunctionTable* table);
typedef int (*SupportCreateObject)(const SupportClassId* classId, void** object);

// The three reference-counting operations every object begins with.
struct ISupportObject {
  virtual long QueryInterface(const SupportClassId* id, void** object) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
};

// The utility library's service object: started at the application's start,
// stopped at its end.
struct IUtilityService : ISupportObject {
  virtual long Start() = 0;
  virtual long Stop() = 0;
};
constexpr SupportClassId kUtilityServiceClass = {
    0xFF6F9F16, 0xF442, 0x4C89, {0x90, 0x42, 0x52, 0x88, 0x47, 0xDC, 0x76, 0x8D}};

// The base library's machine identifier: writes a NUL-terminated text of
// at most count - 1 units into buffer; 0 on success.
struct IMachineIdentity : ISupportObject {
  virtual long GetMachineId(char16_t* buffer, int count) = 0;
};
constexpr SupportClassId kMachineIdentityClass = {
    0x88D6FFD4, 0x88B6, 0x4943, {0xAF, 0x29, 0xC5, 0xCA, 0x67, 0xBA, 0xFC, 0xD1}};

// Entry 5 of the utility library's table: opens a web address; non-zero when opened.
constexpr int kUtilityOpenUrlEntry = 5;
typedef int (*UtilityOpenUrl)(const char16_t* url);

// Status values of the objects and entries.
constexpr long kSupportOk = 0;
constexpr long kSupportNoInterface = static_cast<long>(0x80004002u);
constexpr long kSupportClassNotAvailable = static_cast<long>(0x80040111u);
constexpr long kSupportInvalidArgument = static_cast<long>(0x80070057u);
