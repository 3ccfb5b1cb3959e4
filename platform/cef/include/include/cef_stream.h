// Byte streams.
#pragma once

#include <cstdio>

#include "include/cef_base.h"

class CefStreamReader : public virtual CefBaseRefCounted {
 public:
  // CreateForFile: a reader of the file, or null when it cannot be opened
  // (a folder cannot).
  static CefRefPtr<CefStreamReader> CreateForFile(const CefString& fileName);
  // CreateForData: a reader of a copy of the bytes.
  static CefRefPtr<CefStreamReader> CreateForData(void* data, size_t size);
  // Read: up to n items of size bytes; returns the items read.
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  // Seek: SEEK_SET, SEEK_CUR or SEEK_END; 0 on success.
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  // Eof: non-zero at the end.
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};
