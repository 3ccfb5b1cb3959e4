// Command-line reading, default folders and the version text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Holds the options together with all that the parser wrote to its two streams, as copies that
// outlive the stream buffers.
struct Parsed {
  TyxOptions options;
  std::string echo, errors;
};

// Puts "tyx" in front as the program name, so tests pass just the words after it. Both output
// streams go to memory, which lets a test compare the echo and the error text exactly.
Parsed parse(std::vector<const char*> words) {
  words.insert(words.begin(), "tyx");
  char* echoText = nullptr;
  char* errorText = nullptr;
  size_t echoSize = 0, errorSize = 0;
  FILE* echo = open_memstream(&echoText, &echoSize);
  FILE* errors = open_memstream(&errorText, &errorSize);
  Parsed p;
  p.options = parseCommandLine(static_cast<int>(words.size()), words.data(), echo, errors);
  // open_memstream makes the pointer and size valid only at a flush or close, so both streams are
  // closed before the texts are read. After the close, a stream that received nothing still yields
  // an empty string, not null. The buffers come from malloc and belong to the caller, hence the
  // two free calls after the copies.
  std::fclose(echo);
  std::fclose(errors);
  p.echo = echoText;
  p.errors = errorText;
  std::free(echoText);
  std::free(errorText);
  return p;
}

// This is the state before applyDefaults, which fills the folders and the port in a separate step.
TEST(CommandLine, DefaultsWhenNothingIsGiven) {
  const Parsed p = parse({});
  EXPECT_EQ(p.echo, "");
  EXPECT_EQ(p.options.gpuId, -1);
  EXPECT_EQ(p.options.logLevel, 4);
  EXPECT_EQ(p.options.rpcAddress, kDefaultRpcAddress);
  EXPECT_FALSE(p.options.testApi);
}

// Each option gets a different value, so a value stored in the wrong field shows up.
TEST(CommandLine, ValuesAreKept) {
  const Parsed p = parse({"-json",     "p.json", "-test_input", "t",         "-output",   "o.mp4",
                          "-log_path", "l.log",  "-dumpPath",   "d/",        "-cache",    "c/",
                          "-gpuId",    "2",      "-gRpcIp",     "10.1.2.3",  "-gRpcPort", "7000",
                          "-log",      "1",      "-vcodec",     "h264_nvenc"});
  EXPECT_EQ(p.options.jsonPath, "p.json");
  EXPECT_EQ(p.options.testInputPath, "t");
  EXPECT_EQ(p.options.outputPath, "o.mp4");
  EXPECT_EQ(p.options.logPath, "l.log");
  EXPECT_EQ(p.options.dumpPath, "d/");
  EXPECT_EQ(p.options.cachePath, "c/");
  EXPECT_EQ(p.options.gpuId, 2);
  EXPECT_EQ(p.options.rpcAddress, "10.1.2.3");
  EXPECT_EQ(p.options.rpcPort, 7000);
  EXPECT_EQ(p.options.logLevel, 1);
  EXPECT_EQ(p.options.videoCodec, "h264_nvenc");
}

TEST(CommandLine, OnlyPathAndCodecValuesAreConvertedFromGbk) {
  // Two characters of two bytes each in GBK become three bytes each in UTF-8, so converted and raw
  // values can't be confused.
  const char* gbk = "\xD6\xD0\xCE\xC4";
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
  const Parsed p = parse({"-json", gbk, "-output", gbk, "-dumpPath", gbk, "-cache", gbk, "-vcodec",
                          gbk, "-log_path", gbk, "-test_input", gbk, "-gRpcIp", gbk});
  for (const std::string* v : {&p.options.jsonPath, &p.options.outputPath, &p.options.dumpPath,
                               &p.options.cachePath, &p.options.videoCodec}) {
    EXPECT_EQ(*v, utf8);
  }
  for (const std::string* v :
       {&p.options.logPath, &p.options.testInputPath, &p.options.rpcAddress}) {
    EXPECT_EQ(*v, gbk);
  }
  // The echo carries the converted text, not the bytes from the command line.
  EXPECT_NE(p.echo.find("Video codec:" + utf8 + "\n"), std::string::npos);
}

TEST(CommandLine, TestApiStopsReading) {
  // The log level stands before -testApi and is taken; the project path stands after it and is
  // neither stored nor echoed.
  const Parsed p = parse({"-log", "1", "-testApi", "2", "-json", "a.json"});
  EXPECT_TRUE(p.options.testApi);
  EXPECT_EQ(p.options.testApiIndex, 2);
  EXPECT_EQ(p.options.jsonPath, "");
  EXPECT_EQ(p.echo, "logLevel:1\napiIndex:2\n");
}

