// One run of the project reader and the driver's load step on arbitrary
// bytes: what the fuzzer and the seed test both call.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes `data` as a project file in a private folder, loads it with the
// export driver (no network: the load's fetch budget is 0) and removes the
// folder again. Never throws; returns 0.
int runProjectCase(const uint8_t* data, size_t size);
