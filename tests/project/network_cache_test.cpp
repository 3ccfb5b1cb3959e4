/*
 * Checks how a media address is turned into a local cache path. networkStreamToCached leaves
 * non-network sources alone, returns the cache file if it is present, downloads missing pictures
 * only, and otherwise hands back the address it was given. The file name comes from cacheFileName,
 * and the tests use that same function to place or look for files. The HTTP client in the project
 * is created when a download is first needed, so its absence proves that no fetch was attempted.
 */
#include "tyxProjectjson/network_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "test_http_server.h"
#include "project_test_util.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/base64.h"
#include "utils/md5.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool has(const std::string& log, const std::string& part) {
  return log.find(part) != std::string::npos;
}

const char* const kTag = "[TyxProjectJson] networkStreamToCached: ";

// A name is the Base64 form of the source's MD5 in hex, a dot and the extension. It must hold no
// '/', or it would point into a subfolder, yet base64Decode must still restore the plain text.
TEST(CacheFileName, IsOneBoundedPathComponent) {
  bool sawSlash = false;
  for (int i = 0; i < 400; ++i) {
    // The 32 hex digits and the dot fill 33 bytes, so the extension starts a new Base64 group.
    // With at least one added '?', its third byte is '?' (0x3F), whose low six bits are 63, the
    // '/' of the standard alphabet.
    const std::string source = "http://h/x" + std::to_string(i) + ".p?" + std::string(i % 7, '?') +
                               "~" + std::to_string(i * 7919);
    const std::string ext = source.substr(source.rfind('.') + 1).substr(0, 16);
    const std::string plain = md5Hex(source) + "." + ext;
    sawSlash = sawSlash || base64Encode(plain).find('/') != std::string::npos;
    const std::string name = cacheFileName(source);
    EXPECT_EQ(name.find('/'), std::string::npos) << source;
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_EQ(base64Decode(name), plain) << source;
  }
  // Without this check the loop could pass on sources whose standard encoding never contains a
  // '/'.
  EXPECT_TRUE(sawSlash) << "no source exercised the '/' of the alphabet";

  // With the extension cut to 16 characters, 49 bytes encode to 68 characters, however long the
  // query is.
  const std::string longQuery = "https://cdn/p.png?" + std::string(5000, 'q');
  EXPECT_LT(cacheFileName(longQuery).size(), 100u);
  EXPECT_EQ(base64Decode(cacheFileName("http://host/noext")),
            md5Hex("http://host/noext") + "." + "");
  // The doubled suffix is kept whole instead of just "mp4", because isAlphaClip looks for it in
  // the decoded name of a cached file.
  EXPECT_EQ(base64Decode(cacheFileName("http://host/a.webm.mp4")),
            md5Hex("http://host/a.webm.mp4") + ".webm.mp4");
}

// A backslash takes precedence over a slash: "C:\a\b/c.mp4" is cut after the last backslash and
// keeps "b/c.mp4". A path ending in a separator gives an empty name.
TEST(CacheFileName, FileNameOf) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\a\\b.mp4", "b.mp4"},
               {"C:\\a\\b/c.mp4", "b/c.mp4"},
               {"/a/b.mp4", "b.mp4"},
               {"b.mp4", "b.mp4"},
               {"", ""},
               {"/a/", ""}};
  for (const Case& c : cases) EXPECT_EQ(fileNameOf(c.in), c.out) << c.in;
}

