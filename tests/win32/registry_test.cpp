/*
 * Drives the registry calls end to end: typed values, size negotiation, deletion, enumeration,
 * storage in a file and writers in several processes. All cases share the one registry in the
 * folder named by WIN32_REGISTRY_DIR, which the set-up object in test_session.cpp exports before
 * main. Each test therefore uses a key path of its own, so that no result depends on what another
 * test stored.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "win32.h"

namespace {

// Registry sizes are in bytes and here include the terminating NUL: "abcd" is stored as (4 + 1) *
// 2 = 10 bytes, the size QuerySizeRules expects.
LSTATUS SetText(HKEY k, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

TEST(Registry, RoundTripOfTypedValues) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra\\Settings", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, &disp),
            ERROR_SUCCESS);
  // This holds only in a fresh registry folder; if the key were left from an earlier run, the call
  // would report an opened key.
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  EXPECT_EQ(SetText(k, u"InstPath", u"/opt/lumetra 共"), ERROR_SUCCESS);
  DWORD d = 0xDEADBEEF;
  EXPECT_EQ(RegSetValueExW(k, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4),
            ERROR_SUCCESS);
  ULONGLONG q = 0x0123456789ABCDEFull;
  EXPECT_EQ(RegSetValueExW(k, u"Big", 0, REG_QWORD, reinterpret_cast<BYTE*>(&q), 8), ERROR_SUCCESS);
  // Two bytes cannot fill a REG_DWORD, so the value is refused instead of being stored short.
  EXPECT_EQ(RegSetValueExW(k, u"Bad", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 2),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(k);

  // Another handle, names in other case, values read back exactly.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\lumetra\\settings", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  char16_t text[64];
  // The size goes in as the buffer's capacity in bytes and comes out as the bytes stored, so it is
  // set again before each query that fills a buffer.
  DWORD type = 0, size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(k, u"instpath", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"/opt/lumetra 共");
  // The text has 14 UTF-16 units, so (14 + 1) * 2 = 30 bytes come back, the NUL included.
  EXPECT_EQ(size, (std::u16string(u"/opt/lumetra 共").size() + 1) * 2);
  DWORD got = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 0xDEADBEEFu);
  ULONGLONG gq = 0;
  size = 8;
  EXPECT_EQ(RegQueryValueExW(k, u"Big", nullptr, &type, reinterpret_cast<BYTE*>(&gq), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(gq, q);
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST(Registry, QuerySizeRules) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\W32T", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  SetText(k, u"t", u"abcd");
  // Stored without its NUL: it comes back as stored.
  RegSetValueExW(k, u"raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"xy"), 4);
  // In each row size is the capacity passed in and sizeAfter what the call leaves there. After
  // ERROR_MORE_DATA it holds the full 10 bytes, so a caller can allocate that much and ask again.
  // The value raw stays at 4 bytes, because a plain query adds no NUL.
  struct Case {
    const char16_t* name;
    bool withBuffer;
    DWORD size;
    LSTATUS status;
    DWORD sizeAfter;
  } cases[] = {
      {u"t", false, 0, ERROR_SUCCESS, 10},   // null data: the size
      {u"t", true, 4, ERROR_MORE_DATA, 10},  // short buffer: the size needed
      {u"t", true, 10, ERROR_SUCCESS, 10},  {u"t", true, 64, ERROR_SUCCESS, 10},
      {u"raw", true, 64, ERROR_SUCCESS, 4},
  };
  for (const auto& c : cases) {
    BYTE buf[64];
    DWORD size = c.size;
    EXPECT_EQ(RegQueryValueExW(k, c.name, nullptr, nullptr, c.withBuffer ? buf : nullptr, &size),
              c.status)
        << win32::Utf16ToUtf8(c.name) << " " << c.size;
    EXPECT_EQ(size, c.sizeAfter);
  }
  BYTE buf[8];
  // A buffer without a size has no known capacity, so the call must not write to it.
  EXPECT_EQ(RegQueryValueExW(k, u"t", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  // RegGetValueW terminates texts and filters types.
  char16_t out[8];
  DWORD size = sizeof out;
  EXPECT_EQ(RegGetValueW(k, nullptr, u"raw", RRF_RT_REG_SZ, nullptr, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(out), u"xy");
  // The 4 stored bytes plus the 2 bytes of the NUL that was added.
  EXPECT_EQ(size, 6u);
  size = sizeof out;
  // The value is a text, so a filter that admits only REG_DWORD rejects it; which error comes back
  // is left open.
  EXPECT_NE(RegGetValueW(k, nullptr, u"raw", RRF_RT_REG_DWORD, nullptr, out, &size), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(Registry, DeleteRulesAndEnumeration) {
  HKEY k = nullptr, sub = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\W32Del", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &k, nullptr);
  // One call creates both levels, and sub is the handle of the inner key, Grand.
  RegCreateKeyExW(k, u"Child\\Grand", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
  // The values are written as b, then A, so finding A at index 0 shows that enumeration does not
  // follow the order of writing.
  SetText(k, u"b", u"2");
  SetText(k, u"A", u"1");
  char16_t name[32];
  // Here the count is in characters: the capacity goes in, the length of the name comes out, so it
  // must be reset before each enumeration call.
  DWORD cch = 32;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"A");
  // The two values have indexes 0 and 1, so 2 is the first one past the end.
  cch = 32;
  EXPECT_EQ(RegEnumValueW(k, 2, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  cch = 32;
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Child");
  EXPECT_EQ(RegDeleteKeyW(k, u"Child"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteKeyW(k, u"child\\GRAND"), ERROR_SUCCESS);
  // A handle to a deleted key stays open but reports the deletion, and it still has to be closed.
  EXPECT_EQ(RegQueryValueExW(sub, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(sub);
  // With Grand gone, Child has no subkey left and can be deleted.
  EXPECT_EQ(RegDeleteKeyW(k, u"Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(k, u"a"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(k, u"a"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(k, u"Child", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  // A path that starts with a backslash gets an error code of its own and is not reported as
  // missing.
  EXPECT_EQ(RegOpenKeyExW(k, u"\\bad", 0, KEY_READ, &sub), 161);
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, KEY_READ, &sub),
            ERROR_INVALID_HANDLE);
  RegCloseKey(k);
}

TEST(Registry, HiveIsAFileOfItsOwnAndSurvivesAReload) {
  HKEY k = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\W32Machine", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &k, nullptr);
  // The space, backslash, percent sign and newline are characters a file format could treat
  // specially, and they must come back unchanged.
  SetText(k, u"with space\\and%", u"v\nw");
  RegCloseKey(k);
  // A std::string cannot be built from null, so this relies on the variable having been set before
  // main.
  const std::string dir = std::getenv("WIN32_REGISTRY_DIR");
  std::ifstream f(dir + "/HKLM.hive");
  ASSERT_TRUE(f.good());
  std::ifstream none(dir + "/HKLM.hive.tmp");
  EXPECT_FALSE(none.good());  // written by rename, nothing left over
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\w32machine", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  char16_t out[16];
  DWORD size = sizeof out;
  EXPECT_EQ(RegQueryValueExW(k, u"WITH SPACE\\AND%", nullptr, nullptr, reinterpret_cast<BYTE*>(out),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(out), u"v\nw");
  RegCloseKey(k);
  // The same path below the other root must be absent, since the two roots share no keys.
  HKEY user = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\W32Machine", 0, KEY_READ, &user),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace

#include "test_session.h"

namespace {

// The peers get the offsets 0, 20, 40 and 60 and are all started before the first wait, so their
// writes can overlap. The loop then expects V0 to V79, each holding its own number. A writer that
// saved a stale copy of the registry over another's work would leave a gap there.
TEST(Registry, ConcurrentWritersInSeveralProcessesLoseNothing) {
  w32test::Peer peers[4];
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(w32test::Start(peers[i], {"reg-add", std::to_string(i * 20)}));
  // Reading starts only after every peer has ended, so no value can still be on its way.
  for (auto& p : peers) EXPECT_EQ(p.Wait(), 0u);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\W32Multi", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  for (DWORD i = 0; i < 80; ++i) {
    DWORD v = 0, size = 4;
    CString name;
    name.Format(u"V%d", static_cast<int>(i));
    ASSERT_EQ(RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS)
        << i;
    EXPECT_EQ(v, i);
  }
  RegCloseKey(k);
}

}  // namespace
