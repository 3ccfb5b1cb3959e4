// A child that crashes on purpose must leave a minidump that a reader opens,
// with the crash's signal, thread, context, modules and information record.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "crash/crash_hook.h"
#include "crash_test_util.h"
#include "exception/exception_handler.h"
#include "minidump_reader.h"

namespace {

// One row of the parameterized test: the mode handed to the child, the signal that must end it,
// and the module name and version text expected in the information record at offsets 256 and 384.
struct CrashCase {
  const char* mode;
  int signo;
  const char* module;  // where the crashing instruction lies
  const char* moduleVersion;
};

// Every case gets a folder of its own, so the check for exactly one dump can't be upset by another
// case. TearDown also runs when an ASSERT leaves the test early.
class CrashDump : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override { folder = makeTempFolder("crash"); }
  void TearDown() override { removeTree(folder); }
  std::string folder;
};

// The record holds NUL-terminated texts at fixed offsets. Going through c_str() cuts the result at
// the first NUL, so the padding behind a text is dropped. The offset must lie inside the record,
// which is why callers assert the size of 1332 first.
std::string field(const std::string& record, size_t offset) {
  return std::string(record.c_str() + offset);
}

TEST_P(CrashDump, WritesReadableMinidumpWithInformationRecord) {
  const CrashCase c = GetParam();
  ChildRun run = runCrashChild(c.mode, folder);
  // WTERMSIG means something only for a child that was killed by a signal. A child that survives
  // its crash() call exits with 3 and stops here.
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "child status " << run.status;
  // The handler must let the process die of the original signal after writing the dump, so a
  // parent still sees how it ended.
  EXPECT_EQ(WTERMSIG(run.status), c.signo);

  std::vector<std::string> dumps = filesEndingWith(folder, ".dmp");
  ASSERT_EQ(dumps.size(), 1u);
  // Date and time parts take one or two digits because the name carries no leading zeros.
  EXPECT_TRUE(std::regex_match(
      dumps[0], std::regex(R"(tyx_crash_\d{4}-\d{1,2}-\d{1,2}__\d{1,2}-\d{1,2}-\d{1,2}\.dmp)")))
      << dumps[0];
  const std::string dumpPath = folder + "/" + dumps[0];
  // The messages are compared literally, numbers included, so a change to their wording in the
  // handler has to be repeated here.
  EXPECT_NE(run.stderrText.find("rqa ExceptionHandler::ExceptionFilter :241\n"), std::string::npos);
  EXPECT_NE(run.stderrText.find("rqa ExceptionHandler::CreateDumpFile to:" + dumpPath + "\n"),
            std::string::npos);
  EXPECT_NE(run.stderrText.find("rqa ExceptionHandler::ExceptionFilter :252\n"), std::string::npos);

  MinidumpReader dump(dumpPath);
  ASSERT_TRUE(dump.valid);
  // Only the low 16 bits hold the format's version; the upper half is left to the writer, so it is
  // masked off.
  EXPECT_EQ(dump.version & 0xFFFF, 0xa793u);
  EXPECT_EQ(dump.flags, 0x24u);
  // Streams 3, 4, 6 and 7 are looked up with at() further down, which throws when one is absent;
  // this loop names the absent stream first.
  for (uint32_t type : {3u, 4u, 5u, 6u, 7u, 12u, 14u, 15u, 0x07410001u})
    EXPECT_TRUE(dump.has(type)) << "stream " << type;
  EXPECT_EQ(dump.exceptionCode(), static_cast<uint32_t>(c.signo));
  // Only the crashing thread may be listed. In the "thread" case the main thread is still waiting
  // in join(), yet the count must stay 1.
  ASSERT_EQ(dump.threadCount(), 1u);
  EXPECT_EQ(dump.exceptionThread(), dump.threadId(0));
  // Equal rva values mean that both records point to the same saved context, not to two copies of
  // it.
  EXPECT_EQ(dump.exceptionContext().rva, dump.threadContext(0).rva);
  // 1232 bytes is the size of the AMD64 CONTEXT structure, whose register offsets contextRip
  // relies on.
  EXPECT_EQ(dump.threadContext(0).size, 1232u);
  EXPECT_EQ(dump.u16(dump.streams.at(7).rva), 9u);  // AMD64

  // The crashing instruction lies in a listed module, and the stack was saved.
  const uint64_t rip = dump.contextRip(dump.threadContext(0));
  bool ripInModule = false;
  bool childListed = false;
  for (const auto& m : dump.modules()) {
    if (rip >= m.base && rip < m.base + m.size) ripInModule = true;
    // The name may carry a folder path, so only its last 11 characters, the length of
    // "crash_child", are compared. The size test comes first because the subtraction would wrap
    // for a shorter name.
    if (m.name.size() >= 11 && m.name.compare(m.name.size() - 11, 11, "crash_child") == 0) {
      childListed = true;
      // This has to be an ASSERT: the next line reads the first four bytes of the vector without a
      // bounds check.
      ASSERT_GE(m.cv.size(), 8u);
      EXPECT_EQ(std::string(m.cv.begin(), m.cv.begin() + 4), "LEpB");  // build-id record
    }
  }
  EXPECT_TRUE(ripInModule);
  EXPECT_TRUE(childListed);
  EXPECT_GT(dump.threadStack(0).size, 0u);
  EXPECT_NE(dump.streamBytes(0x47670009).find("/crash_child\n"), std::string::npos);
  EXPECT_EQ(dump.streamBytes(0x47670006).substr(0, 1), "/");

  const std::string record = dump.streamBytes(0x07410001);
  // The fixed offsets below are valid only at this size; the furthest read, four bytes at 1280,
  // ends at 1284.
  ASSERT_EQ(record.size(), 1332u);
  EXPECT_EQ(field(record, 0), "0123456789abcdefg");
  EXPECT_EQ(field(record, 128), "");  // the process type is set only when reporting
  EXPECT_EQ(field(record, 256), c.module);
  EXPECT_EQ(field(record, 384), c.moduleVersion);
  EXPECT_EQ(field(record, 512), "");
  EXPECT_EQ(dump.u32(dump.streams.at(0x07410001).rva + 1280), 3u);

  // The pending report beside the dump holds the crash texts.
  const std::string report = readFile(dumpPath + ".report");
  EXPECT_NE(report.find("version=9.9.9.9009\n"), std::string::npos);
  EXPECT_NE(report.find(std::string("more_crash_name=") + c.module + "\n"), std::string::npos);
  // An offset inside a module is printed with eight hex digits; a raw address outside all modules
  // gets sixteen, as the "nowhere" test expects.
  EXPECT_TRUE(std::regex_search(report, std::regex("more_crash_offset=0x[0-9a-f]{8}\n")));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashDump,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "crash_child", "empty_na"},
                                           CrashCase{"abort", SIGABRT, "libc.so.6", "6.0.0.0"},
                                           CrashCase{"terminate", SIGABRT, "libc.so.6", "6.0.0.0"},
                                           CrashCase{"fpe", SIGFPE, "crash_child", "empty_na"},
                                           CrashCase{"ill", SIGILL, "crash_child", "empty_na"},
                                           CrashCase{"thread", SIGSEGV, "crash_child", "empty_na"},
                                           CrashCase{"replaced-filter", SIGSEGV, "crash_child",
                                                     "empty_na"}),
                         [](const auto& info) {
                           std::string n = info.param.mode;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "replaced-filter" becomes "replaced_filter".
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

class CrashModule : public ::testing::Test {
 protected:
  void SetUp() override { folder = makeTempFolder("crashmod"); }
  void TearDown() override { removeTree(folder); }
  // Gives an empty text unless exactly one dump was left, so the size assertion in the calling
  // test fails instead of a wrong dump being read.
  std::string dumpRecord(const char* mode) {
    runCrashChild(mode, folder);
    auto dumps = filesEndingWith(folder, ".dmp");
    if (dumps.size() != 1) return std::string();
    return MinidumpReader(folder + "/" + dumps[0]).streamBytes(0x07410001);
  }
  std::string folder;
};

// The child passes a null pointer to strlen, so the fault happens inside libc and the library is
// blamed, not its caller.
TEST_F(CrashModule, CrashInSharedLibraryNamesItAndItsVersion) {
  const std::string record = dumpRecord("libc");
  ASSERT_EQ(record.size(), 1332u);
  EXPECT_EQ(field(record, 256), "libc.so.6");
  EXPECT_EQ(field(record, 384), "6.0.0.0");
}

// The child jumps to address 0x10, which no module covers. The offset then carries the address
// itself.
TEST_F(CrashModule, CrashOutsideAnyModuleIsUnknownWithRawAddress) {
  const std::string record = dumpRecord("nowhere");
  ASSERT_EQ(record.size(), 1332u);
  EXPECT_EQ(field(record, 256), "unknown");
  EXPECT_EQ(field(record, 384), "empty_na");
  auto reports = filesEndingWith(folder, ".report");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(readFile(folder + "/" + reports[0]).find("more_crash_offset=0x0000000000000010\n"),
            std::string::npos);
}

// A handler can't run on a stack that is used up. The child's main thread sets up no alternate
// stack itself, so installing the handler has to provide one.
TEST_F(CrashModule, StackOverflowIsCaughtOnTheAlternateStack) {
  ChildRun run = runCrashChild("overflow", folder);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  auto dumps = filesEndingWith(folder, ".dmp");
  ASSERT_EQ(dumps.size(), 1u);
  MinidumpReader dump(folder + "/" + dumps[0]);
  ASSERT_TRUE(dump.valid);
  EXPECT_EQ(dump.exceptionCode(), static_cast<uint32_t>(SIGSEGV));
  EXPECT_EQ(dump.streamBytes(0x07410001).size(), 1332u);
}

// Both threads may enter the handler at about the same time, and only one of them may produce a
// dump. Which thread wins is not checked.
TEST_F(CrashModule, TwoThreadsCrashingLeaveOneDump) {
  ChildRun run = runCrashChild("two-threads", folder);
  EXPECT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(filesEndingWith(folder, ".dmp").size(), 1u);
}

TEST_F(CrashModule, MissingDumpFolderIsCreatedOneLevel) {
  // The parent must exist already, since runCrashChild writes the captured output to
  // folder/Dump.stderr, next to the missing folder.
  const std::string inner = folder + "/Dump";
  runCrashChild("segv", inner);
  EXPECT_EQ(filesEndingWith(inner, ".dmp").size(), 1u);
  // removeTree doesn't descend into subfolders, so the inner folder has to go before TearDown
  // removes the outer one.
  removeTree(inner);
}

TEST(CrashNames, DumpFileNameHasNoLeadingZeros) {
  struct {
    int y, mo, d, h, mi, s;
    const char* name;
  } cases[] = {
      {2024, 4, 3, 8, 5, 9, "tyx_crash_2024-4-3__8-5-9.dmp"},
      {2025, 12, 31, 23, 59, 0, "tyx_crash_2025-12-31__23-59-0.dmp"},
      {2024, 1, 1, 0, 0, 0, "tyx_crash_2024-1-1__0-0-0.dmp"},
  };
  for (const auto& c : cases) {
    CrashText out;
    dumpFileName(c.y, c.mo, c.d, c.h, c.mi, c.s, out);
    EXPECT_STREQ(out.c_str(), c.name);
  }
}

// The numbers after ".so" make up to four parts: missing ones become 0, a fifth is dropped, and a
// part above 65535 is held there, so 70000 gives 65535.0.0.0. Without such numbers the result is
// empty.
TEST(CrashNames, FileVersionComesFromTheLibraryName) {
  struct {
    const char* path;
    const char* version;
  } cases[] = {
      {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6.0.30", "6.0.30.0"},
      {"/lib/libc.so.6", "6.0.0.0"},
      {"/opt/libx.so.1.2.3.4.5", "1.2.3.4"},
      {"/opt/libbig.so.70000", "65535.0.0.0"},
      {"/work/bin/tyx", ""},
      {"/work/bin/libmorva.so", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    CrashText out;
    getFileVersion(c.path, out);
    EXPECT_STREQ(out.c_str(), c.version) << c.path;
  }
}

TEST(CrashNames, OwnVersionWithoutVersionFallsBack) {
  EXPECT_STREQ(getOwnFileVersion(), "9.9.9.9009");
}

// The type is kept for the whole process. Setting it to an empty text brings back the default, and
// this test leaves it at "tyx".
TEST(CrashNames, ProcessTypeDefaultsToMainProcess) {
  setCrashProcessType("");
  EXPECT_STREQ(crashProcessType().c_str(), "main_process");
  setCrashProcessType(engineProcessType());
  EXPECT_STREQ(crashProcessType().c_str(), "tyx");
}

// The expected name relies on the crash code being linked into this test program. The result is 1
// when a module covers the address and 0 when none does, as for 0x10.
TEST(CrashNames, ModuleOfAddressFindsThisProgram) {
  char name[256];
  uint64_t offset = 0;
  ASSERT_EQ(getModuleOfAddress(reinterpret_cast<uint64_t>(&getOwnFileVersion), name, sizeof(name),
                               &offset),
            1);
  EXPECT_STREQ(name, "crash_dump_test");
  EXPECT_GT(offset, 0u);
  EXPECT_EQ(getModuleOfAddress(0x10, name, sizeof(name), &offset), 0);
}

}  // namespace
