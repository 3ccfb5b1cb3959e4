// The version block of a file, read without loading it: the version resource
// of a PE file, or the ".note.version" note that our own executables and
// libraries carry (VersionBlock.cmake), both in the platform's layout.
#pragma once

#include "win32/base.h"
#include "win32/cstring.h"

// The platform's fixed file information record (52 bytes).
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "fixed file information is 52 bytes");

// GetFileVersionInfoSizeFromImage: the size to allocate for the version
// block (twice the rounded block plus 4), 0 without one; the last error is
// ERROR_INVALID_DATA for a bad block or an unreadable file, else 0. handle = 0.
DWORD GetFileVersionInfoSizeFromImage(const CString& path, DWORD* handle);
// GetFileVersionInfoFromImage: copies the version block into buffer (size
// bytes; a shorter buffer gets a shortened block whose first word says so),
// followed by "FE2X". false with ERROR_INSUFFICIENT_BUFFER below 8 bytes.
BOOL GetFileVersionInfoFromImage(const CString& path, DWORD handle, DWORD size, void* buffer);
// VerQueryValueW: the value of the block named by subBlock ("\" for the
// fixed record, "\StringFileInfo\<lang>\<name>" for a text) inside a
// version block; *value points into block, *length counts bytes (characters for texts).
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** value, UINT* length);
// GetFileFixedVersion: 0 when the file's version block cannot be read;
// otherwise the root lookup's result, with the record copied into out when
// the lookup found one.
BOOL GetFileFixedVersion(const CString& path, VS_FIXEDFILEINFO* out);
