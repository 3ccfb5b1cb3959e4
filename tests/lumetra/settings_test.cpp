/*
 * Checks the settings store from outside, through what a probe program prints and what it leaves
 * in the registry. Probe() turns a list of steps into one run of that program and its output into
 * a map, which the tests compare with expected values. The store lives only as long as its
 * process, so a value set in one run can reach the next only through the registry; the persistence
 * tests therefore use several runs. The runs of one test share the folder made in SetUp.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_folder.h"

namespace {

// Each test runs the store in fresh processes over a registry of its own.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = lumtest::Isolate("lumset"); }
  void TearDown() override { lumtest::RemoveTree(dir_); }

  // Probe: runs the probe with the steps; its output lines as name -> rest.
  std::map<std::string, std::string> Probe(const std::vector<std::string>& steps) {
    std::vector<std::string> argv{std::string(TYX_BIN_DIR) + "/lumetra_settings_probe"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    int code = -1;
    std::istringstream out(lumtest::RunProgram(argv, &code));
    EXPECT_EQ(code, 0);
    std::map<std::string, std::string> lines;
    for (std::string line; std::getline(out, line);) {
      // Cuts at whichever comes first, so both output forms fit: "GpuExport=1" gives "1", and the
      // raw line "CodecName 1 0000" gives "1 0000".
      const size_t cut = line.find_first_of("= ");
      // A later line with the same name replaces the earlier one, so "show" and "reg:" of one
      // field need separate runs.
      if (cut != std::string::npos) lines[line.substr(0, cut)] = line.substr(cut + 1);
    }
    return lines;
  }
  std::string dir_;
};

// The fields a first start leaves unwritten. CodecName is text but belongs here for that reason.
const char* kNumbers[] = {"GpuExport", "CanHwAccel", "HwAccelTest", "AutoDelCache",
                          "AutoDelCacheTm", "AutoDelCacheLastTm", "ReCalcCache", "CacheSize",
                          "CacheFiles", "CodecName"};

// Builds the bytes of a REG_SZ as the probe prints them, low byte first: "/d" becomes "2f006400"
// plus "0000" for the NUL.
std::string Utf16Hex(const std::string& utf8WithSlashes) {
  std::string hex;
  char b[8];
  for (unsigned char c : utf8WithSlashes) {  // ASCII only in these tests
    std::snprintf(b, sizeof b, "%02x00", c);
    hex += b;
  }
  return hex + "0000";
}

TEST_F(SettingsTest, FirstStartWithoutValuesWritesTheFolderDefaultsOnly) {
  auto s = Probe({"show"});
  const std::string inst = dir_ + "/config\\Lumetra";
  EXPECT_EQ(s["DraftPath"], inst + "\\User Data\\MyProjects\\");
  EXPECT_EQ(s["CachePath"], inst + "\\User Data\\MediaCache\\");
  EXPECT_EQ(s["ExportPath"], dir_ + "/home\\Lumetra视频\\");
  const std::map<std::string, std::string> numbers = {
      {"GpuExport", "0"},    {"CanHwAccel", "0"},  {"HwAccelTest", "1"},
      {"AutoDelCache", "0"}, {"AutoDelCacheTm", "0"}, {"AutoDelCacheLastTm", "0"},
      {"ReCalcCache", "1"},  {"CacheSize", "0"},   {"CacheFiles", "0"}, {"CodecName", ""}};
  for (const auto& n : numbers) EXPECT_EQ(s[n.first], n.second) << n.first;
  struct stat st{};
  EXPECT_EQ(stat((dir_ + "/config/Lumetra").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  std::vector<std::string> steps{"reg:settings|DraftPath", "reg:settings|CachePath",
                                 "reg:settings|ExportPath", "reg:root|InstPath"};
  for (const char* n : kNumbers) steps.push_back(std::string("reg:settings|") + n);
  // This run has raw steps only, so the store is not loaded again and the values seen are those
  // the first run left behind.
  auto raw = Probe(steps);
  EXPECT_EQ(raw["DraftPath"], "1 " + Utf16Hex(inst + "\\User Data\\MyProjects\\"));
  EXPECT_EQ(raw["CachePath"], "1 " + Utf16Hex(inst + "\\User Data\\MediaCache\\"));
  // Only the type is compared, because this folder name holds non-ASCII characters, which Utf16Hex
  // cannot encode.
  EXPECT_EQ(raw["ExportPath"].substr(0, 2), "1 ");
  // The default install folder is used for the paths but is not written back.
  EXPECT_EQ(raw["InstPath"], "missing");
  for (const char* n : kNumbers) EXPECT_EQ(raw[n], "missing") << n;
}

TEST_F(SettingsTest, InstallFolderFromTheRegistry) {
  auto s = Probe({"regsz:root|InstPath=/opt/lum", "show"});
  EXPECT_EQ(s["DraftPath"], "/opt/lum\\User Data\\MyProjects\\");
  EXPECT_EQ(s["CachePath"], "/opt/lum\\User Data\\MediaCache\\");
}

TEST_F(SettingsTest, SaveAndReload) {
  Probe({"show"});
  // The large numbers probe the field widths: 8589934593 is 2^33 + 1 and needs 64 bits, and
  // 4000000000 is above the signed 32-bit maximum of 2147483647.
  Probe({"set:CachePath=", "set:DraftPath=/d/", "set:CodecName=", "set:GpuExport=1",
         "set:AutoDelCache=1", "set:AutoDelCacheTm=7", "set:AutoDelCacheLastTm=8589934593",
         "set:CanHwAccel=1", "set:HwAccelTest=0", "set:ReCalcCache=0", "set:CacheSize=4000000000",
         "set:CacheFiles=12", "save"});
  auto s = Probe({"show"});
  // An empty cache folder does not survive the round trip: the next start shows the default again.
  EXPECT_EQ(s["CachePath"], dir_ + "/config\\Lumetra\\User Data\\MediaCache\\");
  EXPECT_EQ(s["DraftPath"], "/d/");
  EXPECT_EQ(s["GpuExport"], "1");
  EXPECT_EQ(s["AutoDelCache"], "1");
  EXPECT_EQ(s["AutoDelCacheTm"], "7");
  EXPECT_EQ(s["AutoDelCacheLastTm"], "8589934593");
  EXPECT_EQ(s["CanHwAccel"], "1");
  EXPECT_EQ(s["HwAccelTest"], "0");
  EXPECT_EQ(s["ReCalcCache"], "0");
  EXPECT_EQ(s["CacheSize"], "4000000000");
  EXPECT_EQ(s["CacheFiles"], "12");
  // An empty codec is written, as REG_SZ with its NUL; the time as 8 bytes.
  auto raw = Probe({"reg:settings|CodecName", "reg:settings|AutoDelCacheLastTm"});
  EXPECT_EQ(raw["CodecName"], "1 0000");
  // Type 11 is REG_QWORD. 8589934593 is 0x200000001, so the low half 01000000 comes first and the
  // high half 02000000 follows.
  EXPECT_EQ(raw["AutoDelCacheLastTm"], "11 0100000002000000");
}

TEST_F(SettingsTest, ATooLongFolderReadsAsMissingAndIsReplaced) {
  // The two lengths lie on either side of the limit: 511 characters plus the NUL make 512 units
  // and are kept, while 600 are refused.
  const std::string longPath(600, 'x');
  auto s = Probe({"regsz:settings|ExportPath=" + longPath, "regsz:settings|DraftPath=" +
                  std::string(511, 'y'), "show"});
  EXPECT_EQ(s["ExportPath"], dir_ + "/home\\Lumetra视频\\");
  EXPECT_EQ(s["DraftPath"], std::string(511, 'y'));
  auto again = Probe({"show"});
  EXPECT_EQ(again["ExportPath"], dir_ + "/home\\Lumetra视频\\");
}

TEST_F(SettingsTest, RecalcFlagLivesInMemoryUntilASave) {
  // Stores 0 first because the flag's default is 1; without this the rise to 1 below would prove
  // nothing.
  Probe({"set:ReCalcCache=0", "save"});
  auto s = Probe({"recalc", "show"});
  EXPECT_EQ(s["ReCalcCache"], "1");
  EXPECT_EQ(Probe({"show"})["ReCalcCache"], "0");
  Probe({"recalc", "save"});
  EXPECT_EQ(Probe({"show"})["ReCalcCache"], "1");
}

}  // namespace
