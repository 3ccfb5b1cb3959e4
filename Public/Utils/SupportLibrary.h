// The maker's support libraries: where each is found (beside the program or
// in the security suite's folder) and how it is loaded, and the loader of
// the libraries that export "InitLibs" and "CreateObject".
#pragma once

#include <atomic>

#include "suite_objects.h"
#include "win32.h"

// LocateSupportLibrary: the program's folder joined with name when that
// library is there, else GetSuiteFolderPath(name).
CString LocateSupportLibrary(LPCWSTR name);
// GetSuiteFolderPath: the security suite's folder joined with name (the
// folder alone for a null name); empty when no folder is known.
CString GetSuiteFolderPath(LPCWSTR name);
// SupportLibraryExists: true when the library the (Windows) path names is a file.
bool SupportLibraryExists(const CString& path);
// LoadSupportModule: loads the library (by its loaded file name when it is
// already loaded), restricted to the system folder for its dependencies when
// the system offers that; null on failure.
HMODULE LoadSupportModule(LPCWSTR path);
// LoadLibrarySystem32: LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32 when
// kernel32 offers AddDllDirectory (looked up once), else with no flags.
HMODULE LoadLibrarySystem32(LPCWSTR path);

namespace supportlibrary {
// SuiteFolderFromProgramFolder: the suite folder derived from the program's
// folder by its names ("Velmir", "Vornak", "TWZ"); empty when none applies.
CString SuiteFolderFromProgramFolder(const CString& programFolder);
}  // namespace supportlibrary

// The loader of one support library, one static instance per library class:
// a single load attempt per process decides for every later call.
template <typename T>
class CHalvoPublicDLLHelper {
 public:
  // Frees the library when it is loaded.
  virtual ~CHalvoPublicDLLHelper();
  // GetInstance: the library class's one instance.
  static T& GetInstance();

  // Load: the first call loads the library at path, has "InitLibs" fill the
  // table (non-zero fails and frees it) or, without "InitLibs", succeeds when
  // "CreateObject" exists. Later calls return the first result whatever their
  // path. Safe from several threads.
  bool Load(LPCWSTR path);
  // CreateObject: the library's entry, null unless loaded.
  SupportCreateObject CreateObjectEntry() const { return createObject_; }
  // Table: the table "InitLibs" filled (count 0 when none).
  const SupportFunctionTable& Table() const { return table_; }

 protected:
  CHalvoPublicDLLHelper();

 private:
  HMODULE module_ = nullptr;
  SupportCreateObject createObject_ = nullptr;
  SupportFunctionTable table_{};
  CRITICAL_SECTION lock_;
  std::atomic<bool> loaded_{false};
  bool succeeded_ = false;
};

// The utility library, the base library and a configuration library; only
// the first is ever loaded.
class CKeldorExportFuncs : public CHalvoPublicDLLHelper<CKeldorExportFuncs> {
 public:
  ~CKeldorExportFuncs() override = default;
};
class CMarvixExportFuncs : public CHalvoPublicDLLHelper<CMarvixExportFuncs> {
 public:
  ~CMarvixExportFuncs() override = default;
};
class CFenwoExportFuncs : public CHalvoPublicDLLHelper<CFenwoExportFuncs> {
 public:
  ~CFenwoExportFuncs() override = default;
};

extern template class CHalvoPublicDLLHelper<CKeldorExportFuncs>;
extern template class CHalvoPublicDLLHelper<CMarvixExportFuncs>;
extern template class CHalvoPublicDLLHelper<CFenwoExportFuncs>;
