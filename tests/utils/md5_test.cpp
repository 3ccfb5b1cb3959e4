/*
 * Checks the MD5 functions against published digests and against one another: one-shot text, a
 * context fed in pieces, files with extra text appended, hex output into small buffers, and the
 * bare block transform. A context goes through start, add and finish in that order, and start
 * makes it usable again. The file tests share one temporary file that the fixture creates and
 * removes.
 */
#include "utils/md5.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rfc1321_vectors.h"

namespace {

TEST(Md5, Rfc1321Vectors) {
  // The empty text is the one the function answers with "" (below).
  for (const Md5Vector& v : Rfc1321Vectors()) {
    if (!v.message.empty()) {
      EXPECT_EQ(md5Hex(v.message), v.digest) << v.message;
    }
  }
}

// Unlike md5Digest over zero bytes or md5FileHex on an empty file, which both give the d41d...
// digest.
TEST(Md5, EmptyTextGivesEmptyText) { EXPECT_EQ(md5Hex(""), ""); }

// Padding needs one 0x80 byte and an 8-byte length: 55 bytes still fit one 64-byte block, 56 need
// a second. 119 and 120 repeat that edge one block later.
TEST(Md5, ContextInPiecesMatchesOneShot) {
  // Lengths around the 56- and 64-byte padding edges.
  for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    std::string msg(len, '\0');
    // The multiplier is odd, so 256 consecutive bytes all differ and a lost or misplaced piece
    // changes the digest.
    for (size_t i = 0; i < len; ++i) msg[i] = static_cast<char>(i * 7 + 3);
    unsigned char whole[16], pieces[16];
    md5Digest(msg.data(), msg.size(), whole);
    Md5Context ctx;
    ctx.start();
    // 13 does not divide 64, so pieces straddle block borders. For 64 bytes the pieces are four of
    // 13 and a last one of 12.
    for (size_t i = 0; i < len; i += 13) ctx.add(msg.data() + i, std::min<size_t>(13, len - i));
    ctx.finish(pieces);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole), 16),
              std::string(reinterpret_cast<char*>(pieces), 16))
        << len;
  }
}

TEST(Md5, DigestOfNothingAndHexBufferSizes) {
  unsigned char digest[16];
  md5Digest("", 0, digest);
  char full[33];
  hexDigest(digest, full, sizeof(full));
  EXPECT_STREQ(full, "d41d8cd98f00b204e9800998ecf8427e");

  char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  hexDigest(digest, small, 5);  // two bytes fit whole, then the terminator
  EXPECT_STREQ(small, "d41d");
  char exact[4] = {'x', 'x', 'x', 'x'};
  // Without a terminator the result has to be compared by length, since a string comparison would
  // read past the array.
  hexDigest(digest, exact, 4);  // two bytes, no room for the terminator
  EXPECT_EQ(std::string(exact, 4), "d41d");
  char one[1] = {'x'};
  hexDigest(digest, one, 1);
  EXPECT_EQ(one[0], '\0');
}

class Md5File : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tyx_md5_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The file is reopened by name later, so just the path is kept.
    close(fd);
    path_ = name;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  void write(const std::string& bytes) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string path_;
};

TEST_F(Md5File, FileBytesFollowedByExtra) {
  // 3000 is two full reads of 1024 and a last one of 952.
  std::string body(3000, 'q');  // several 1024-byte reads
  write(body);
  EXPECT_EQ(md5FileHex(path_, "salt"), md5Hex(body + "salt"));
  EXPECT_EQ(md5FileHex(path_, ""), md5Hex(body));
}

TEST_F(Md5File, EmptyFileAndEmptyExtraIsDigestOfNothing) {
  write("");
  EXPECT_EQ(md5FileHex(path_, ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5FileHex(path_, "abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5FileHex, UnopenableFileGivesEmptyText) {
  EXPECT_EQ(md5FileHex("/nonexistent/tyx/file.bin", "extra"), "");
  // On Linux a directory may be opened for reading but gives no bytes, so this differs from a path
  // that does not exist.
  EXPECT_EQ(md5FileHex("/tmp", ""), "");
}

TEST(Md5, ContextStartsAgainAfterFinish) {
  Md5Context ctx;
  ctx.start();
  ctx.add("something else", 14);
  unsigned char digest[16];
  ctx.finish(digest);
  // start has to clear the chaining state, the buffered bytes and the length; anything left of the
  // first 14 bytes would change the digest of "abc".
  ctx.start();
  ctx.add("abc", 3);
  ctx.finish(digest);
  char hex[33];
  hexDigest(digest, hex, sizeof(hex));
  EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, TransformOfOnePaddedBlockGivesTheDigest) {
  // "abc", the 0x80 byte, zeros and the bit length 24 fill one block.
  unsigned char block[64] = {'a', 'b', 'c', 0x80};
  // The length is stored little-endian in bytes 56 to 63, so 3 * 8 = 24 fits in the first of them.
  block[56] = 24;
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  md5Transform(state, block);
  unsigned char digest[16];
  // State words go out low byte first: digest[5] is state[1] shifted right by 8.
  for (int i = 0; i < 16; ++i)
    digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
  char hex[33];
  hexDigest(digest, hex, sizeof(hex));
  EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
