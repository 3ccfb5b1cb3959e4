/*
 * File and path helpers on top of the Win32-style calls, with POSIX calls where links matter.
 * DeleteDirectory and FindFilesRecursive both walk a tree by calling themselves for each
 * sub-folder, and both ask IsFolderOfTree first so that they do not follow symbolic links. Names
 * starting with "." are passed over in both walks, which also keeps "." and ".." from causing
 * endless recursion. The other functions work on a single file or on path text alone.
 */
#include "FileHelpers.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "win32/files.h"
#include "win32/kernel.h"
#include "win32/text.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Error 5 becomes 0x80070005, which is negative as an HRESULT and so counts as a failure.
HRESULT HresultOf(DWORD error) { return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu)); }

bool IsTolerated(HRESULT hr) {
  return hr == HresultOf(ERROR_FILE_NOT_FOUND) || hr == HresultOf(ERROR_ACCESS_DENIED);
}

// A listed folder reached through a symbolic link: it is the link that
// belongs to the tree, not what it points to (which may lie outside it, or
// contain the tree itself).
bool IsFolderOfTree(const WIN32_FIND_DATAW& entry, const CString& path) {
  if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  struct stat st;
  // lstat looks at the link itself, so a link to a folder gives false here and DeleteDirectory
  // removes it like a file.
  return lstat(win32::PosixPath(path.Str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Schedules a deletion for the next restart, as the system offers it.
BOOL DeleteAtRestart(const CString& path) {
  return MoveFileExW(path.GetString(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

namespace filehelpers {

bool IsDriveRoot(const CString& path) {
  int end = path.GetLength();
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  // Only separators: the root of the file system.
  if (end == 0) return path.GetLength() > 0;
  if (end == 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
    return true;
  // Any other spelling of the root ("/tmp/..", a link to "/").
  char* real = realpath(win32::PosixPath(path.Str()).c_str(), nullptr);
  // realpath gives null for a path that does not exist, which then does not count as a root.
  const bool root = real != nullptr && std::strcmp(real, "/") == 0;
  std::free(real);
  return root;
}

}  // namespace filehelpers

BOOL DeleteDirectory(const CString& folder) {
  // An empty path must be refused here: the search text below would become "\*.*", the root
  // folder.
  if (folder.IsEmpty() || filehelpers::IsDriveRoot(folder)) return 0;
  CString base = folder;
  // Cannot run down to an empty text, since paths made of separators alone were refused above.
  while (base.GetLength() > 0 && IsSeparator(base[base.GetLength() - 1]))
    base.Truncate(base.GetLength() - 1);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((base + u"\\*.*").GetString(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  BOOL ok = TRUE;
  do {
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
    if (entry.cFileName[0] == u'.') continue;
    const CString child = base + u"\\" + entry.cFileName;
    ok = IsFolderOfTree(entry, child) ? DeleteDirectory(child) : DeleteFileW(child.GetString());
  } while (ok && FindNextFileW(find, &entry));
  // Closed before the folder is removed, as an open search can keep the folder in use.
  FindClose(find);
  if (!ok) return 0;
  return RemoveDirectoryW(base.GetString());
}

BOOL ForceDeleteFile(const CString& path, bool renameFirst) {
  const LPCWSTR p = path.GetString();
  // The second existence check covers a file that vanished in the meantime: the goal is reached
  // although the deletion failed.
  if (!PathFileExistsW(p) || DeleteFileW(p) || !PathFileExistsW(p)) return 1;
  // The read-only attribute blocks a deletion, so it is cleared for a second try.
  if (SetFileAttributesW(p, FILE_ATTRIBUTE_NORMAL) && DeleteFileW(p)) return 1;
  if (!renameFirst) return DeleteAtRestart(path);
  CString aside;
  // With a tick count of 5000, "a.dll" moves to "a.dll.5000". The rename is meant for callers who
  // need the original name free before the restart.
  aside.Format(u"%s.%lu", p, static_cast<unsigned long>(GetTickCount()));
  DeleteFileW(aside.GetString());
  MoveFileExW(p, aside.GetString(), MOVEFILE_REPLACE_EXISTING);
  DeleteAtRestart(aside);
  return 1;
}

CString GetParentFolder(const CString& path) {
  CString out = path;
  out.Replace(u'/', u'\\');
  const int last = out.ReverseFind(u'\\');
  // "C:\a\b" gives "C:\a", "C:\a" gives "C:\", and "a" gives an empty text. A trailing separator
  // counts as the last component: "C:\a\" gives "C:\a".
  if (last < 0) return CString();
  // A root keeps its separator: "\" and "C:\".
  if (last == 0 || (last == 2 && out[1] == u':')) return out.Left(last + 1);
  return out.Left(last);
}

CString CombinePath(const CString& folder, const CString& relative) {
  CString dir = folder, rel = relative;
  dir.Replace(u'/', u'\\');
  rel.Replace(u'/', u'\\');
  // PathCombineW takes a leading "\" as rooted and would drop the folder. With it trimmed, "C:\a"
  // and "/b/../c" give "C:\a\c".
  rel.TrimLeft(u"\\");
  char16_t joined[1024] = {};
  if (PathCombineW(joined, dir.GetString(), rel.GetString()) == nullptr) return CString();
  return CString(joined);
}

CString StripLongPathPrefix(const CString& path) {
  if (path.Left(4) == u"\\\\?\\") return path.Mid(4);
  return path;
}

HRESULT FindFilesRecursive(const CString& patternPath, std::vector<CString>& found) {
  int cut = patternPath.GetLength() - 1;
  while (cut >= 0 && !IsSeparator(patternPath[cut])) --cut;
  // "C:\d\*.txt" splits into folder "C:\d" and pattern "*.txt". Without a separator the prefix is
  // empty and the current folder is searched.
  const CString folder = cut >= 0 ? patternPath.Left(cut) : CString();
  const CString pattern = patternPath.Mid(cut + 1);
  const CString prefix = cut >= 0 ? folder + u"\\" : CString();

  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(patternPath.GetString(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (entry.cFileName[0] != u'.') found.push_back(prefix + entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  } else {
    const DWORD error = GetLastError();
    // No match in this folder says nothing about its sub-folders, so the walk goes on.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_ACCESS_DENIED) return HresultOf(error);
  }

  // A second search over every name is needed because sub-folders seldom match a pattern such as
  // "*.txt".
  find = FindFirstFileW((prefix + u"*.*").GetString(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED ? 1 : HresultOf(error);
  }
  HRESULT result = 0;
  do {
    if (entry.cFileName[0] == u'.' || !IsFolderOfTree(entry, prefix + entry.cFileName)) continue;
    // The pattern is handed down unchanged. If a sub-folder fails, entries gathered so far remain
    // in found.
    result = FindFilesRecursive(prefix + entry.cFileName + u"\\" + pattern, found);
    if (result < 0 && !IsTolerated(result)) break;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return result;
}
