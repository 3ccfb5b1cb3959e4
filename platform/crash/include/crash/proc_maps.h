// The process's memory map (/proc/self/maps), read without allocation so that
// a signal handler can use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tyxcrash {

constexpr size_t kMaxMapPath = 4096;

// One line of the memory map.
struct MapEntry {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t offset = 0;
  uint64_t inode = 0;
  uint32_t devMajor = 0;
  uint32_t devMinor = 0;
  bool readable = false;
  bool writable = false;
  bool executable = false;
  char path[kMaxMapPath];
};

// A loaded file: consecutive mappings of the same file, from the first
// mapping's start to the last one's end.
struct ModuleInfo {
  uint64_t base = 0;
  uint64_t end = 0;
  uint64_t firstOffset = 0;  // file offset of the first mapping
  uint64_t firstEnd = 0;     // end of the first mapping
  bool firstReadable = false;
  char path[kMaxMapPath];
};

// Calls `visit` for every mapping in address order until it returns false.
// Returns false when the map could not be opened. The entry is only valid
// during the call.
bool forEachMapping(bool (*visit)(const MapEntry& entry, void* user), void* user);

// Calls `visit` for every file-backed module in address order until it
// returns false. Returns false when the map could not be opened.
bool forEachModule(bool (*visit)(const ModuleInfo& module, void* user), void* user);

// Fills `out` with the mapping that holds `address`; false when none does.
bool findMapping(uint64_t address, MapEntry* out);

// Fills `out` with the module that holds `address`; false when the address
// lies in no file-backed mapping.
bool findModule(uint64_t address, ModuleInfo* out);

}  // namespace tyxcrash
