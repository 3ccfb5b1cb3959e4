/*
 * Loads a whole file into a zero-tailed heap array that the caller must free.
 */
#include "FileBuffer.h"

#include <cstring>
#include <new>

#include "win32/files.h"
#include "win32/process.h"

bool ReadFileToBuffer(const CString& path, BYTE*& data, uint32_t& length) {
  data = nullptr;
  length = 0;
  HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The length is a 32-bit count; a larger file cannot be held whole.
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > 0xFFFFFFF7LL) {
    CloseHandle(file);
    return false;
  }
  length = static_cast<uint32_t>(size.QuadPart);
  // An empty file still gets an array of 8 zero bytes and succeeds with length 0.
  data = new (std::nothrow) BYTE[static_cast<size_t>(length) + 8];
  if (data == nullptr) {
    length = 0;
    CloseHandle(file);
    return false;
  }
  std::memset(data, 0, static_cast<size_t>(length) + 8);
  DWORD read = 0;
  bool ok = true;
  // A short read fails too, but data and length stay set.
  if (length > 0) ok = ReadFile(file, data, length, &read, nullptr) && read == length;
  CloseHandle(file);
  return ok;
}
