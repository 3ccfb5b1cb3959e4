// One snapshot of the user settings, copied by value.
#pragma once

#include <cstdint>

#include "win32/cstring.h"

struct LocalSettings {
  CString DraftPath;   // projects folder
  CString CachePath;   // media cache folder
  CString ExportPath;  // export folder
  CString CodecName;   // hardware video encoder found by the test; empty when none
  int32_t GpuExport = 1;
  int32_t CanHwAccel = 0;
  int32_t HwAccelTest = 1;
  int32_t AutoDelCache = 1;
  int32_t AutoDelCacheTm = 30;      // days; 0 not set
  int64_t AutoDelCacheLastTm = 0;   // seconds since 1970 UTC; 0 never
  int32_t ReCalcCache = 1;
  uint32_t CacheSize = 0;   // MB
  uint32_t CacheFiles = 0;
};
