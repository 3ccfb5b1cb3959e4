/*
 * Tests command-line splitting, process start and end, anonymous pipes, file name mapping, module
 * loading and folder lookup through the calls of win32.h. Child processes come either from the
 * w32test helpers, whose Peer owns the pipe and the process handles, or straight from
 * CreateProcessW, where the test closes both returned handles itself. The other cases work inside
 * the test process on local handles, or on environment variables that they set and unset again.
 * GetLastError is read right after the call that failed, because a later call may overwrite it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_session.h"
#include "win32.h"

namespace {

// Backslashes count only in front of a quote: 2n of them give n backslashes and leave the quote
// active, 2n+1 give n and a literal quote. In p "a\\" b the pair becomes one backslash and the
// quote closes, so b is an argument of its own. A blank line gives no arguments at all, while a
// pair of quotes gives one empty argument.
TEST(CommandLine, SplitsByWindowsRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"", {}},
      {u"   ", {}},
      {u"prog", {u"prog"}},
      {u"\"C:\\Program Files\\x.exe\" -a", {u"C:\\Program Files\\x.exe", u"-a"}},
      {u"C:\\dir\\x.exe a\\\\b",
       {u"C:\\dir\\x.exe", u"a\\\\b"}},  // backslashes without a quote stay
      {u"p \"a b\" c", {u"p", u"a b", u"c"}},
      {u"p a\\\"b", {u"p", u"a\"b"}},            // 2n+1: literal quote
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},  // 2n then quote closes
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},        // "" inside quotes
      {u"p \"\"", {u"p", u""}},
      {u"\"pro\\\"g\" x",
       {u"pro\\", u"g x"}},  // the program name takes no escapes; the rest reopens a quote
      {u"p -ptype:12 -cp:7 -biw:320 --vx-kv=109",
       {u"p", u"-ptype:12", u"-cp:7", u"-biw:320", u"--vx-kv=109"}},
      {u"p \"--x=a b\"", {u"p", u"--x=a b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::SplitCommandLine(c.line), c.args) << win32::Utf16ToUtf8(c.line);
  }
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(u"a \"b c\"", &argc);
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(argc, 2);
  EXPECT_EQ(std::u16string(argv[1]), u"b c");
  // The slot after the last argument holds null, so index argc may be read.
  EXPECT_EQ(argv[2], nullptr);
  // One LocalFree call releases the whole result, so no argv entry may be used after it.
  LocalFree(argv);
  EXPECT_EQ(win32::SplitCommandLine(GetCommandLineW())[0].empty(), false);
}

TEST(Process, OutputThroughPipeAndExitCode) {
  DWORD code = 0;
  // Run returns only after the pipe has ended, so out is the complete output and code the final
  // exit code.
  std::string out = w32test::Run({"exit", "7", "hello out"}, &code);
  EXPECT_EQ(code, 7u);
  EXPECT_NE(out.find("hello out\n"), std::string::npos);
  EXPECT_NE(out.find("to-stderr\n"), std::string::npos);  // both streams share the pipe
  // A round trip through the quoting in Start: a space, an inner quote, an empty argument and a
  // trailing backslash must all arrive unchanged. Unquoted, the empty one would vanish.
  EXPECT_EQ(w32test::Run({"args", "a b", "c\"d", "", "e\\"}), "[a b]\n[c\"d]\n[]\n[e\\]\n");
}

TEST(Process, ExeNameMapsToProgram) {
  CString cl;
  // PeerPath has no suffix, so with .exe added the start depends on the suffix being dropped. %S
  // takes the narrow path in a wide format.
  cl.Format(u"\"%S.exe\" exit 4 x", w32test::PeerPath().c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // With a null application name the first token of the command line names the program. GetBuffer
  // supplies writable memory, which CreateProcessW demands for this argument.
  ASSERT_TRUE(CreateProcessW(nullptr, cl.GetBuffer(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 4u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

TEST(Process, TerminateSetsExitCode) {
  w32test::Peer p;
  ASSERT_TRUE(w32test::Start(p, {"sleep"}));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(p.pi.hProcess, &code));
  // STILL_ACTIVE is an ordinary number, so it proves a running process only for programs that do
  // not exit with that same code.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(p.pi.hProcess, 30), WAIT_TIMEOUT);
  // A second handle on the same process sees the same end.
  HANDLE other = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, p.pi.dwProcessId);
  // This handle asks for query and wait rights only, which is all that the checks on it need.
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(TerminateProcess(p.pi.hProcess, 1234));
  // Termination may still be under way when TerminateProcess returns, so the wait comes before the
  // exit code is read.
  EXPECT_EQ(WaitForSingleObject(other, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(p.pi.hProcess, &code));
  EXPECT_EQ(code, 1234u);
  EXPECT_TRUE(GetExitCodeProcess(other, &code));
  EXPECT_EQ(code, 1234u);
  // A process that has ended cannot be terminated again, so the code stays 1234.
  EXPECT_FALSE(TerminateProcess(p.pi.hProcess, 1));
  CloseHandle(other);
}

TEST(Process, MissingProgramFails) {
  CString cl(u"\"/nonexistent/prog.exe\" a");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessW(nullptr, cl.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Without an application name and a command line there is no program to start.
  EXPECT_FALSE(
      CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
}

TEST(Pipe, PeekReadAndBrokenPipe) {
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  // Starts at 9 so that the 0 written by the peek can be told from an untouched variable.
  DWORD avail = 9;
  EXPECT_TRUE(PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr));
  EXPECT_EQ(avail, 0u);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(w, "progress:50", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // A peek without a buffer only counts: the 11 bytes stay in the pipe for the ReadFile below.
  EXPECT_TRUE(PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr));
  EXPECT_EQ(avail, 11u);
  char buf[32];
  EXPECT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "progress:50");
  CloseHandle(w);
  // Once the last write end is closed and the data is drained, peek and read both report a broken
  // pipe. This is the end signal that stops the read loop in Run.
  EXPECT_FALSE(PeekNamedPipe(r, nullptr, 0, nullptr, &avail, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_FALSE(ReadFile(r, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(r);
  // Writing into a pipe without reader fails instead of killing the process.
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  CloseHandle(r);
  EXPECT_FALSE(WriteFile(w, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
  CloseHandle(w);
}

// Both mappings turn backslashes into slashes. The program mapping then drops .exe in either case,
// and the library mapping rewrites only .dll names to lib plus name plus .so, keeping the folder.
// A name that already starts with lib gets no second prefix, and MediaInfo has a fixed target of
// its own.
TEST(Names, WindowsFileNamesMapToOurs) {
  struct Case {
    std::u16string in, program, library;
  } cases[] = {
      {u"tyx.exe", u"tyx", u"tyx.exe"},
      {u"local_deps\\ffmpeg.EXE", u"local_deps/ffmpeg", u"local_deps/ffmpeg.EXE"},
      {u"C:\\app\\Quillet_109.dll", u"C:/app/Quillet_109.dll", u"C:/app/libQuillet_109.so"},
      {u"MediaInfo.DLL", u"MediaInfo.DLL", u"libmediainfo.so.0"},
      {u"chrome\\libcef.dll", u"chrome/libcef.dll", u"chrome/libcef.so"},
      {u"/opt/x/plain", u"/opt/x/plain", u"/opt/x/plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::MapProgramName(c.in), c.program);
    EXPECT_EQ(win32::MapLibraryName(c.in), c.library);
  }
}

TEST(Module, LoadLibraryResolvesAndFails) {
  HMODULE m = LoadLibraryW(u"w32testmod.dll");
  ASSERT_NE(m, nullptr);
  // The lookup by plain name works because W32TestAnswer is declared extern "C"; a C++ name would
  // be mangled.
  auto f = reinterpret_cast<int (*)()>(GetProcAddress(m, "W32TestAnswer"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(), 42);
  EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  char16_t path[4096];
  DWORD n = GetModuleFileNameW(m, path, 4096);
  EXPECT_NE(win32::Utf16ToUtf8(std::u16string(path, n)).find("libw32testmod.so"),
            std::string::npos);
  // On truncation the result equals the buffer size, not the length needed, so a caller must take
  // that value as a failure.
  EXPECT_EQ(GetModuleFileNameW(m, path, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(LoadLibraryW(u"NoSuchLibrary_1.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A null module stands for the running program itself.
  n = GetModuleFileNameW(nullptr, path, 4096);
  EXPECT_NE(win32::Utf16ToUtf8(std::u16string(path, n)).find("win32_tests"), std::string::npos);
}

TEST(Folders, MapToXdgFolders) {
  // The environment belongs to the whole process, so both variables are unset at the end to keep
  // later tests from seeing these folders.
  setenv("XDG_CONFIG_HOME", "/tmp/w32t-config", 1);
  setenv("XDG_DATA_HOME", "/tmp/w32t-data", 1);
  char16_t p[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, p, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(std::u16string(p), u"/tmp/w32t-config");
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, p), S_OK);
  EXPECT_EQ(std::u16string(p), u"/tmp/w32t-data");
  LPWSTR dl = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &dl), S_OK);
  EXPECT_FALSE(std::u16string(dl).empty());
  // The known-folder call allocates the path, and the caller releases it with CoTaskMemFree.
  CoTaskMemFree(dl);
  // A folder number without a mapping fails instead of giving some default path.
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, p, 0x7E, FALSE));
  EXPECT_GT(GetTempPathW(MAX_PATH, p), 0u);
  // The temp path ends with its separator, so a file name can be appended directly.
  EXPECT_EQ(std::u16string(p).back(), u'/');
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
}

}  // namespace

namespace {

TEST(Process, TerminatingItselfEndsAtOnceAndLeavesNoWindow) {
  w32test::Peer p;
  HWND h = w32test::StartServing(p, "self-terminate", "W32PeerSelfEnd");
  ASSERT_NE(h, nullptr);
  // The wait comes first, so the process is gone before its pipe and its window are examined.
  EXPECT_EQ(p.Wait(), 21u);
  // StartServing has already taken the ready line, so any other text the peer got out would show
  // up here.
  EXPECT_EQ(p.ReadLine(1000), "");  // the unflushed text is lost, as on Windows
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
