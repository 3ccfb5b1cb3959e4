// Deleting files and folder trees, path clean-up and recursive file listing.
// Paths are wide texts in which '\' and '/' both separate folders.
#pragma once

#include <vector>

#include "win32/base.h"
#include "win32/cstring.h"

// DeleteDirectory: deletes the folder and everything in it; non-zero on
// success, 0 for a drive root or at the first entry that cannot be deleted
// (entries whose name begins with "." are never visited, so such a folder
// stays). What was deleted before a failure stays deleted.
BOOL DeleteDirectory(const CString& folder);
// ForceDeleteFile: 1 when nothing is left at the path (read-only files
// included); otherwise the result of scheduling the deletion for the next
// restart, after renaming the file aside when renameFirst is set (then 1).
BOOL ForceDeleteFile(const CString& path, bool renameFirst);
// GetParentFolder: the path with '/' made '\' and its last component removed.
CString GetParentFolder(const CString& path);
// CombinePath: folder and relative path joined with '\', "." and ".."
// resolved; empty when the join fails.
CString CombinePath(const CString& folder, const CString& relative);
// StripLongPathPrefix: the path without a leading "\\?\".
CString StripLongPathPrefix(const CString& path);
// FindFilesRecursive: appends every file and folder matching the last
// component of patternPath, in its folder and all sub-folders, as
// folder + '\' + name. 0 or 1 on success, else the failure as an HRESULT.
HRESULT FindFilesRecursive(const CString& patternPath, std::vector<CString>& found);

namespace filehelpers {
// IsDriveRoot: true for a root folder ("C:", "C:\", "\", "/", or a path
// that resolves to "/").
bool IsDriveRoot(const CString& path);
}  // namespace filehelpers
