// Helpers of the animation tests: descriptions built in code or written to
// temporary files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "module/render/filters/anima/tyx_file_anima_filter.h"

namespace anima_test {

inline ZrFileAnimaStream::EasingSpec linear(float sx, float sy, float ex, float ey) {
  ZrFileAnimaStream::EasingSpec s;
  s.easyin = {sx, sy};
  s.easyout = {ex, ey};
  return s;
}

inline ZrFileAnimaStream::EasingSpec still(float x, float y) { return linear(x, y, x, y); }

// An item with the given records; the other names get zero records.
inline ZrFileAnimaStream::AnimaItem item(
    const std::map<std::string, ZrFileAnimaStream::EasingSpec>& given) {
  ZrFileAnimaStream::AnimaItem out;
  for (const char* name : ZrFileAnimaStream::kAnimaPropertyNames) {
    const auto it = given.find(name);
    out.properties[name] = std::make_shared<ZrFileAnimaStream::EasingSpec>(
        it != given.end() ? it->second : ZrFileAnimaStream::EasingSpec());
  }
  return out;
}

// Writes `text` to a file of this process in the temporary folder (tests run
// in parallel processes); returns its path.
// Removes the files written by writeTemp when the process ends.
struct TempFiles {
  std::vector<std::string> paths;
  ~TempFiles() {
    for (const std::string& p : paths) std::remove(p.c_str());
  }
};

inline TempFiles& tempFiles() {
  static TempFiles files;
  return files;
}

inline std::string writeTemp(const std::string& name, const std::string& text) {
  const std::string path =
      ::testing::TempDir() + "anima_" + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path) << text;
  tempFiles().paths.push_back(path);
  return path;
}

}  // namespace anima_test
