// The session: the folder shared by the processes that see each other's
// windows, registered messages and named objects.
//
// Folder: $WIN32_SESSION_DIR when set, else $XDG_RUNTIME_DIR/win32, else
// /tmp/win32-<uid>; read once, at the first call of the layer that needs it.
// A test isolates itself by setting WIN32_SESSION_DIR (and WIN32_REGISTRY_DIR
// for the registry) to a fresh folder before that; child processes inherit both.
// Inside: proc/<pid>.sock (each process's socket), wnd/<handle> (one record per
// window), atoms (registered message names), obj/ (named mutexes, locks).
#pragma once

#include <string>

namespace win32 {
// SessionDirectory: the session folder in use.
std::string SessionDirectory();
// SharedMemoryName: the system-wide shm name that backs the named mapping `name`.
std::string SharedMemoryName(const std::u16string& name);
// SweepDeadObjects: removes the shm objects of the session that no process
// holds (left by processes that died); done on a process's first named
// mapping and then at most every 10 s.
void SweepDeadObjects();
}  // namespace win32