// Any one of the three fields is enough to mark the clip. The suffix match needs the leading dot
// and is case-sensitive.
TEST(AlphaClip, Recognition) {
  struct Case {
    const char* path;
    const char* originName;
    const char* originUrl;
    bool alpha;
  } cases[] = {
      {"/m/a.webm.mp4", "", "", true},
      {"/m/a.mp4", "x.webm.mp4", "", true},
      {"/m/a.mp4", "", "http://h/x.webm.mp4", true},
      {"webm.mp4", "", "", false},
      {"/m/a.WEBM.mp4", "", "", false},
      {"/m/a.mp4", "", "", false},
  };
  for (const Case& c : cases) {
    TyxClipItem item;
    item.path = c.path;
    item.originName = c.originName;
    item.originUrl = c.originUrl;
    EXPECT_EQ(TyxProjectJson::isAlphaClip(item), c.alpha) << c.path;
  }
  // The Base64 name hides the suffix, so recognition here depends on decoding the last path
  // component.
  TyxClipItem cached;
  cached.path = "/cache/" + cacheFileName("http://h/x.webm.mp4");
  EXPECT_TRUE(TyxProjectJson::isAlphaClip(cached));
}

// SetUp only names the media folder and does not create it. Tests that place a cache file must
// therefore make the folder first, while the others start with neither folder nor file.
class NetworkCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { project.cacheDir = cache.path() + "/media"; }
  std::string cached(const std::string& source) {
    return project.cacheDir + "/" + cacheFileName(source);
  }

  TempDir cache;
  TestHttpServer server;
  TyxProjectJson project{"", ""};
};

TEST_F(NetworkCacheTest, NonNetworkSourcesStayAsTheyAre) {
  for (const char* source : {"/local/a.mp4", "C:\\media\\a.png", "HTTP://host/a.png",
                             "https://file/?L20vYS5tcDQ=", "", "ftp://host/a.png"}) {
    LogCapture log;
    EXPECT_EQ(networkStreamToCached(project, source), source);
    EXPECT_EQ(log.text(), "") << source;
  }
  EXPECT_FALSE(project.httpClient);
}

TEST_F(NetworkCacheTest, PresentCacheFileIsUsed) {
  const std::string source = "http://host/v.mp4";
  ASSERT_EQ(::mkdir(project.cacheDir.c_str(), 0755), 0);
  cache.write("media/" + cacheFileName(source), "video");
  LogCapture log;
  EXPECT_EQ(networkStreamToCached(project, source), cached(source));
  EXPECT_TRUE(has(log.text(), std::string(kTag) + "Project source is network stream: " + source +
                                  " cacheFile: " + cached(source)));
  EXPECT_FALSE(project.httpClient);
}

// The address comes back with its query intact, but the query's value must not appear as written
// in the log.
TEST_F(NetworkCacheTest, MissingNonPictureIsNotDownloaded) {
  const std::string source = server.url("/files/v.mp4?token=secret");
  LogCapture log;
  EXPECT_EQ(networkStreamToCached(project, source), source);
  const std::string text = log.text();
  EXPECT_TRUE(has(text, std::string(kTag) + "Cache source not exists:" + cached(source)));
  EXPECT_FALSE(has(text, "secret"));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(project.httpClient);
}

// Picture recognition ignores the case of the extension and any query after it, so both "a.PNG"
// and "b.png?x=1" are fetched.
TEST_F(NetworkCacheTest, MissingPicturesAreDownloaded) {
  server.setFile("a.PNG", "PNG1");
  server.setFile("b.png", "PNG2");
  for (const char* target : {"/files/a.PNG", "/files/b.png?x=1"}) {
    const std::string source = server.url(target);
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(networkStreamToCached(project, source), cached(source)) << target;
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(log.text(), "Try download to cacheFile: " + cached(source)));
    EXPECT_TRUE(has(log.text(), "Download cacheFile: " + cached(source) + " finish:200"));
    EXPECT_TRUE(exists(cached(source)));
  }
  EXPECT_EQ(readWhole(cached(server.url("/files/b.png?x=1"))), "PNG2");
  EXPECT_TRUE(project.httpClient);
  // The second lookup finds the file and asks nobody.
  const size_t requests = server.requests().size();
  EXPECT_EQ(networkStreamToCached(project, server.url("/files/a.PNG")),
            cached(server.url("/files/a.PNG")));
  EXPECT_EQ(server.requests().size(), requests);
  // clear() releases the client as well, so a later download has to create a new one.
  project.clear();
  EXPECT_FALSE(project.httpClient);
}

