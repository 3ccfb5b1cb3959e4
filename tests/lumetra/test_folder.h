// Temporary folders of the shell's tests.
#pragma once

#include <string>

namespace lumtest {
// MakeTempFolder: a fresh folder under $TMPDIR (or /tmp), without a trailing '/'.
std::string MakeTempFolder(const char* stem);
// RemoveTree: deletes the folder and everything in it (links are not followed).
void RemoveTree(const std::string& folder);
// ReadFile: the whole file, empty when it cannot be read.
std::string ReadFile(const std::string& path);
}  // namespace lumtest
