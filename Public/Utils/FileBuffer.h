// Whole files in memory, and the byte array that owns them.
#pragma once

#include <cstdint>

#include "win32/base.h"
#include "win32/cstring.h"

// One heap array (new[]) and its length, freed with the holder.
template <typename T>
class CxAutoArray {
 public:
  CxAutoArray() = default;
  CxAutoArray(const CxAutoArray&) = delete;
  CxAutoArray& operator=(const CxAutoArray&) = delete;
  // Frees the array; data becomes null and length 0.
  virtual ~CxAutoArray() {
    delete[] data;
    data = nullptr;
    length = 0;
  }

  T* data = nullptr;
  uint32_t length = 0;
};

// ReadFileToBuffer: reads the whole file into a new array of length + 8
// bytes, the last 8 zero; true only when every byte was read. data (new[])
// belongs to the caller whenever it is not null, also on failure. Files of
// 4 GiB or more fail.
bool ReadFileToBuffer(const CString& path, BYTE*& data, uint32_t& length);
