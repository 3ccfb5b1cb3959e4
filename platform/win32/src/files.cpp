/*
 * Serves Win32 wide-character file, directory, path and environment calls with POSIX system calls.
 * Paths that reach the file system are converted to UTF-8 with forward slashes, and a failed
 * system call usually ends in Fail, which turns errno into a last-error code. CreateFileW puts a
 * descriptor behind a handle, which the size, seek, truncate and flush calls look up again.
 * FindFirstFileW likewise stores a finished listing behind a handle, and FindNextFileW steps
 * through it until FindClose.
 */
#include "win32/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal.h"
#include "win32/text.h"

using win32::detail::AddHandle;
using win32::detail::FileObject;
using win32::detail::GetAs;
using win32::detail::KObject;

namespace {

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return 145;  // ERROR_DIR_NOT_EMPTY
    case ENAMETOOLONG:
      return 206;  // ERROR_FILENAME_EXCED_RANGE
    case ENOSPC:
      return 112;  // ERROR_DISK_FULL
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Returns FALSE so that a caller can record the error and leave in one statement. Functions with
// another failure value call it for the last error alone and then return their own.
BOOL Fail(int e) {
  SetLastError(ErrorFromErrno(e));
  return FALSE;
}

// A null path and an empty one fail with different codes: invalid parameter for null, path not
// found for empty.
bool ValidPath(LPCWSTR path) {
  if (path && *path) return true;
  SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
  return false;
}

// The added seconds move the Unix epoch to 1601. For tv_sec 0 the sum is 116444736000000000, split
// into high 0x019DB1DE and low 0xD53E8000.
FILETIME ToFileTime(const timespec& ts) {
  // 100 ns units since 1601-01-01.
  const uint64_t t =
      (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + ts.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Expects a bare name, since the hidden flag comes from its leading dot. A directory ".git" with
// mode 0755 gives DIRECTORY and HIDDEN; a file "a.txt" with mode 0444 gives READONLY. NORMAL is
// reported only when no other flag applies.
DWORD Attributes(const std::string& name, const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// A path ending in a slash, "/" included, yields an empty name, which Attributes accepts.
std::string BaseName(const std::string& p) {
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The source is opened and checked before the target is touched, so a missing source or a
// directory leaves an existing target as it was.
bool CopyBytes(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(errno);
  struct stat st;
  fstat(in, &st);
  if (S_ISDIR(st.st_mode)) {
    close(in);
    return Fail(EISDIR);
  }
  // O_EXCL lets the kernel test and create in one step, so no other process can slip in a file
  // between the two. The new file takes the source's permission bits, less the umask.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                 st.st_mode & 0777);
  if (out < 0) {
    // Saved first because close may overwrite errno.
    int e = errno;
    close(in);
    SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(e));
    return false;
  }
  bool ok = true;
  off_t left = st.st_size;
  // sendfile may move fewer bytes than asked, so the loop continues until the size read at the
  // start has been copied. Zero means the source ended early; it counts as failure, since looping
  // on would never finish.
  while (left > 0) {
    ssize_t n = sendfile(out, in, nullptr, static_cast<size_t>(left));
    if (n <= 0) {
      ok = false;
      break;
    }
    left -= n;
  }
  int e = errno;
  close(in);
  // A delayed write error may surface only at close, so success depends on this result too.
  if (close(out) != 0) ok = false;
  if (!ok) {
    // A partial copy must not pass for a complete one.
    unlink(to.c_str());
    return Fail(e);
  }
  return true;
}

// A folder listing taken at FindFirstFileW.
class FindObject : public KObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  // Index of the entry that FindNextFileW hands out next.
  size_t next = 0;
};

void Fill(WIN32_FIND_DATAW& d, const std::string& name, const struct stat& st) {
  // Clearing the whole record also terminates cFileName, because the copy below fills at most
  // MAX_PATH - 1 units.
  std::memset(&d, 0, sizeof d);
  d.dwFileAttributes = Attributes(name, st);
  // This is the inode change time, as struct stat carries no birth time; a chmod therefore moves
  // it.
  d.ftCreationTime = ToFileTime(st.st_ctim);
  d.ftLastAccessTime = ToFileTime(st.st_atim);
  d.ftLastWriteTime = ToFileTime(st.st_mtim);
  const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  // A size of 5368709120 bytes becomes high 1 and low 1073741824.
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  std::u16string w = win32::Utf8ToUtf16(name);
  size_t n = std::min<size_t>(w.size(), MAX_PATH - 1);
  std::memcpy(d.cFileName, w.data(), n * sizeof(char16_t));
}

}  // namespace

std::string win32::PosixPath(const std::u16string& path) {
  std::string p = Utf16ToUtf8(path);
  for (auto& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

// Share mode, flags and template file are ignored. Success also sets the last error:
// ERROR_ALREADY_EXISTS if OPEN_ALWAYS or CREATE_ALWAYS met an existing file, otherwise 0.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD, HANDLE) {
  if (!ValidPath(path)) return INVALID_HANDLE_VALUE;
  const std::string p = win32::PosixPath(path);
  int flags = O_CLOEXEC;
  const bool r = (access & GENERIC_READ) != 0, w = (access & GENERIC_WRITE) != 0;
  // An access value with neither generic bit opens the file for reading.
  flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
  struct stat st;
  // Must run before open, which may create the file and so hide whether it was there.
  const bool existed = stat(p.c_str(), &st) == 0;
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // POSIX lets a directory be opened for reading, so it has to be refused explicitly.
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(p.c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  HANDLE h = AddHandle(f, sa && sa->bInheritHandle);
  // Set after AddHandle so that nothing later in the call can replace it.
  SetLastError((existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS))
                   ? ERROR_ALREADY_EXISTS
                   : 0);
  return h;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  auto f = GetAs<FileObject>(file);
  struct stat st;
  if (!f || !size) return FALSE;
  if (fstat(f->fd, &st) != 0) return Fail(errno);
  size->QuadPart = st.st_size;
  return TRUE;
}

// The distance is signed: with FILE_END, -10 on a 100-byte file gives position 90. A position past
// the end is accepted and does not grow the file by itself; one before the start fails.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method) {
  auto f = GetAs<FileObject>(file);
  if (!f || method > FILE_END) return FALSE;
  const int whence =
      method == FILE_BEGIN ? SEEK_SET : (method == FILE_CURRENT ? SEEK_CUR : SEEK_END);
  off_t r = lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
  if (r < 0) return Fail(errno);
  if (newPosition) newPosition->QuadPart = r;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = GetAs<FileObject>(file);
  if (!f) return FALSE;
  // Seeking by zero reads the position without moving it. Moving to 4096 and then calling this
  // makes the file 4096 bytes long, cut or padded with zeros.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return Fail(errno);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = GetAs<FileObject>(file);
  if (!f) return FALSE;
  // fsync gives EINVAL for objects that cannot be synced, such as pipes; that counts as success.
  if (fsync(f->fd) != 0 && errno != EINVAL) return Fail(errno);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!ValidPath(path)) return FALSE;
  const std::string p = win32::PosixPath(path);
  struct stat st;
  // lstat looks at a link itself, so a link to a directory can be deleted. The permission test
  // that follows is needed because unlink checks the folder's permissions, not the file's.
  if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(EACCES);
  // A read-only file cannot be deleted on Windows.
  if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    return Fail(EACCES);
  return unlink(p.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!ValidPath(from) || !ValidPath(to)) return FALSE;
  const std::string a = win32::PosixPath(from), b = win32::PosixPath(to);
  struct stat st;
  if (stat(a.c_str(), &st) != 0) return Fail(errno);
  // rename would silently replace an existing file, so the target is tested first. lstat makes a
  // dangling link count as existing.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(b.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(a.c_str(), b.c_str()) == 0) return TRUE;
  // rename cannot cross file systems. The source is removed only after a complete copy; a
  // directory fails here, as CopyBytes refuses it.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
    if (!CopyBytes(a, b, false)) return FALSE;
    return unlink(a.c_str()) == 0 ? TRUE : Fail(errno);
  }
  return Fail(errno);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!ValidPath(from) || !ValidPath(to)) return FALSE;
  return CopyBytes(win32::PosixPath(from), win32::PosixPath(to), failIfExists != FALSE) ? TRUE
                                                                                        : FALSE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!ValidPath(path)) return FALSE;
  if (mkdir(win32::PosixPath(path).c_str(), 0755) == 0) return TRUE;
  // For mkdir, ENOENT means a missing parent, which should read as path not found. Parents are not
  // created.
  return Fail(errno == ENOENT ? ENOTDIR : errno);
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (!ValidPath(path)) return FALSE;
  return rmdir(win32::PosixPath(path).c_str()) == 0 ? TRUE : Fail(errno);
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!ValidPath(path)) return INVALID_FILE_ATTRIBUTES;
  const std::string p = win32::PosixPath(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) {
    Fail(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  return Attributes(BaseName(p), st);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  if (!ValidPath(path)) return FALSE;
  const std::string p = win32::PosixPath(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return Fail(errno);
  // Only the read-only flag has an effect. Setting it turns 0664 into 0444; clearing it then gives
  // 0644, since only the owner's write bit comes back.
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                : (mode | S_IWUSR);
  return chmod(p.c_str(), mode) == 0 ? TRUE : Fail(errno);
}

// Unlike its neighbours it leaves the last error alone. access follows links, so a dangling one
// does not exist here.
BOOL PathFileExistsW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  return access(win32::PosixPath(path).c_str(), F_OK) == 0 ? TRUE : FALSE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!ValidPath(pattern) || !data) return INVALID_HANDLE_VALUE;
  const std::string p = win32::PosixPath(pattern);
  size_t slash = p.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  const std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
  DIR* d = opendir(folder.c_str());
  if (!d) {
    Fail(errno == ENOENT ? ENOTDIR : errno);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FindObject>();
  // The listing is read in full here, in readdir order, so later changes to the folder do not
  // show. Matching ignores case.
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Windows' *.* matches every name.
    if (mask != "*.*" && fnmatch(mask.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) != 0)
      continue;
    struct stat st;
    // Entries that cannot be examined, such as dangling links, are left out.
    if (stat((folder + "/" + name).c_str(), &st) != 0) continue;
    WIN32_FIND_DATAW entry;
    Fill(entry, name, st);
    f->entries.push_back(entry);
  }
  closedir(d);
  if (f->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = f->entries[0];
  // Entry 0 has just been delivered.
  f->next = 1;
  return AddHandle(f);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  auto f = GetAs<FindObject>(find);
  if (!f || !data) return FALSE;
  if (f->next >= f->entries.size()) {
    SetLastError(18);  // ERROR_NO_MORE_FILES
    return FALSE;
  }
  *data = f->entries[f->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The type check keeps this from closing a handle of another kind.
  if (!GetAs<FindObject>(find)) return FALSE;
  return CloseHandle(find);
}

// Joins and normalises by text alone, without looking at the disk. "C:\a\b" with "..\c.txt"
// becomes the parts "C:", "a", "c.txt" and then "C:\a\c.txt". The buffer must hold MAX_PATH units.
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest) return nullptr;
  if (!dir && !file) {
    dest[0] = 0;
    return nullptr;
  }
  // Working on copies lets dest be the same buffer as dir or file.
  const std::u16string d = dir ? dir : u"", f = file ? file : u"";
  auto isSep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  const std::u16string all = d + f;
  const bool back = all.find(u'\\') != std::u16string::npos,
             fwd = all.find(u'/') != std::u16string::npos;
  // Backslash is used only if the inputs contain it and no forward slash; mixed input comes out
  // with forward slashes.
  const char16_t sep = back && !fwd ? u'\\' : u'/';
  std::u16string joined;
  // A file part that starts with a separator replaces dir entirely.
  if (!f.empty() && isSep(f[0])) {
    joined = f;
  } else if (d.empty()) {
    joined = f;
  } else {
    joined = d;
    if (!f.empty()) joined += sep + f;
  }
  const bool rooted = !joined.empty() && isSep(joined[0]);
  std::vector<std::u16string> parts;
  std::u16string part;
  // Runs one step past the end so that the last part is also stored.
  for (size_t i = 0; i <= joined.size(); ++i) {
    if (i == joined.size() || isSep(joined[i])) {
      if (part == u"..") {
        // ".." removes the part before it. At the root it is dropped; in a relative path with
        // nothing left to remove it is kept, so "../x" stays "../x".
        if (!parts.empty() && parts.back() != u"..") {
          parts.pop_back();
        } else if (!rooted) {
          parts.push_back(part);
        }
      } else if (!part.empty() && part != u".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(joined[i]);
    }
  }
  std::u16string out = rooted ? std::u16string(1, sep) : std::u16string();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out += parts[i];
  }
  // A bare root has no parts and already is a separator, so it must not get a second one.
  const bool trailing = !joined.empty() && isSep(joined.back()) && !parts.empty();
  if (trailing) out.push_back(sep);
  if (out.size() >= MAX_PATH) {
    dest[0] = 0;
    SetLastError(206);  // ERROR_FILENAME_EXCED_RANGE
    return nullptr;
  }
  std::memcpy(dest, out.c_str(), (out.size() + 1) * sizeof(char16_t));
  return dest;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) {
    Fail(errno);
    return 0;
  }
  std::u16string w = win32::Utf8ToUtf16(buf);
  // For "/tmp" a size of 4 writes nothing and returns 5, the units needed with the terminator; a
  // size of 5 copies and returns 4.
  if (!buffer || size <= w.size()) return static_cast<DWORD>(w.size() + 1);
  std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  return static_cast<DWORD>(w.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!ValidPath(path)) return FALSE;
  return chdir(win32::PosixPath(path).c_str()) == 0 ? TRUE : Fail(errno);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* v = std::getenv(win32::Utf16ToUtf8(name).c_str());
  if (!v) {
    SetLastError(203);  // ERROR_ENVVAR_NOT_FOUND
    return 0;
  }
  std::u16string w = win32::Utf8ToUtf16(v);
  // Same size rule as GetCurrentDirectoryW. A variable that is set but empty can also return 0,
  // without the error code of a missing one.
  if (!buffer || size <= w.size()) return static_cast<DWORD>(w.size() + 1);
  std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  return static_cast<DWORD>(w.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string n = win32::Utf16ToUtf8(name);
  // A null value removes the variable, while an empty string keeps it set with no content.
  int r = value ? setenv(n.c_str(), win32::Utf16ToUtf8(value).c_str(), 1) : unsetenv(n.c_str());
  return r == 0 ? TRUE : Fail(errno);
}