// A 404 must leave no file behind, since a file that exists under the cache name is taken as the
// media itself on the next lookup.
TEST_F(NetworkCacheTest, FailedDownloadKeepsTheAddress) {
  LogCapture log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(networkStreamToCached(project, server.url("/files/gone.png")),
            server.url("/files/gone.png"));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string text = log.text();
  const std::string file = cached(server.url("/files/gone.png"));
  EXPECT_TRUE(has(text, "Download cacheFile: " + file + " failed:404")) << text;
  EXPECT_TRUE(has(text, "Cache source not exists:" + file));
  EXPECT_TRUE(has(out, "[HTTPClient][Error] Unable to perform request from"));
  EXPECT_FALSE(exists(file));
}

// Alpha sources have two possible cache files. The plain name wins when both exist, then the one
// with the extra ".webm.mp4", and when neither exists the log names the doubled form.
TEST_F(NetworkCacheTest, AlphaSourcesGetTheDoubledSuffix) {
  const std::string source = "http://host/clip.webm.mp4";
  LogCapture log;
  EXPECT_EQ(networkStreamToCached(project, source), source);
  EXPECT_TRUE(has(log.text(), "cacheFile: " + cached(source) + ".webm.mp4"));
  ASSERT_EQ(::mkdir(project.cacheDir.c_str(), 0755), 0);
  cache.write("media/" + cacheFileName(source) + ".webm.mp4", "v");
  EXPECT_EQ(networkStreamToCached(project, source), cached(source) + ".webm.mp4");
  cache.write("media/" + cacheFileName(source), "v");
  EXPECT_EQ(networkStreamToCached(project, source), cached(source));
}

// A regular file stands where the parent folder should be, so creating the media folder fails. The
// address is returned before a client is made.
TEST_F(NetworkCacheTest, UncreatableCacheFolderCreatesNoClient) {
  const std::string blocker = cache.write("blocker", "file");
  project.cacheDir = blocker + "/media";
  server.setFile("a.png", "x");
  LogCapture log;
  EXPECT_EQ(networkStreamToCached(project, server.url("/files/a.png")), server.url("/files/a.png"));
  EXPECT_TRUE(has(log.text(), std::string(kTag) + "Download cache dir not exist!"));
  EXPECT_FALSE(project.httpClient);
}

}  // namespace

// Every fetch of one load shares one time budget; each fetch is logged.
TEST_F(NetworkCacheTest, FetchesShareTheLoadsTimeBudget) {
  ::setenv("TYX_LOAD_NETWORK_BUDGET", "2", 1);
  // start() must take in the variable here, because it is unset right afterwards.
  project.networkBudget.start();
  ::unsetenv("TYX_LOAD_NETWORK_BUDGET");
  LogCapture log;
  testing::internal::CaptureStdout();
  // The ".png" sits in the query so that the address counts as a picture and is fetched at all.
  const std::string slow = server.url("/slow/4000?a.png");
  EXPECT_EQ(networkStreamToCached(project, slow), slow);
  const size_t requests = server.requests().size();
  const std::string next = server.url("/files/next.png");
  EXPECT_EQ(networkStreamToCached(project, next), next);
  testing::internal::GetCapturedStdout();
  const std::string text = log.text();
  EXPECT_TRUE(has(text, "fetching http://127.0.0.1:" + std::to_string(server.port()) + "/slow/4000"))
      << text;
  EXPECT_TRUE(has(text, "network time budget of the load spent, not fetched: http://127.0.0.1:"))
      << text;
  // An unchanged count shows that the second fetch was refused before reaching the server, not
  // sent and then timed out.
  EXPECT_EQ(server.requests().size(), requests);
}
