/*
 * Packs a list of files into a fresh zip through minizip. CreateZipArchive hands minizip a table
 * of callbacks that do its file work on platform handles, then reads one file at a time fully into
 * memory and writes it as one entry. The callbacks keep no state of their own: the handle from
 * OpenFile travels through minizip as the stream argument of the others.
 */
#include "ZipArchive.h"

#include <zip.h>

#include <string>

#include "win32.h"

namespace {

// minizip's file functions over the platform's own, so that the archive path
// reaches the file system as every other path of the application does.
voidpf OpenFile(voidpf, const void* name, int mode) {
  const bool write = (mode & ZLIB_FILEFUNC_MODE_CREATE) != 0;
  HANDLE h =
      CreateFileW(static_cast<const char16_t*>(name),
                  write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                  write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // minizip takes a null stream as a failed open, and INVALID_HANDLE_VALUE is not null, so it has
  // to be translated.
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

uLong ReadBytes(voidpf, voidpf stream, void* buf, uLong size) {
  // A failed read counts as 0 bytes; minizip notices errors by comparing the returned count with
  // the size it asked for.
  DWORD n = 0;
  return ReadFile(stream, buf, static_cast<DWORD>(size), &n, nullptr) ? n : 0;
}

uLong WriteBytes(voidpf, voidpf stream, const void* buf, uLong size) {
  DWORD n = 0;
  return WriteFile(stream, buf, static_cast<DWORD>(size), &n, nullptr) ? n : 0;
}

ZPOS64_T Tell(voidpf, voidpf stream) {
  LARGE_INTEGER zero{}, pos{};
  if (!SetFilePointerEx(stream, zero, &pos, FILE_CURRENT)) return static_cast<ZPOS64_T>(-1);
  return static_cast<ZPOS64_T>(pos.QuadPart);
}

long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  DWORD method = origin == ZLIB_FILEFUNC_SEEK_CUR   ? FILE_CURRENT
                 : origin == ZLIB_FILEFUNC_SEEK_END ? FILE_END
                                                    : FILE_BEGIN;
  LARGE_INTEGER d{};
  d.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(stream, d, nullptr, method) ? 0 : -1;
}

int CloseFile(voidpf, voidpf stream) { return CloseHandle(stream) ? 0 : -1; }

int FileError(voidpf, voidpf) { return 0; }

zlib_filefunc64_def PlatformFileFunctions() {
  zlib_filefunc64_def f{};
  f.zopen64_file = &OpenFile;
  f.zread_file = &ReadBytes;
  f.zwrite_file = &WriteBytes;
  f.ztell64_file = &Tell;
  f.zseek64_file = &Seek;
  f.zclose_file = &CloseFile;
  f.zerror_file = &FileError;
  return f;
}

// The whole file's bytes; empty when it cannot be opened or read.
std::string ReadWholeFile(const CString& path) {
  std::string bytes;
  // Sharing write access lets a log be read while another handle still has it open for writing.
  HANDLE h = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER zero{}, end{};
  // The size is found by seeking to the end, so the pointer must go back before the read; an empty
  // file skips the block and yields no bytes.
  if (SetFilePointerEx(h, zero, &end, FILE_END) && end.QuadPart > 0 &&
      SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
    bytes.resize(static_cast<size_t>(end.QuadPart));
    DWORD n = 0;
    if (!ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &n, nullptr)) n = 0;
    bytes.resize(n);
  }
  CloseHandle(h);
  return bytes;
}

// The entry name: the part after the last separator, in the ANSI code page.
std::string EntryName(const CString& path) {
  // With no separator cut stays -1 and Mid(0) takes the whole path; for "C:\logs\a.log" cut is 7
  // and the name is "a.log".
  int cut = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == u'\\' || path[i] == u'/') cut = i;
  CString name = path.Mid(cut + 1);
  int n = WideCharToMultiByte(CP_ACP, 0, name.GetString(), name.GetLength(), nullptr, 0, nullptr,
                              nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, name.GetString(), name.GetLength(), &out[0], n, nullptr,
                        nullptr);
  return out;
}

}  // namespace

bool CreateZipArchive(const CString& archivePath, const std::vector<CString>& files) {
  if (PathFileExistsW(archivePath.GetString())) DeleteFileW(archivePath.GetString());
  zlib_filefunc64_def io = PlatformFileFunctions();
  zipFile zip = zipOpen2_64(archivePath.GetString(), APPEND_STATUS_CREATE, nullptr, &io);
  if (zip == nullptr) return false;

  bool wrote = false;
  for (const CString& path : files) {
    zip_fileinfo info{};
    // minizip stores the month as tm_mon + 1; this wraps it to 0 so that the
    // whole date and time are stored as 0.
    info.tmz_date.tm_mon = static_cast<uInt>(-1);
    // Method 0 stores the bytes uncompressed. Opening an entry also closes the one before it, and
    // zipClose closes the last, so there is no separate close call.
    if (zipOpenNewFileInZip(zip, EntryName(path).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0,
                            0) != ZIP_OK)
      continue;
    std::string bytes = ReadWholeFile(path);
    if (zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK)
      wrote = true;
  }
  // zipClose stands first so that it runs even when nothing was written: it writes the central
  // directory and frees the handle.
  return zipClose(zip, nullptr) == ZIP_OK && wrote;
}
