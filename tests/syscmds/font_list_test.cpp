// The font list behind "GetSystemFonts": the enumeration callbacks and the
// layer's enumeration over fontconfig.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Cutils.h"

namespace {

// Checks the font enumeration from both ends: hand-made faces go straight into the callbacks that
// fill a FontList, and EnumFontFamiliesExW runs with Collect, which records what it is handed.
// Both ways the receiver travels as an LPARAM to an object on the test's stack, and a callback's
// result of 1 asks for the next font while 0 ends the run. Font copies the name with its
// terminator, (length + 1) * 2 bytes, so the name may have at most 31 units.
LOGFONTW Font(const char16_t* name) {
  LOGFONTW font{};
  font.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(font.lfFaceName, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
  return font;
}

TEST(FontList, EachFamilyOnceWithoutVerticalVariantsAndNoRasterFonts) {
  FontList list;
  const LPARAM user = reinterpret_cast<LPARAM>(&list);
  const struct {
    const char16_t* name;
    DWORD type;
  } faces[] = {
      {u"@SimHei", TRUETYPE_FONTTYPE}, {u"SimHei", TRUETYPE_FONTTYPE},
      {u"Fixedsys", RASTER_FONTTYPE},  {u"Arial", TRUETYPE_FONTTYPE},
      {u"Arial", TRUETYPE_FONTTYPE},
  };
  for (const auto& f : faces) {
    const LOGFONTW font = Font(f.name);
    EXPECT_EQ(EnumFontFaceProc(&font, nullptr, f.type, user), 1);
  }
  // Five faces leave two entries: @SimHei falls together with SimHei, Arial is repeated and
  // Fixedsys is a raster font.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.begin()->first, u"Arial");
  EXPECT_EQ(list.rbegin()->first, u"SimHei");
  EXPECT_EQ(list.rbegin()->second.faceName, CString(u"SimHei"));
  EXPECT_EQ(list.rbegin()->second.fullName, CString(u"SimHei"));
  // A raster family is not enumerated further.
  const LOGFONTW raster = Font(u"Fixedsys");
  EXPECT_EQ(EnumFontFamilyProc(&raster, nullptr, RASTER_FONTTYPE, user), 1);
  EXPECT_EQ(list.size(), 2u);
}

struct Seen {
  std::vector<std::u16string> families;
  std::vector<DWORD> types;
};

int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM user) {
  auto* seen = reinterpret_cast<Seen*>(user);
  // Copies the name, because the record is valid only during the callback.
  seen->families.push_back(font->lfFaceName);
  seen->types.push_back(type);
  return 1;
}

TEST(FontEnumeration, FamiliesOnceEachAndTheFacesOfOneFamily) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  // An empty name asks for the families; a family's name, as in the second run below, asks for its
  // faces.
  LOGFONTW all = Font(u"");
  Seen families;
  EXPECT_EQ(EnumFontFamiliesExW(dc, &all, &Collect, reinterpret_cast<LPARAM>(&families), 0), 1);
  ASSERT_FALSE(families.families.empty());
  for (size_t i = 1; i < families.families.size(); ++i)
    EXPECT_LT(families.families[i - 1], families.families[i]) << "sorted, each once";
  // The faces of the first outline family all carry its name.
  size_t pick = 0;
  while (pick < families.types.size() && families.types[pick] == RASTER_FONTTYPE) ++pick;
  // Guards the index for a system on which just raster families are listed.
  ASSERT_LT(pick, families.types.size());
  LOGFONTW one = Font(families.families[pick].c_str());
  Seen faces;
  EnumFontFamiliesExW(dc, &one, &Collect, reinterpret_cast<LPARAM>(&faces), 0);
  ASSERT_FALSE(faces.families.empty());
  for (const auto& name : faces.families) EXPECT_EQ(name, families.families[pick]);
  // A callback's 0 stops the enumeration.
  Seen none;
  EXPECT_EQ(EnumFontFamiliesExW(
                dc, &all, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return 0; },
                reinterpret_cast<LPARAM>(&none), 0),
            0);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
