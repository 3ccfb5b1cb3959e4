/*
 * Checks the MD5 context, the digest functions for memory and files, and the reader that loads a
 * whole file. A context takes any number of Update calls and then Final, which writes the digest
 * and puts the context back to its start. Digests are compared as lowercase text made by Hex. The
 * file tests write known bytes to a TempFolder and expect the same digest as for those bytes in
 * memory.
 */
#include "Md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileBuffer.h"
#include "rfc1321_vectors.h"
#include "temp_folder.h"

namespace {

// The pointer leads into s, so it is valid only as long as s lives. A literal passed here makes a
// temporary string, which lasts just until the end of the full expression with the call.
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// 32 digits and a NUL make 33. Each snprintf also writes a NUL, which the next round overwrites;
// the last one, at index 32, ends the text.
std::string Hex(const unsigned char digest[16]) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

TEST(Md5Test, ContextGivesTheRfcDigests) {
  // One context serves all messages, so a Final that did not reset it would spoil the second
  // digest.
  MD5_CTX context;
  for (const Md5Vector& v : Rfc1321Vectors()) {
    unsigned char digest[16];
    context.Update(Bytes(v.message), static_cast<uint32_t>(v.message.size()));
    context.Final(digest);  // also resets for the next message
    EXPECT_EQ(Hex(digest), v.digest) << v.message;
  }
}

TEST(Md5Test, PiecesGiveTheSameDigestAsOneUpdate) {
  const std::string message = Rfc1321Vectors().back().message + Rfc1321Vectors()[5].message;
  // The sizes sit around the edges of MD5's 64-byte blocks. The end of a message needs one padding
  // byte and eight length bytes: after 55 bytes they just fit (55 + 1 + 8 = 64), after 56 they
  // need another block.
  for (uint32_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u}) {
    MD5_CTX context;
    for (size_t at = 0; at < message.size(); at += piece) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, message.size() - at));
      context.Update(Bytes(message) + at, n);
    }
    unsigned char digest[16];
    context.Final(digest);
    EXPECT_EQ(Hex(digest),
              GetMD5String(Bytes(message), static_cast<uint32_t>(message.size())).Str())
        << piece;
  }
}

TEST(Md5Test, FinalResetsTheContext) {
  MD5_CTX context;
  unsigned char digest[16];
  context.Update(Bytes("something else"), 14);
  context.Final(digest);
  // This is the first word of the MD5 starting state.
  EXPECT_EQ(context.state[0], 0x67452301u);
  EXPECT_EQ(context.count[0], 0u);
  context.Update(Bytes("abc"), 3);
  context.Final(digest);
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, StringOfNoBytesIsEmpty) {
  EXPECT_EQ(GetMD5String(Bytes("abc"), 3).Str(), "900150983cd24fb0d6963f7d28e17f72");
  // MD5 does define a digest for an empty message, but this function answers it with empty text.
  EXPECT_TRUE(GetMD5String(Bytes("abc"), 0).IsEmpty());
  EXPECT_TRUE(GetMD5String(nullptr, 3).IsEmpty());
}

TEST(Md5Test, FileDigest) {
  TempFolder dir;
  std::string content;
  // The cast keeps the low eight bits, and since 7 is odd the content runs through all 256 byte
  // values, zero included.
  for (int i = 0; i < 5000; ++i) content += static_cast<char>(i * 7);
  dir.Write("data.bin", content);
  dir.Write("empty.bin", "");
  dir.MakeFolder("folder");

  unsigned char digest[16];
  ASSERT_TRUE(GetFileMD5(dir.Wide("data.bin"), digest));
  EXPECT_EQ(Hex(digest), GetMD5String(Bytes(content), 5000).Str());
  EXPECT_EQ(GetFileMD5String(dir.Wide("data.bin")).Str(), Hex(digest));

  // Failures leave the output alone and give empty text.
  for (const char* name : {"empty.bin", "missing.bin", "folder"}) {
    SCOPED_TRACE(name);
    unsigned char untouched[16];
    std::memset(untouched, 0xAB, sizeof(untouched));
    // An empty file counts as a failure here, like a missing one.
    EXPECT_FALSE(GetFileMD5(dir.Wide(name), untouched));
    EXPECT_EQ(untouched[0], 0xAB);
    EXPECT_EQ(untouched[15], 0xAB);
    EXPECT_TRUE(GetFileMD5String(dir.Wide(name)).IsEmpty());
  }
}

TEST(ReadFileToBufferTest, WholeFileFollowedByZeros) {
  TempFolder dir;
  dir.Write("three", "xyz");
  dir.Write("empty", "");
  {
    CxAutoArray<BYTE> buffer;
    ASSERT_TRUE(ReadFileToBuffer(dir.Wide("three"), buffer.data, buffer.length));
    ASSERT_EQ(buffer.length, 3u);
    // The length says 3, but eight zero bytes must follow the content, so 3 + 8 = 11 bytes are
    // compared.
    EXPECT_EQ(std::memcmp(buffer.data, "xyz\0\0\0\0\0\0\0\0", 11), 0);
  }
  {
    CxAutoArray<BYTE> buffer;
    // Unlike the file digest, reading an empty file succeeds: the length is 0 and the buffer still
    // exists, holding the zeros.
    ASSERT_TRUE(ReadFileToBuffer(dir.Wide("empty"), buffer.data, buffer.length));
    EXPECT_EQ(buffer.length, 0u);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_EQ(std::memcmp(buffer.data, "\0\0\0\0\0\0\0\0", 8), 0);
  }
  {
    CxAutoArray<BYTE> buffer;
    EXPECT_FALSE(ReadFileToBuffer(dir.Wide("missing"), buffer.data, buffer.length));
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.length, 0u);
  }
}

}  // namespace
