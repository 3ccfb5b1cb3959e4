/*
 * Builds Windows version resources and small PE files in memory, writes them to a TempFolder and
 * reads them back through the version functions. Node nests the blocks that make up VersionBlock,
 * and PeFile wraps the result in headers and a resource section. The offsets in these builders
 * depend on one another, so moving one field means changing the sizes and addresses that refer to
 * it. The last tests read the version blocks of the test program and of built libraries, whose
 * numbers decide whether LibraryCanOpenUrls accepts them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "OpenUrl.h"
#include "TextConvert.h"
#include "VersionResource.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

// Writes the low byte first, as PE files need it. The string must already reach past the field,
// because nothing here makes it longer.
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
// Rounds the size up to a multiple of four: 5 becomes 8, and 8 stays 8.
void Pad4(std::string& b) { b.resize((b.size() + 3) & ~size_t(3), '\0'); }

std::string Wide(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) {
    b += static_cast<char>(c);
    b += static_cast<char>(c >> 8);
  }
  return b + std::string(2, '\0');
}

// One block of a version resource: header, key, value, children.
std::string Node(const std::u16string& key, const std::string& value, uint16_t type,
                 uint16_t valueLength, const std::vector<std::string>& children) {
  std::string b(6, '\0');
  b += Wide(key);
  Pad4(b);
  b += value;
  for (const std::string& c : children) {
    Pad4(b);
    b += c;
  }
  // The length can be written only now that the children are in place. It includes the padding
  // between them but not any after the block, which the parent adds before its next child.
  Put16(b, 0, static_cast<uint16_t>(b.size()));
  Put16(b, 2, valueLength);
  Put16(b, 4, type);
  return b;
}

// The 52 bytes are the thirteen 32-bit fields of VS_FIXEDFILEINFO. Offsets 8 and 12 hold the file
// version, 16 the upper half of the product version, and 36 the file type, where 1 is an
// application.
std::string Fixed(uint32_t fileMs, uint32_t fileLs, uint32_t signature = 0xFEEF04BD) {
  std::string f(52, '\0');
  Put32(f, 0, signature);
  Put32(f, 4, 0x10000);
  Put32(f, 8, fileMs);
  Put32(f, 12, fileLs);
  Put32(f, 16, fileMs);
  Put32(f, 36, 1);
  return f;
}

std::string VersionBlock(uint32_t signature = 0xFEEF04BD) {
  const std::string text = Wide(u"5.6.7.8");
  // For a text value (type 1) the length counts characters: seven and the terminator make 8. The
  // root block below is binary (type 0), so its 52 counts bytes.
  const std::string str = Node(u"FileVersion", text, 1, 8, {});
  const std::string table = Node(u"040904b0", "", 1, 0, {str});
  const std::string info = Node(u"StringFileInfo", "", 1, 0, {table});
  return Node(u"VS_VERSION_INFO", Fixed(0x50006, 0x70008, signature), 0, 52, {info});
}

// A PE32+ file whose only section holds a resource tree with the version
// block (type 16, id 1, language 0x409).
std::string PeFile(const std::string& block) {
  // Three directories, for type, id and language, start at 0, 0x18 and 0x30. Each takes a 16-byte
  // header and one 8-byte entry. The data entry follows at 0x48 and the block itself at 0x60.
  std::string rsrc(0x60, '\0');
  Put16(rsrc, 0x0E, 1);
  Put32(rsrc, 0x10, 16);
  // The top bit says that the offset leads to another directory and not to a data entry.
  Put32(rsrc, 0x14, 0x80000000u | 0x18);
  Put16(rsrc, 0x18 + 0x0E, 1);
  Put32(rsrc, 0x28, 1);
  Put32(rsrc, 0x2C, 0x80000000u | 0x30);
  Put16(rsrc, 0x30 + 0x0E, 1);
  Put32(rsrc, 0x40, 0x409);
  Put32(rsrc, 0x44, 0x48);
  // A data entry holds an address in the loaded image and not an offset in the section, so the
  // section's address 0x1000 is added.
  Put32(rsrc, 0x48, 0x1000 + 0x60);
  Put32(rsrc, 0x4C, static_cast<uint32_t>(block.size()));
  rsrc += block;
  Pad4(rsrc);

  std::string pe(0x200, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  // The field at 0x3C tells where the PE signature starts. Four bytes of signature and 20 of file
  // header put the optional header at 0x40 + 24 = 0x58.
  Put32(pe, 0x3C, 0x40);
  std::memcpy(&pe[0x40], "PE\0\0", 4);
  Put16(pe, 0x44, 0x8664);
  Put16(pe, 0x46, 1);    // sections
  Put16(pe, 0x54, 240);  // optional header size
  Put16(pe, 0x58, 0x20B);
  Put32(pe, 0x58 + 108, 16);  // data directories
  // In a PE32+ optional header the data directories begin at 112 and take 8 bytes each. Resources
  // have index 2, hence 16 for the address and 20 for the size.
  Put32(pe, 0x58 + 112 + 16, 0x1000);
  Put32(pe, 0x58 + 112 + 20, static_cast<uint32_t>(rsrc.size()));
  // The section header comes right after the optional header, whose 240 bytes are 112 + 16 * 8.
  const size_t s = 0x58 + 240;
  std::memcpy(&pe[s], ".rsrc", 5);
  Put32(pe, s + 8, static_cast<uint32_t>(rsrc.size()));
  Put32(pe, s + 12, 0x1000);
  Put32(pe, s + 16, static_cast<uint32_t>(rsrc.size()));
  Put32(pe, s + 20, 0x200);
  return pe + rsrc;
}

CString BinPath(const char* name) {
  return Utf8ToCString(CStringA((std::string(TYX_BIN_DIR) + "/" + name).c_str()));
}

TEST(VersionResourceTest, ReadsAPeVersionResource) {
  TempFolder dir;
  const std::string block = VersionBlock();
  dir.Write("app.exe", PeFile(block));
  DWORD handle = 7;
  // The odd starting values of the handle and the last error show that a successful call sets both
  // to zero.
  SetLastError(99);
  const DWORD size = GetFileVersionInfoSizeFromImage(dir.Wide("app.exe"), &handle);
  // The size asked for is twice the padded block plus four bytes for the "FE2X" mark. This block
  // has 200 bytes, so the call returns 404.
  EXPECT_EQ(size, ((block.size() + 3) & ~size_t(3)) * 2 + 4);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(GetLastError(), 0u);

  std::vector<unsigned char> buffer(size, 0);
  ASSERT_TRUE(GetFileVersionInfoFromImage(dir.Wide("app.exe"), 0, size, buffer.data()));
  EXPECT_EQ(std::memcmp(buffer.data(), block.data(), block.size()), 0);
  EXPECT_EQ(std::memcmp(buffer.data() + block.size(), "FE2X", 4), 0);

  void* value = nullptr;
  UINT length = 0;
  // Keys are compared without regard to case: the block was built with "040904b0".
  ASSERT_TRUE(
      VerQueryValueW(buffer.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"5.6.7.8");
  EXPECT_FALSE(
      VerQueryValueW(buffer.data(), u"\\StringFileInfo\\0804\\FileVersion", &value, &length));

  VS_FIXEDFILEINFO fixed{};
  EXPECT_NE(GetFileFixedVersion(dir.Wide("app.exe"), &fixed), 0);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x50006u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x70008u);
  EXPECT_EQ(fixed.dwFileType, 1u);
}

TEST(VersionResourceTest, ShortBufferGetsAShortenedBlock) {
  TempFolder dir;
  dir.Write("app.exe", PeFile(VersionBlock()));
  std::vector<unsigned char> buffer(60, 0xEE);
  ASSERT_TRUE(GetFileVersionInfoFromImage(dir.Wide("app.exe"), 0, 60, buffer.data()));
  // The block is cut to 26 bytes and the mark takes the next four, which together fill half of the
  // 60-byte buffer. Byte 30 still has its fill value, so the rest is not cleared.
  EXPECT_EQ(buffer[0] | (buffer[1] << 8), 26);
  EXPECT_EQ(std::memcmp(buffer.data() + 26, "FE2X", 4), 0);
  EXPECT_EQ(buffer[30], 0xEE);
  for (DWORD small : {0u, 1u, 7u}) {
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoFromImage(dir.Wide("app.exe"), 0, small, buffer.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST(VersionResourceTest, FilesWithoutAGoodBlock) {
  TempFolder dir;
  dir.Write("text.txt", "just text");
  dir.Write("bad.exe", PeFile(VersionBlock(0x12345678)));
  struct Case {
    CString path;
    DWORD error;
  };
  // A readable file without a version block leaves the error at 0. A block with a wrong signature
  // and a missing file both report ERROR_INVALID_DATA.
  const std::vector<Case> cases = {
      {dir.Wide("text.txt"), 0},
      {CString(u"/bin/true"), 0},  // an ELF file without our note
      {dir.Wide("bad.exe"), ERROR_INVALID_DATA},
      {dir.Wide("missing.exe"), ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringToUtf8(c.path).Str());
    DWORD handle = 0;
    SetLastError(99);
    EXPECT_EQ(GetFileVersionInfoSizeFromImage(c.path, &handle), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    VS_FIXEDFILEINFO fixed{};
    EXPECT_EQ(GetFileFixedVersion(c.path, &fixed), 0);
    EXPECT_EQ(fixed.dwSignature, 0u);
  }
}

TEST(VersionResourceTest, TruncatedPeFilesAreRejected) {
  TempFolder dir;
  const std::string block = VersionBlock();
  const std::string pe = PeFile(block);
  // Every cut short of the block's last byte (the file ends with the block and its padding).
  for (size_t cut = 0; cut < 0x260 + block.size(); cut += 3) {
    dir.Write("cut.exe", pe.substr(0, cut));
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeFromImage(dir.Wide("cut.exe"), &handle), 0u) << cut;
  }
}

TEST(VersionResourceTest, OurTargetsCarryTheirBlock) {
  char self[4096] = {};
  // readlink writes no terminator, so the array starts zeroed and its last byte is held back.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  VS_FIXEDFILEINFO fixed{};
  ASSERT_NE(GetFileFixedVersion(Utf8ToCString(CStringA(self)), &fixed), 0);
  // Each half of the version packs two numbers, the first in the upper 16 bits: together the
  // halves read 3.1.4.159.
  EXPECT_EQ(fixed.dwFileVersionMS, (3u << 16) | 1u);
  EXPECT_EQ(fixed.dwFileVersionLS, (4u << 16) | 159u);
  EXPECT_EQ(fixed.dwFileType, 1u);

  ASSERT_NE(GetFileFixedVersion(BinPath("libdh_versioned_1012.so"), &fixed), 0);
  EXPECT_EQ(fixed.dwFileVersionMS, 1u << 16);
  EXPECT_EQ(fixed.dwFileVersionLS, 1012u);
  // File type 2 is a dynamic library.
  EXPECT_EQ(fixed.dwFileType, 2u);
  // A Windows library name reaches the library by the name rule.
  ASSERT_NE(GetFileFixedVersion(BinPath("dh_versioned_1013.dll"), &fixed), 0);
  EXPECT_EQ(fixed.dwFileVersionLS, 1013u);
}

TEST(VersionResourceTest, UtilityLibraryVersionCutOff) {
  VS_FIXEDFILEINFO v1012{}, v1013{};
  ASSERT_NE(GetFileFixedVersion(BinPath("dh_versioned_1012.dll"), &v1012), 0);
  ASSERT_NE(GetFileFixedVersion(BinPath("dh_versioned_1013.dll"), &v1013), 0);
  // The limit lies between the two libraries: 1012 is too old, 1013 is enough, and no version
  // information at all counts as too old.
  EXPECT_FALSE(openurl::LibraryCanOpenUrls(&v1012));
  EXPECT_TRUE(openurl::LibraryCanOpenUrls(&v1013));
  EXPECT_FALSE(openurl::LibraryCanOpenUrls(nullptr));
  VS_FIXEDFILEINFO v2{};
  // The lower half stays 0, less than 1013, so this passes only if the upper half is compared
  // first.
  v2.dwFileVersionMS = 2u << 16;
  EXPECT_TRUE(openurl::LibraryCanOpenUrls(&v2));
}

}  // namespace
