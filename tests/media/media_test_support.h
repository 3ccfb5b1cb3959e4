// What the media-service tests share: the network table loaded from the
// build's own network support library.
#pragma once

namespace mediatest {
// LoadNetLibrary: InitNetLibrary on build/bin's Durnap64; true when ready.
bool LoadNetLibrary();
}  // namespace mediatest

#include <string>
#include <vector>

namespace mediatest {
// Run: runs the program with the arguments (no shell), waits, and gives its
// exit code (-1 when it could not run); its output goes to out when given.
int Run(const std::string& program, const std::vector<std::string>& args,
        std::string* out = nullptr);
// Ffmpeg: Run of the system's ffmpeg with "-hide_banner -loglevel error -y" first.
int Ffmpeg(const std::vector<std::string>& args);
// Probe: ffprobe's JSON of the file's format and streams, empty on failure.
std::string Probe(const std::string& path);
}  // namespace mediatest

#include <functional>

namespace mediatest {
// The process runs in a session and registry folder of its own (set before
// main, removed at exit). SessionFolder: that folder.
const std::string& SessionFolder();
// PumpUntil: handles this thread's messages until done() is true or timeoutMs
// passed; the last answer of done().
bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs);
}  // namespace mediatest

namespace mediatest {
// UseInstallFolder: records folder as the installation folder ("InstPath"),
// so the logs folder lies inside it.
void UseInstallFolder(const std::string& folder);
}  // namespace mediatest
