/*
 * Tests how support libraries are found, loaded and called. Paths come from the program's own
 * folder or from a suite folder named in the registry; the export helpers then load a library and
 * keep its function table and object entry. Each helper is one instance per process and keeps the
 * outcome of its first load, so the loading tests use a different helper class each. The last
 * tests call the suite's own libraries directly through their exported functions.
 */
#include <gtest/gtest.h>

#include <string>

#include "SupportLibrary.h"
#include "test_folder.h"

namespace {

// Before anything reads the registry: one of this process's own.
const std::string g_dir = lumtest::Isolate("lumsup");

// Joins with a backslash and takes .dll names, so the loader is exercised with Windows-style
// paths.
CString Bin(const char* name) {
  return CString(win32::Utf8ToUtf16(std::string(TYX_BIN_DIR) + "\\" + name));
}

// The match is case-sensitive, hence the empty result for "/opt/vornak". Folders below the suite
// folder are cut off, and the result comes back with backslashes: "/opt/Vornak/Velmir/TWZ" gives
// "\opt\Vornak".
TEST(SupportLibrary, SuiteFolderFromTheProgramsFolderNames) {
  const struct {
    const char16_t* program;
    const char16_t* suite;
  } cases[] = {
      {u"/opt/Vornak/Velmir", u"\\opt\\Vornak"},
      {u"/opt/Vornak", u"\\opt\\Vornak"},
      {u"/opt/Vornak/Velmir/TWZ", u"\\opt\\Vornak"},
      {u"/opt/Vornak/Other", u"\\opt\\Vornak"},
      {u"/opt/vornak", u""},
      {u"/opt/Other/Lumetra", u""},
      {u"/opt/velmir", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(supportlibrary::SuiteFolderFromProgramFolder(CString(c.program)), CString(c.suite))
        << win32::Utf16ToUtf8(c.program);
}

TEST(SupportLibrary, TheProgramsFolderFirstThenTheSuiteFromTheRegistry) {
  // Nothing known yet: no path at all, never one relative to the current folder.
  EXPECT_TRUE(GetSuiteFolderPath(u"Absent64.dll").IsEmpty());
  EXPECT_TRUE(LocateSupportLibrary(u"Absent64.dll").IsEmpty());

  // Written only now, because the checks above need a registry without this key.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vornak.exe",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string suite = u"/srv/Suite";
  // The length is in bytes with the NUL: 10 units give (10 + 1) * 2 = 22.
  RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(suite.c_str()),
                 static_cast<DWORD>((suite.size() + 1) * 2));
  RegCloseKey(key);

  // A null file name asks for the folder alone, which keeps the slashes of the registry value; the
  // located file below has backslashes.
  EXPECT_EQ(GetSuiteFolderPath(nullptr), CString(u"/srv/Suite"));
  EXPECT_EQ(LocateSupportLibrary(u"Absent64.dll"), CString(u"\\srv\\Suite\\Absent64.dll"));
  // Beside the program: the suite is not consulted.
  const CString near = LocateSupportLibrary(u"lum_support_good.dll");
  EXPECT_EQ(win32::PosixPath(near.Str()), std::string(TYX_BIN_DIR) + "/lum_support_good.dll");
  EXPECT_TRUE(SupportLibraryExists(near));
  // Locating yields a path even when no such file is there, so existence has to be asked
  // separately.
  EXPECT_FALSE(SupportLibraryExists(LocateSupportLibrary(u"Absent64.dll")));
}

TEST(SupportLibrary, AFailingInitLibsUnloadsAndDecidesForTheProcess) {
  CMarvixExportFuncs& helper = CMarvixExportFuncs::GetInstance();
  EXPECT_FALSE(helper.Load(Bin("lum_support_fails.dll")));
  // No handle is left under this name, so the library was unloaded after its InitLibs answered 1.
  EXPECT_EQ(GetModuleHandleW(Bin("lum_support_fails.dll")), nullptr);
  EXPECT_EQ(helper.CreateObjectEntry(), nullptr);
  // This library would load, but the first failure is final for this helper in this process.
  EXPECT_FALSE(helper.Load(Bin("lum_support_good.dll")));
}

TEST(SupportLibrary, CreateObjectWithoutInitLibsLoads) {
  CFenwoExportFuncs& helper = CFenwoExportFuncs::GetInstance();
  EXPECT_TRUE(helper.Load(Bin("lum_support_create.dll")));
  EXPECT_NE(helper.CreateObjectEntry(), nullptr);
  // Without InitLibs nothing fills the table, so its count stays 0 although the load succeeded.
  EXPECT_EQ(helper.Table().count, 0u);
}

TEST(SupportLibrary, InitLibsFillsTheTableOnce) {
  CKeldorExportFuncs& helper = CKeldorExportFuncs::GetInstance();
  ASSERT_TRUE(helper.Load(Bin("lum_support_good.dll")));
  ASSERT_EQ(helper.Table().count, 6u);
  auto open = reinterpret_cast<UtilityOpenUrl>(helper.Table().entries[kUtilityOpenUrlEntry]);
  ASSERT_NE(open, nullptr);
  // The test library's function answers 1 for an address that begins with 'h', so this shows that
  // the call reached it.
  EXPECT_EQ(open(u"https://example.test/"), 1);
  // Succeeds although the file does not exist: the first load stands, and the next check shows the
  // table entry unchanged.
  EXPECT_TRUE(helper.Load(Bin("missing.dll")));
  EXPECT_EQ(reinterpret_cast<UtilityOpenUrl>(helper.Table().entries[kUtilityOpenUrlEntry]), open);
}

TEST(SupportLibrary, SystemAndAlreadyLoadedModules) {
  HMODULE advapi = LoadLibrarySystem32(u"advapi32.dll");
  ASSERT_NE(advapi, nullptr);
  EXPECT_NE(GetProcAddress(advapi, "RegOpenKeyExW"), nullptr);
  HMODULE first = LoadSupportModule(Bin("lum_support_create.dll"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadSupportModule(Bin("lum_support_create.dll")), first);
  // Both loads returned the same handle, and each is balanced by its own FreeLibrary.
  FreeLibrary(first);
  FreeLibrary(first);
  EXPECT_EQ(LoadSupportModule(u"/nonexistent/None64.dll"), nullptr);
}

TEST(SuiteLibraries, MachineIdentityIsStableAndNotTheSystemsId) {
  HMODULE marvix = LoadSupportModule(Bin("Marvix64.dll"));
  ASSERT_NE(marvix, nullptr);
  // The step through void (*)() avoids the compiler's warning about casting between unlike
  // function types.
  auto create = reinterpret_cast<SupportCreateObject>(
      reinterpret_cast<void (*)()>(GetProcAddress(marvix, "CreateObject")));
  ASSERT_NE(create, nullptr);
  void* object = nullptr;
  // A class the library does not offer gives an error and a null object, so callers can test
  // either.
  EXPECT_EQ(create(kUtilityServiceClass, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(create(kMachineIdentityClass, &object), S_OK);
  auto* identity = static_cast<IMachineIdentity*>(object);
  // An id of 32 characters plus its NUL fits into 50 units but not into 8, so the call with the
  // tiny buffer must report an error.
  char16_t a[50] = {}, b[50] = {}, tiny[8] = {};
  EXPECT_EQ(identity->GetMachineId(a, 50), 0);
  EXPECT_EQ(identity->GetMachineId(b, 50), 0);
  EXPECT_NE(identity->GetMachineId(tiny, 8), 0);
  const std::string id = win32::Utf16ToUtf8(a);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id, win32::Utf16ToUtf8(b));
  EXPECT_NE(lumtest::ReadFile("/etc/machine-id").find(id), 0u);
  // Zero means that the reference handed out by create was the only one.
  EXPECT_EQ(identity->Release(), 0u);
}

TEST(SuiteLibraries, UtilityLibraryOpensOnlyWebAddresses) {
  HMODULE keldor = LoadSupportModule(Bin("Keldor64.dll"));
  ASSERT_NE(keldor, nullptr);
  auto init = reinterpret_cast<SupportInitLibs>(
      reinterpret_cast<void (*)()>(GetProcAddress(keldor, "InitLibs")));
  ASSERT_NE(init, nullptr);
  SupportFunctionTable table{};
  // count goes in as the table's capacity and comes back as the number of entries filled: 3 is
  // refused as too small, while 256 is accepted and becomes 6.
  table.count = 3;
  EXPECT_NE(init(&table), 0);
  table.count = 256;
  ASSERT_EQ(init(&table), 0);
  EXPECT_EQ(table.count, 6u);
  auto open = reinterpret_cast<UtilityOpenUrl>(table.entries[kUtilityOpenUrlEntry]);
  // A file address, a plain path, something that looks like an option and an empty text must all
  // be turned down with 0.
  for (const char16_t* refused : {u"file:///etc/passwd", u"/usr/bin/id", u"-h", u""})
    EXPECT_EQ(open(refused), 0);
  FreeLibrary(keldor);
}

}  // namespace

namespace {
struct RemoveAtExit {
  // Runs after the tests and before g_dir is destroyed, since statics of one source file are
  // destroyed in reverse order of construction.
  ~RemoveAtExit() { lumtest::RemoveTree(g_dir); }
} g_removeAtExit;
}  // namespace
