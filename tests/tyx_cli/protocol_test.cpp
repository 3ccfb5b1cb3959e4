// Runs the built engine with command lines and checks its protocol lines on
// standard output and standard error and its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the child inherits the environment of the test.
extern char** environ;

namespace {

const std::string kBanner = "mvsdk v1.0.5 2024-04-03 16:48:49 (1c144101 Release Windows)";
const std::string kUninitialised = "uninitialized log. return";
// The "re:" prefix tells lineMatches to treat the rest as a regular expression, needed here
// because the elapsed time differs from run to run.
const std::string kElapsed = "re:export elapsedTime:[0-9]+\\.[0-9]{2} second";
const std::string kGbkName = "\xD6\xD0\xCE\xC4.json";           // "中文.json" in GBK
const std::string kUtf8Name = "\xE4\xB8\xAD\xE6\x96\x87.json";  // the same in UTF-8

// The exit code stays -1 when the program can't be started or is ended by a signal, a value no
// normal exit can give.
struct RunResult {
  std::vector<std::string> out;
  std::vector<std::string> err;
  int exitCode = -1;
};

// A newline at the end adds no empty last line, but blank lines inside the text are kept:
// "a\n\nb\n" gives three lines. Empty text gives no lines, which the exact comparisons rely on.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Runs build/bin/tyx in `workDir` with the words as its arguments.
RunResult runTyx(const std::vector<std::string>& words, const std::string& workDir) {
  const std::string program = std::string(TYX_BIN_DIR) + "/tyx";
  // The array only points into program and words, which both live until the spawn has returned.
  // The casts are there because posix_spawn takes pointers to non-const characters.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  EXPECT_EQ(pipe(outPipe), 0);
  EXPECT_EQ(pipe(errPipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order they were added, before the program starts.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  // Standard input is at its end from the start, so a child that reads it can't hang waiting for a
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Only the child changes directory, so relative names in the words resolve inside workDir while
  // the test process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its copies of the write ends. While one is open, read never reports
  // the end of the stream and the loop below would run into its time limit.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  std::string out, err;
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  // Both pipes are drained together. Reading one to its end first could block for good, because
  // the child stalls as soon as the other pipe is full.
  while (open > 0) {
    // The 20 seconds limit the silence between two events, not the whole run, since each poll
    // starts afresh. After the kill the loop is left, but waitpid below still collects the child.
    if (poll(fds, 2, 20000) <= 0) {
      ADD_FAILURE() << "tyx did not end";
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP has to count as well: once the writer is gone and the pipe is empty, it may be the
      // only flag set, and the read that follows returns 0 and ends the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof(buf));
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the finished stream no longer wakes the loop while
        // the other one is still open.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = splitLines(out);
  result.err = splitLines(err);
  return result;
}

bool lineMatches(const std::string& expected, const std::string& actual) {
  // Only a prefix at the very start counts. The expression then has to match the whole line, not
  // just a part of it.
  if (expected.rfind("re:", 0) == 0)
    return std::regex_match(actual, std::regex(expected.substr(3)));
  return expected == actual;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += "  " + l + "\n";
  return text;
}

// Exact: the lines are exactly these. Otherwise they appear in this order,
// other lines (log lines) in between allowed, and the last one is last.
void expectLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                 bool exact, const std::string& what) {
  if (exact) {
    // The sizes are compared first, which keeps the index below valid for both vectors.
    bool same = expected.size() == actual.size();
    for (size_t i = 0; same && i < expected.size(); ++i) same = lineMatches(expected[i], actual[i]);
    EXPECT_TRUE(same) << what << " expected:\n"
                      << joined(expected) << "actual:\n"
                      << joined(actual);
    return;
  }
  // Goes once through the actual lines and moves on only at a match. With A, B expected and A, x,
  // B found, next ends at 2; with B, A found it stops at 1 and the check fails.
  size_t next = 0;
  for (const auto& line : actual) {
    if (next < expected.size() && lineMatches(expected[next], line)) ++next;
  }
  EXPECT_EQ(next, expected.size()) << what << " expected in order:\n"
                                   << joined(expected) << "actual:\n"
                                   << joined(actual);
  // With nothing expected in this mode, any output passes, as for standard error in the case that
  // runs a test routine.
  if (!expected.empty() && !actual.empty()) {
    EXPECT_TRUE(lineMatches(expected.back(), actual.back()))
        << what << " last line: " << actual.back();
  }
}

// Gives each test a fresh temporary directory as the child's working directory, so files and
// folders from one test can't affect another.
class TyxProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/tyx_cli_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    work_ = dir;
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + work_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string work_;
};

// One command line with its expected output. The exact flag applies to both streams, and a
// negative exitCode means that the number isn't fixed in advance.
struct ProtocolCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<std::string> out;
  std::vector<std::string> err;
  int exitCode;
  bool exact;
};

// The cases share one working directory. None of them creates the project files it names there,
// which is why a.json is reported as not existing.
TEST_F(TyxProtocol, CommandLinesAndTheirLines) {
  const std::string project = std::string(TYX_FIXTURES_DIR) + "/tyx_cli/broken.json";
  const std::vector<ProtocolCase> cases = {
      {"no arguments",
       {},
       {},
       {kUninitialised, kBanner, "input or output path is null", "exit code:0"},
       0,
       true},
      {"unknown word skipped alone",
       {"-json", "a.json", "-foo", "-log", "3"},
       {"jsonPath:a.json", "logLevel:3", "json file not Exist. jsonPath:a.json"},
       {kUninitialised, kBanner},
       1,
       true},
      {"testApi ends the reading",
       {"-log", "1", "-testApi", "4", "-json", "a.json"},
       {"logLevel:1", "apiIndex:4"},
       {},
       0,
       true},
      {"testApi runs its routine and ends with its result",
       {"-log", "1", "-testApi", "2", "-json", "a.json"},
       {"logLevel:1", "apiIndex:2"},
       {},
       0,
       false},
      {"numbers and unused options",
       {"-gRpcPort", "0", "-zId", "12", "-gpuId", "abc", "-gRpcIp", "10.0.0.1", "-vcodec",
        "h264_nvenc"},
       {"gRpcPort:0", "zId:12", "gpuId:0", "gRpcIp:10.0.0.1", "Video codec:h264_nvenc"},
       {kUninitialised, kBanner, "input or output path is null", "exit code:0"},
       0,
       true},
      {"echo order follows the command line and later values win",
       {"-output", "o1.mp4", "-log", "4", "-output", "o2.mp4", "-dumpPath", "d", "-cache", "c",
        "-log_path", "x"},
       {"outPath:o1.mp4", "logLevel:4", "outPath:o2.mp4", "dumpPath:d", "cachePath:c", "logPath:x"},
       {kUninitialised, kBanner, "input or output path is null", "exit code:0"},
       0,
       true},
      {"option without a value",
       {"-log", "4", "-json"},
       {"logLevel:4"},
       {"missing value for option:-json", kUninitialised, kBanner, "input or output path is null",
        "exit code:0"},
       0,
       true},
      {"gbk project path is used as utf-8",
       {"-json", kGbkName},
       {"jsonPath:" + kUtf8Name, "json file not Exist. jsonPath:" + kUtf8Name},
       {kUninitialised, kBanner},
       1,
       true},
      {"path neither utf-8 nor gbk stays as it is",
       {"-json",
        "\x80"
        "A.json"},
       {"jsonPath:\x80"
        "A.json",
        "json file not Exist. jsonPath:\x80"
        "A.json"},
       {kUninitialised, kBanner},
       1,
       true},
      {"unreadable project",
       {"-json", project},
       {"jsonPath:" + project, "Starting ...", kElapsed},
       {kUninitialised, kBanner, "json load failed!", "exit code:1"},
       1,
       false},
      {"test input road ends with an exit code",
       {"-test_input", "input.bin", "-log", "4"},
       {"testInputPath:input.bin", "logLevel:4", kElapsed},
       {kUninitialised, kBanner, "re:exit code:[0-9]+"},
       -2,  // the driver decides
       false},
  };
  for (const auto& c : cases) {
    // Adds the case name to failures, including those reported inside runTyx and expectLines.
    SCOPED_TRACE(c.name);
    const RunResult r = runTyx(c.words, work_);
    expectLines(c.out, r.out, c.exact, "stdout");
    expectLines(c.err, r.err, c.exact, "stderr");
    if (c.exitCode >= 0) {
      EXPECT_EQ(r.exitCode, c.exitCode);
    } else {
      // Here the process result and the printed one only have to agree: a process ending with 3
      // needs "exit code:3" as its last error line. Without any error output the comparison fails
      // instead of reading from an empty vector.
      EXPECT_EQ("exit code:" + std::to_string(r.exitCode), r.err.empty() ? "" : r.err.back());
    }
  }
}

// Also false for a missing path or a plain file, so a negative check below says only that no
// directory is there.
bool isDir(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST_F(TyxProtocol, DumpFolderParentsAreCreatedFromTheCacheFolder) {
  // The closing slash must not count as an empty last name; the dump folder is still derived as
  // a/b/Dump. Neither a nor b exists beforehand.
  const std::string cache = work_ + "/a/b/MediaCache/";
  // No project is given, so the run stops for lack of input and still ends with 0. The parent
  // folders are therefore made even when nothing is exported.
  const RunResult r = runTyx({"-cache", cache}, work_);
  EXPECT_EQ(r.exitCode, 0);
  // The dump folder is <parent of cache>/Dump: its parents exist, it does not.
  EXPECT_TRUE(isDir(work_ + "/a/b"));
  EXPECT_FALSE(isDir(work_ + "/a/b/Dump"));
  EXPECT_FALSE(isDir(work_ + "/a/b/MediaCache"));
}

TEST_F(TyxProtocol, DefaultFoldersCreateNothingInTheWorkingDirectory) {
  // The derived dump folder is Dump in the working directory, whose parent is that directory
  // itself, so no parent is left to create.
  const RunResult r = runTyx({}, work_);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(isDir(work_ + "/Dump"));
  EXPECT_FALSE(isDir(work_ + "/MediaCache"));
}

TEST_F(TyxProtocol, ProjectPathMustBeValidUtf8) {
  // The bytes stay unconverted (neither UTF-8 nor GBK) and a file of that
  // name exists, but a path that is not UTF-8 names no project.
  const std::string name =
      "\x80"
      "A.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the engine starts. The engine finds it by its bare name because it runs in the same directory.
  std::ofstream(work_ + "/" + name) << "{}";
  const RunResult r = runTyx({"-json", name}, work_);
  EXPECT_EQ(r.exitCode, 1);
  // Stops the test here if there is no output, since back() on an empty vector is undefined.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), "json file not Exist. jsonPath:" + name);
}

TEST_F(TyxProtocol, LogFileReceivesTheStatusLines) {
  const std::string log = work_ + "/tyx.log";
  const RunResult r = runTyx({"-log_path", log, "-log", "2"}, work_);
  EXPECT_EQ(r.exitCode, 0);
  // runTyx returns only after the process has ended, so the log is read in its final state.
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Searches for parts of the text, so whatever else a log line contains doesn't matter.
  EXPECT_NE(text.str().find("TYXStatus init."), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Version:" + kBanner), std::string::npos);
}

}  // namespace
