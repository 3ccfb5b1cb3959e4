// Writes a minidump of the crashing thread into an open file, from inside the
// signal handler (async-signal-safe: no allocation, no locks, no stdio).
#pragma once

#include <cstdint>

#include "crash/crash_hook.h"

namespace tyxcrash {

// A caller's own stream: type and bytes, owned by the caller.
struct UserStream {
  uint32_t type = 0;
  const void* data = nullptr;
  uint32_t size = 0;
};

// Writes header, system information, misc information, exception, thread
// list (the crashing thread with its context and stack), memory list, module
// list from the memory map, handle data, an empty unloaded-module list, the
// Linux streams (cpu info, status, command line, auxv, maps) and the user
// streams to `fd`, positioned at its start. `dumpType` goes into
// the header's flags. Returns false when a write failed.
bool writeMinidump(int fd, const CrashContext& crash, uint64_t dumpType, const UserStream* streams,
                   unsigned streamCount);

}  // namespace tyxcrash
