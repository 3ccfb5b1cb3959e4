#include "test_folder.h"

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lumtest {
namespace {
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

std::string MakeTempFolder(const char* stem) {
  const char* tmp = getenv("TMPDIR");
  std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  return mkdtemp(&t[0]) ? t : std::string();
}

void RemoveTree(const std::string& folder) {
  if (!folder.empty() && folder != "/") nftw(folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace lumtest
