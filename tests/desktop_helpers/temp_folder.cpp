/*
 * Creates a uniquely named folder, fills it on request and removes the whole tree in the
 * destructor. The removal walks the tree twice: the first walk gives folders back their
 * permissions, the second deletes. If the folder cannot be created, path_ stays empty and the
 * destructor does nothing.
 */
#include "temp_folder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  chmod(path, 0700);
  return remove(path);
}

int OpenUp(const char* path, const struct stat* st, int type, struct FTW*) {
  // FTW_DNR marks a folder that the walk could not read.
  if (type == FTW_D || type == FTW_DNR) chmod(path, 0700);
  return 0;
}

}  // namespace

TempFolder::TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the X characters in place, so it needs a writable string.
  std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/dh-XXXXXX";
  if (mkdtemp(&t[0])) path_ = t;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  nftw(path_.c_str(), OpenUp, 16, FTW_PHYS);
  // FTW_DEPTH reports the contents before their folder, because remove takes only empty folders.
  nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

CString TempFolder::Wide(const std::string& relative) const {
  return CString(CStringA(relative.empty() ? path_ : path_ + "/" + relative));
}

void TempFolder::MakeFolder(const std::string& relative) const {
  std::string p = path_;
  size_t at = 0;
  // "a/b/c" makes "a", "a/b" and "a/b/c" in turn; a folder that already exists just makes mkdir
  // fail, which is ignored.
  while (at != std::string::npos) {
    const size_t next = relative.find('/', at);
    p = path_ + "/" + relative.substr(0, next);
    mkdir(p.c_str(), 0755);
    at = next == std::string::npos ? next : next + 1;
  }
}

void TempFolder::Write(const std::string& relative, const std::string& bytes) const {
  const size_t slash = relative.rfind('/');
  if (slash != std::string::npos) MakeFolder(relative.substr(0, slash));
  std::ofstream(path_ + "/" + relative, std::ios::binary) << bytes;
}

bool TempFolder::Exists(const std::string& relative) const {
  struct stat st;
  // lstat looks at a link itself, so a link with a missing target still exists.
  return lstat((path_ + "/" + relative).c_str(), &st) == 0;
}
