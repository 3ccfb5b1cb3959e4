// A fresh folder per test, removed with everything in it afterwards.
#pragma once

#include <string>

#include "win32/cstring.h"

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Path: the folder (POSIX form); Wide: a path inside it as a wide text.
  const std::string& Path() const { return path_; }
  CString Wide(const std::string& relative = std::string()) const;
  // Write: creates the file (and its folders) with the bytes.
  void Write(const std::string& relative, const std::string& bytes) const;
  // MakeFolder: creates the folder and its parents.
  void MakeFolder(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};
