// The fuzz case on every seed of tests/fixtures: the reader and load step
// take each without a crash (and, in the sanitized run, without a report).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "project_fuzz_case.h"

TEST(FuzzSeeds, EveryFixtureLoadsWithoutACrash) {
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TYX_FIXTURES_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(runProjectCase(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 10u);
}
