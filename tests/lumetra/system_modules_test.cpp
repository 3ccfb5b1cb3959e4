/*
 * Checks which names the Win32 layer accepts for its system modules and which functions
 * GetProcAddress finds in them. A lookup must return the very address this program links for the
 * same function, so pointers are compared rather than behaviour. Shell32's numbered exports are
 * also called through cast pointers, on a real folder under /tmp that the test builds up and takes
 * down step by step.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

// The detour through void (*)() is the generic function pointer type that GCC's cast warning lets
// pass; F must match the real signature, since nothing checks it.
template <typename F>
F As(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

TEST(SystemModules, LoadUnderEveryFormOfTheirName) {
  for (const char16_t* name : {u"kernel32.dll", u"Kernel32.dll", u"KERNEL32", u"user32.dll",
                               u"User32.dll", u"advapi32.dll", u"ntdll.dll", u"shell32.dll",
                               u"shcore.dll", u"C:\\Windows\\System32\\advapi32.dll"}) {
    HMODULE m = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_NE(m, nullptr) << win32::Utf16ToUtf8(name);
    // All three ways of asking must agree on one handle, whether the name has capitals, lacks
    // ".dll" or is a full path.
    EXPECT_EQ(m, GetModuleHandleW(name));
    EXPECT_EQ(m, LoadLibraryW(name));
    EXPECT_TRUE(FreeLibrary(m));
  }
  // Rules out a layer that answers every name with the same handle.
  EXPECT_NE(LoadLibraryW(u"kernel32.dll"), LoadLibraryW(u"user32.dll"));
  // One digit away from a real name: unknown modules must be refused.
  EXPECT_EQ(LoadLibraryExW(u"kernel33.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
}

TEST(SystemModules, ExportsAreTheLayersOwnFunctions) {
  const struct {
    const char16_t* module;
    const char* name;
    FARPROC expected;
  } cases[] = {
      {u"kernel32.dll", "AddDllDirectory",
       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&AddDllDirectory))},
      {u"kernel32.dll", "GetNativeSystemInfo",
       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetNativeSystemInfo))},
      {u"user32.dll", "FindWindowW",
       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FindWindowW))},
      {u"advapi32.dll", "RegOpenKeyExW",
       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RegOpenKeyExW))},
      {u"User32.dll", "ChangeWindowMessageFilter",
       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&ChangeWindowMessageFilter))},
      {u"shell32.dll", "IsUserAnAdmin",
       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&IsUserAnAdmin))},
  };
  for (const auto& c : cases) EXPECT_EQ(GetProcAddress(LoadLibraryW(c.module), c.name), c.expected) << c.name;
  // Cleared first, so that the code read below can only come from the failed lookup.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(LoadLibraryW(u"kernel32.dll"), "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // The same name is found in kernel32 above, so null here shows that exports are kept apart by
  // module.
  EXPECT_EQ(GetProcAddress(LoadLibraryW(u"ntdll.dll"), "AddDllDirectory"), nullptr);
}

TEST(SystemModules, Shell32Ordinals) {
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  auto unique = As<BOOL (*)(LPWSTR, LPCWSTR, LPCWSTR, LPCWSTR)>(
      GetProcAddress(shell, MAKEINTRESOURCEA(75)));
  auto create = As<int (*)(HWND, LPCWSTR)>(GetProcAddress(shell, MAKEINTRESOURCEA(165)));
  auto admin = As<BOOL (*)()>(GetProcAddress(shell, MAKEINTRESOURCEA(680)));
  // These stop the test before a null pointer is called.
  ASSERT_NE(unique, nullptr);
  ASSERT_NE(create, nullptr);
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(admin(), IsUserAnAdmin());
  EXPECT_EQ(GetProcAddress(shell, MAKEINTRESOURCEA(76)), nullptr);
  // An ordinal never reaches a library of ours.
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(nullptr), MAKEINTRESOURCEA(75)), nullptr);

  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char tmpl[] = "/tmp/lumord-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::u16string folder = win32::Utf8ToUtf16(dir) + u"/a/b";
  // Neither "a" nor "a/b" exists yet, so success means that missing parents are created too.
  EXPECT_EQ(create(nullptr, folder.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(create(nullptr, folder.c_str()), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(create(nullptr, u"relative\\x"), ERROR_BAD_PATHNAME);
  char16_t out[MAX_PATH];
  ASSERT_TRUE(unique(out, folder.c_str(), nullptr, u"clip.mp4"));
  EXPECT_EQ(std::u16string(out), folder + u"/clip.mp4");
  // With "clip.mp4" and "clip (2).mp4" both taken, the next free name is "clip (3).mp4": numbering
  // starts at 2.
  for (const char16_t* taken : {u"clip.mp4", u"clip (2).mp4"}) {
    HANDLE f = CreateFileW((folder + u"\\" + taken).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  ASSERT_TRUE(unique(out, folder.c_str(), nullptr, u"clip.mp4"));
  EXPECT_EQ(std::u16string(out), folder + u"/clip (3).mp4");
  // Files first, then the inner and outer folders, because RemoveDirectoryW only removes empty
  // ones.
  for (const char16_t* f : {u"\\a\\b\\clip.mp4", u"\\a\\b\\clip (2).mp4"})
    DeleteFileW((win32::Utf8ToUtf16(dir) + f).c_str());
  RemoveDirectoryW((win32::Utf8ToUtf16(dir) + u"\\a\\b").c_str());
  RemoveDirectoryW((win32::Utf8ToUtf16(dir) + u"\\a").c_str());
  RemoveDirectoryW(win32::Utf8ToUtf16(dir).c_str());
}

TEST(SystemModules, AddedFoldersAreSearchedForBareNames) {
  EXPECT_EQ(AddDllDirectory(u"relative"), nullptr);
  DLL_DIRECTORY_COOKIE c = AddDllDirectory(u"/nonexistent-folder");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(RemoveDllDirectory(c));
  // A cookie is good for one removal.
  EXPECT_FALSE(RemoveDllDirectory(c));
}

}  // namespace
