// File functions shared by the engine's modules: folder creation for a path
// and removal of an old output file. Paths are UTF-8; '\' and '/' both
// separate folders.
#pragma once

#include <string>

// Creates every missing folder named by `path` up to its last separator
// (text after it is never created). 0 when done, also for a null or empty
// path; -1 when the path is longer than 260 bytes, not valid UTF-8, or a
// folder cannot be checked or created.
int createDirectories(const char* path);

// True when something exists at `path`; with `remove`, deletes the file
// first and logs the outcome at level 4. False for an invalid UTF-8 path.
bool removeOldFile(const std::string& path, bool remove);

// True when `path` is valid UTF-8 and something exists there.
bool pathExists(const std::string& path);

// The path with every '\' turned into '/', as the POSIX calls need it.
std::string toPosixSeparators(const std::string& path);

// Whether an export may write `path`: nothing there, a regular file or a link
// (the finished file replaces the link, never its target). Otherwise false
// with the reason ("it is a folder", "it is a device", ...) in `why`.
bool isWritableOutputPath(const std::string& path, std::string* why);

// True when `a` and `b` name the same file: the same file after links are
// followed when both exist, else the same absolute path once "." and ".."
// are resolved.
bool isSameFile(const std::string& a, const std::string& b);
