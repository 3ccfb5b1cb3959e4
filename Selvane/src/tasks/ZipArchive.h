// The log archive: a zip file of stored entries, each named after its file
// without folders, all dates 0.
#pragma once

#include <vector>

#include "win32/cstring.h"

// CreateZipArchive: writes archivePath anew from the files in order (a file
// that cannot be read, or a folder, becomes an empty entry); true when at
// least one entry was written and the archive closed without error.
bool CreateZipArchive(const CString& archivePath, const std::vector<CString>& files);
