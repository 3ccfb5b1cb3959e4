#include <gtest/gtest.h>

#include <string>

#include "TextConvert.h"
#include "UtilityLibrary.h"

namespace {

CString BinPath(const char* name) {
  return Utf8ToCString(CStringA((std::string(TYX_BIN_DIR) + "/" + name).c_str()));
}

typedef int (*OpenEntry)(const char16_t*);

// The one test of this program that loads the utility library: the first
// load decides for the whole process.
TEST(UtilityLibraryTest, LoadsOnceAndHandsOutItsTable) {
  const UtilityFunctionTable* table = LoadUtilityLibrary(BinPath("dh_utility.dll"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 6u);
  void* entry = table->entries[5];
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<OpenEntry>(entry)(u"https://example.test/"), 1);
  // A later call with another path gives the first outcome.
  EXPECT_EQ(LoadUtilityLibrary(BinPath("missing.dll")), table);
}

}  // namespace
