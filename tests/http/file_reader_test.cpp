/*
 * Exercises FileReader against local paths, a small web server and raw hand-made answers. The
 * tests call querySize first, which says whether the target was found and fills in the size, and
 * then readContent, which hands back the text or an empty string. Sizes start at -1, so an
 * expected 0 proves that querySize wrote the value even when it failed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "test_http_server.h"
#include "utils/fileReader.h"

namespace {

TEST(FileReader, LocalFileReadsAsText) {
  // mkdtemp writes the generated name into its argument, so this has to be a writable array.
  char tmpl[] = "/tmp/tyx_reader_XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string file = dir + "/anim.json";
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // querySize looks.
  std::ofstream(file, std::ios::binary) << "ab\r\ncd\r\n\r";
  FileReader reader;
  int64_t size = -1;
  ASSERT_TRUE(reader.querySize(file, size));
  // The size counts raw bytes, while the text below has 7 characters: both CRLF pairs become a
  // single LF and the lone CR at the end stays.
  EXPECT_EQ(size, 9);
  EXPECT_EQ(reader.readContent(), "ab\ncd\n\r");

  // A folder exists but is no file.
  EXPECT_TRUE(reader.querySize(dir, size));
  EXPECT_EQ(reader.readContent(), "");
  ::unlink(file.c_str());
  ::rmdir(dir.c_str());
}

TEST(FileReader, EmptyPathFailsWithoutTransfer) {
  FileReader reader;
  int64_t size = -1;
  EXPECT_FALSE(reader.querySize("", size));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(reader.readContent(), "");
}

// An answer that announces `announced` bytes and sends `sent` of them chunked as
// well, so that the body can overrun its announcement: a broken peer.
std::string Announcing(const std::string& announced, size_t sent) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Length: " + announced +
                    "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // Chunks hold at most 1000 bytes behind their length in hex, so 2500 bytes would go out as 3e8,
  // 3e8 and 1f4. With 0 bytes only the closing chunk is sent.
  for (size_t left = sent; left > 0;) {
    const size_t part = std::min<size_t>(left, 1000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part);
    out += size + std::string(part, 'z') + "\r\n";
    left -= part;
  }
  return out + "0\r\n\r\n";
}

TEST(FileReader, WebResources) {
  TestHttpServer server;
  struct Case {
    const char* target;
    bool found;
    int64_t size;
    const char* content;
  } cases[] = {
      {"/bytes/5", true, 5, "xxxxx"},
      {"/bytes/0", true, 0, ""},
      {"/status/404", false, 0, ""},
      {"/redirect/1", false, 0, ""},
      {"/chunked/5", true, 0, ""},
  };
  for (const Case& c : cases) {
    // A new reader for each case keeps content of the previous one from satisfying the check. A
    // redirect counts as not found, and a chunked answer without an announced length is found but
    // reads as empty.
    FileReader reader;
    int64_t size = -1;
    EXPECT_EQ(reader.querySize(server.url(c.target), size), c.found) << c.target;
    EXPECT_EQ(size, c.size) << c.target;
    EXPECT_EQ(reader.readContent(), c.content) << c.target;
  }
}

TEST(FileReader, BrokenAnnouncementsAreRefused) {
  struct Case {
    const char* announced;
    size_t sent;
  } cases[] = {
      {"3", 5},
      // An announcement above the cap is refused before any buffer is made.
      {"100000000000", 0},
      {"-5", 0},
  };
  for (const Case& c : cases) {
    RawHttpServer server(Announcing(c.announced, c.sent));
    FileReader reader;
    int64_t size = -1;
    EXPECT_FALSE(reader.querySize(server.url("/file"), size)) << c.announced;
    EXPECT_EQ(size, 0) << c.announced;
    EXPECT_EQ(reader.readContent(), "") << c.announced;
  }
}

TEST(FileReader, OnlyWebSchemesAreFetched) {
  FileReader reader;
  int64_t size = -1;
  // This path normally exists on the test system, so the failure comes from the scheme and not
  // from a missing file.
  EXPECT_FALSE(reader.querySize("file:///etc/passwd", size));
  EXPECT_EQ(reader.readContent(), "");
  EXPECT_FALSE(reader.querySize("ftp://127.0.0.1:1/x", size));
}

TEST(FileReader, LongChunkedBodiesAreCut) {
  TestHttpServer server;
  FileReader reader;
  int64_t size = -1;
  // No length is announced here, so only counting the bytes as they arrive can notice that the cap
  // is passed, and querySize itself already reports it.
  const std::string target = "/chunked/" + std::to_string(FileReader::kMaxContentBytes + 1000);
  EXPECT_FALSE(reader.querySize(server.url(target), size));
}

}  // namespace
