// The snippet generator stops the build with a clear message on a table that
// does not fit the package, and writes the table and the licence otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// What one run of the generator left behind. The status is the raw value from pclose, not a plain
// exit code, so it is only compared with zero; the output holds standard output and error
// together.
struct GeneratorRun {
  int status;
  std::string output;
};

// Runs the generator script under Node with the package directory, the output path and a table
// from the fixtures. The single quotes keep paths with spaces whole, so no path may contain a
// single quote itself.
GeneratorRun generate(const std::string& table, const std::string& out) {
  const std::string command = std::string("'") + TYX_NODE_EXE + "' '" + TYX_TRANSITION_GENERATOR +
                              "' '" + TYX_GL_TRANSITIONS + "' '" + out + "' '" + TYX_FIXTURES_DIR +
                              "/transitions/" + table + "' 2>&1";
  // Starting at -1 makes a pipe that never opened count as a failed run.
  GeneratorRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  // Waits for the child to exit, so callers can look at the output file as soon as the run is
  // returned.
  run.status = pclose(pipe);
  return run;
}

// The process id in the directory name keeps test processes running side by side out of each
// other's files.
std::string outputPath(const std::string& name) {
  return std::string(::testing::TempDir()) + "tyx_transitions_" + std::to_string(getpid()) + "/" +
         name;
}

struct BadTable {
  const char* file;
  const char* message;
};

TEST(TransitionGeneratorTest, RejectsTablesThatDoNotFit) {
  const BadTable cases[] = {
      {"table_missing_type.js", "type 42 is missing"},
      {"table_duplicate_type.js", "type 2 is listed twice"},
      {"table_edit_mismatch.js", "type 5 (fade): edit does not match: no such text"},
      {"table_unknown_param.js", "type 7 (windowslice): no uniform thickness"},
      {"table_unknown_shader.js", "cannot read"},
      {"table_type_out_of_range.js", "type 70 lies outside 0..69"},
      {"table_bad_half_progress.js", "type 9: halfProgress is not true or false"},
  };
  for (const BadTable& c : cases) {
    // A name per case, such as table_missing_type.js.cpp, so a file left by one case is not blamed
    // on another.
    const std::string out = outputPath(std::string(c.file) + ".cpp");
    const GeneratorRun run = generate(c.file, out);
    EXPECT_NE(run.status, 0) << c.file;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.file << ": " << run.output;
    EXPECT_FALSE(std::ifstream(out).good()) << c.file << " left an output";
  }
}

TEST(TransitionGeneratorTest, WritesTheTableAndTheLicence) {
  const std::string out = outputPath("valid.cpp");
  const GeneratorRun run = generate("table_valid.js", out);
  ASSERT_EQ(run.status, 0) << run.output;
  std::stringstream text;
  // A file that cannot be opened adds nothing, so the text stays empty and the searches below
  // fail.
  text << std::ifstream(out).rdbuf();
  EXPECT_NE(text.str().find("kSnippet69[]"), std::string::npos);
  EXPECT_NE(
      text.str().find("{69, \"fade\", \"gl-transitions/fade\", kSnippet69, false, true, true}"),
      std::string::npos);
  EXPECT_NE(text.str().find("LICENSE"), std::string::npos);
  // Keeps the path up to its last slash: a/b/valid.cpp gives a/b/LICENSE.
  const std::string licence = out.substr(0, out.rfind('/') + 1) + "LICENSE";
  std::stringstream copied;
  copied << std::ifstream(licence).rdbuf();
  EXPECT_NE(copied.str().find("MIT License"), std::string::npos);
  // Both files must go first, since rmdir removes only an empty directory.
  std::remove(out.c_str());
  std::remove(licence.c_str());
  rmdir(out.substr(0, out.rfind('/')).c_str());
}

// A type's properties follow its row and its snippet: the half progress as
// the row states it, reading in place and the plain cross-fade as the text is.
TEST(TransitionGeneratorTest, WritesEachTypesProperties) {
  const std::string out = outputPath("flags.cpp");
  const GeneratorRun run = generate("table_flags.js", out);
  ASSERT_EQ(run.status, 0) << run.output;
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  // Types 3 and 5 differ in the first flag alone, the half progress; type 4 has the other two
  // false under the same shader name, so those cannot come from the name.
  for (const char* row : {"{3, \"fade\", \"gl-transitions/fade\", kSnippet3, true, true, true}",
                          "{4, \"fade\", \"gl-transitions/fade\", kSnippet4, false, false, false}",
                          "{5, \"fade\", \"gl-transitions/fade\", kSnippet5, false, true, true}"}) {
    EXPECT_NE(text.str().find(row), std::string::npos) << row;
  }
  const std::string licence = out.substr(0, out.rfind('/') + 1) + "LICENSE";
  std::remove(out.c_str());
  std::remove(licence.c_str());
  rmdir(out.substr(0, out.rfind('/')).c_str());
}

// The generator's reading of snippet texts, case by case (the script prints
// each case it reads wrongly).
TEST(TransitionGeneratorTest, ReadsWhetherASnippetSamplesInPlaceOrCrossFades) {
  const std::string command = std::string("'") + TYX_NODE_EXE + "' '" + TYX_FIXTURES_DIR +
                              "/transitions/snippet_flags.js' '" + TYX_TRANSITION_GENERATOR +
                              "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  // The match is exact, so a single misread case printed by the script fails it, and adding a case
  // there means raising the 18 here.
  EXPECT_EQ(output, "checked 18\n");
}

}  // namespace