TEST(CommandLine, OptionNamesAreExactAndValuesAreNotOptions) {
  // "-JSON" is unknown; "-log" takes "-json" as its value (a number of 0).
  const Parsed p = parse({"-JSON", "x", "-log", "-json", "y.json"});
  EXPECT_EQ(p.options.jsonPath, "");
  EXPECT_EQ(p.options.logLevel, 0);
  EXPECT_EQ(p.echo, "logLevel:0\n");
}

TEST(CommandLine, TrailingOptionIsReportedAndIgnored) {
  // The options read before the incomplete one stay in force.
  const Parsed p = parse({"-log", "3", "-cache"});
  EXPECT_EQ(p.options.cachePath, "");
  EXPECT_EQ(p.options.logLevel, 3);
  EXPECT_EQ(p.errors, "missing value for option:-cache\n");
}

TEST(CommandLine, NumbersReadAsStrtol) {
  // Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
  // and text without digits gives 0. 99999999999 fits a 64-bit long, so the limit at INT32_MAX has
  // to be applied to the 32-bit result and isn't left to strtol.
  const std::pair<const char*, int32_t> cases[] = {{"12", 12},
                                                   {"  -7", -7},
                                                   {"+3", 3},
                                                   {"abc", 0},
                                                   {"9x", 9},
                                                   {"", 0},
                                                   {"99999999999", INT32_MAX},
                                                   {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(parseOptionNumber(c.first), c.second) << c.first;
}

TEST(DefaultFolders, CacheFolder) {
  EXPECT_EQ(defaultCacheDir("/home/u/work"), "/home/u/work/MediaCache");
  // An empty working directory gives a relative name, without a leading slash that would place it
  // at the root.
  EXPECT_EQ(defaultCacheDir(""), "MediaCache");
}

TEST(DefaultFolders, DumpFolderBesideTheCacheFolder) {
  // Trailing separators are dropped first, then the last name is replaced. Both slash kinds count
  // as separators, whichever stands last: "a/b\c" is cut at the backslash. The working directory
  // appears in none of these results.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\a\\MediaCache", "C:\\a\\Dump"},
      {"C:\\a\\MediaCache\\", "C:\\a\\Dump"},
      {"D:\\work\\cache\\", "D:\\work\\Dump"},
      {"/home/u/MediaCache", "/home/u/Dump"},
      {"/home/u/MediaCache//", "/home/u/Dump"},
      {"cache", "cDump"},
      {"/MediaCache", "/Dump"},
      {"a/b\\c", "a/b\\Dump"},
  };
  for (const auto& c : cases) EXPECT_EQ(deriveDumpDir(c.first, "/wd"), c.second) << c.first;
  // A path made only of separators has no name to replace, so the working directory passed as
  // second argument takes over.
  EXPECT_EQ(deriveDumpDir("//", "/wd"), "/wd//Dump");
  EXPECT_EQ(deriveDumpDir("\\", ""), "/Dump");
}

TEST(DefaultFolders, AppliedOnlyWhenEmpty) {
  TyxOptions o;
  // The dump folder agrees with what deriveDumpDir gives for the default cache folder,
  // /wd/MediaCache to /wd/Dump.
  applyDefaults(o, "/wd");
  EXPECT_EQ(o.cachePath, "/wd/MediaCache");
  EXPECT_EQ(o.dumpPath, "/wd/Dump");
  EXPECT_EQ(o.rpcPort, kDefaultRpcPort);

  TyxOptions given;
  given.cachePath = "/x/cache";
  given.dumpPath = "/y/dumps";
  given.rpcPort = 9;
  applyDefaults(given, "/wd");
  EXPECT_EQ(given.cachePath, "/x/cache");
  EXPECT_EQ(given.dumpPath, "/y/dumps");
  EXPECT_EQ(given.rpcPort, 9);

  TyxOptions negative;
  // A negative port counts as not given, so it is replaced like an unset one, while the 9 above is
  // kept.
  negative.rpcPort = -4;
  applyDefaults(negative, "/wd");
  EXPECT_EQ(negative.rpcPort, 50051);
}

TEST(Version, FromTheBanner) {
  EXPECT_EQ(versionFromBanner(kTyxBanner), "1.0.5_1c144101");
  // The parts are joined in the order they stand in the text, and the underscore appears only when
  // the bracketed part follows the version. A lone "v" or "(" adds nothing, and a double blank
  // doesn't disturb the reading.
  EXPECT_EQ(versionFromBanner("(abc v2"), "abc2");
  EXPECT_EQ(versionFromBanner("v ( x"), "");
  EXPECT_EQ(versionFromBanner("a  v1"), "1");
}

}  // namespace
