// The processes of the machine as /proc shows them, read so that a process
// ending during the scan is simply gone (a read of its files fails then);
// and where the programs a test starts keep their temporary files.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// ReadProcFile: the file `name` of the process under /proc, or "" once it
// cannot be read (the process ended between the open and a read: ESRCH).
std::string ReadProcFile(int pid, const char* name);
// ProcessAlive: true while the process exists and has not ended (an ended
// child not yet reaped counts as gone).
bool ProcessAlive(int pid);
// ProcessesWith: the living processes but this one whose command line holds the text.
std::vector<int> ProcessesWith(const std::string& text);

// ChildTempFolder: TMPDIR at `folder` (made here) while it lives, then as it
// was, so that what the programs a test starts leave in their temporary
// folder (a killed browser's singleton socket) goes with the test's folder.
class ChildTempFolder {
 public:
  explicit ChildTempFolder(const std::string& folder);
  ~ChildTempFolder();
  ChildTempFolder(const ChildTempFolder&) = delete;
  ChildTempFolder& operator=(const ChildTempFolder&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace testsupport
