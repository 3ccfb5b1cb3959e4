/*
 * Runs CHTTPClient through real transfers against a local test server and checks results, files on
 * disk and the exact log lines. The fixture opens one session per test, collects what the client
 * logs in a message list and removes its temporary folder at the end. Text and REST calls succeed
 * with whatever HTTP status arrives, while the downloads also demand status 200. The last tests
 * cover text formatting and the shortening of addresses for the log, which need no session.
 */
#include "http/http_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "http/address_log.h"
#include "test_http_server.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

// The client's log callback writes into messages through this fixture, and destroying a client
// with an open session still logs. TearDown therefore drops the client first, while the list is
// alive.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tyx_http_XXXXXX";
    dir = ::mkdtemp(tmpl);
    client.reset(new CHTTPClient([this](const std::string& m) { messages.push_back(m); }));
    ASSERT_TRUE(client->InitSession(false, CHTTPClient::ALL_SETTINGS));
  }
  void TearDown() override {
    client.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  TestHttpServer server;
  std::string dir;
  std::vector<std::string> messages;
  std::unique_ptr<CHTTPClient> client;
};

TEST_F(HttpClientTest, FetchTextReportsStatusWithoutFailing) {
  struct Case {
    const char* target;
    int32_t status;
    const char* text;
  } cases[] = {{"/status/200", 200, "status 200"},
               {"/status/404", 404, "status 404"},
               {"/status/500", 500, "status 500"},
               {"/redirect/3", 200, "landed"}};
  for (const Case& c : cases) {
    // The text starts non-empty to show that fetchText appends to the caller's string and does not
    // replace it: the first case ends as "keep:status 200".
    std::string text = "keep:";
    int32_t status = 0;
    EXPECT_TRUE(client->fetchText(server.url(c.target), text, status)) << c.target;
    EXPECT_EQ(status, c.status) << c.target;
    EXPECT_EQ(text, std::string("keep:") + c.text) << c.target;
  }
  // An HTTP error status is a normal result for fetchText, so even 404 and 500 log nothing.
  EXPECT_TRUE(messages.empty());
}

TEST_F(HttpClientTest, SchemeDecidesSecureModeAndPrefix) {
  const std::string hostPath = server.url("/status/200").substr(7);
  std::string text;
  int32_t status = 0;
  EXPECT_TRUE(client->fetchText(hostPath, text, status));
  // Without a scheme in the address, the mode given to InitSession picks the prefix.
  EXPECT_EQ(client->requestUrl(), "http://" + hostPath);
  EXPECT_FALSE(client->secureMode());

  EXPECT_TRUE(client->fetchText("HTTP://" + hostPath, text, status));
  // The scheme is recognised in capitals too and kept as the caller wrote it, with no second
  // prefix added.
  EXPECT_EQ(client->requestUrl(), "HTTP://" + hostPath);

  CHTTPClient secure([](const std::string&) {});
  ASSERT_TRUE(secure.InitSession(true, CHTTPClient::ALL_SETTINGS));
  secure.setTimeout(5);
  // The test server speaks plain HTTP, so the TLS request fails; the address is what counts.
  EXPECT_FALSE(secure.fetchText(hostPath, text, status));
  EXPECT_EQ(secure.requestUrl(), "https://" + hostPath);
  EXPECT_TRUE(secure.secureMode());
  EXPECT_TRUE(secure.fetchText("http://" + hostPath, text, status));
  // An explicit scheme overrides the mode of the session and changes it: this one was opened as
  // secure, yet reports otherwise after an http address.
  EXPECT_FALSE(secure.secureMode());
  EXPECT_TRUE(secure.CleanupSession());
}

TEST_F(HttpClientTest, DownloadToFileNeedsStatus200) {
  const std::string local = dir + "/a.png";
  int32_t status = 0;
  server.setFile("a.png", "PNGDATA");
  ASSERT_TRUE(client->downloadToFile(local, server.url("/files/a.png"), status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(readFile(local), "PNGDATA");
  // The download goes through a ".part" file beside the target, and none may remain after success
  // either.
  EXPECT_FALSE(exists(local + ".part"));

  // A failed download leaves the earlier file as it was and no partial file.
  EXPECT_FALSE(client->downloadToFile(local, server.url("/status/404"), status));
  EXPECT_EQ(status, 404);
  EXPECT_EQ(readFile(local), "PNGDATA");
  EXPECT_FALSE(exists(local + ".part"));

  const std::string missing = dir + "/b.png";
  EXPECT_FALSE(client->downloadToFile(missing, server.url("/status/500"), status));
  EXPECT_FALSE(exists(missing));
}

TEST_F(HttpClientTest, StatusMessageOfDownloadIgnoresLogSetting) {
  CHTTPClient quiet([this](const std::string& m) { messages.push_back(m); });
  ASSERT_TRUE(quiet.InitSession(false, CHTTPClient::NO_FLAGS));
  int32_t status = 0;
  // The query is in the address on purpose: the expected message below ends the address before the
  // question mark, so request parameters do not reach the log.
  EXPECT_FALSE(quiet.downloadToFile(dir + "/x", server.url("/status/404?token=secret"), status));
  ASSERT_EQ(messages.size(), 1u);
  // Error 0 means that the transfer itself worked; the status alone makes this a failure. The line
  // appears although the session was opened with NO_FLAGS.
  EXPECT_EQ(messages[0], "[HTTPClient][Error] Unable to perform request from '" +
                             server.url("/status/404") +
                             "' (Error = 0 | No error) (HTTP_Status = 404)");
  quiet.CleanupSession();
}

TEST_F(HttpClientTest, DownloadPathsAreUtf8) {
  int32_t status = 0;
  server.setFile("f", "data");
  const std::string utf8 = dir + "/\xE7\xBC\x93\xE5\xAD\x98.png";
  EXPECT_TRUE(client->downloadToFile(utf8, server.url("/files/f"), status));
  EXPECT_EQ(readFile(utf8), "data");

  // The byte BB cannot begin a UTF-8 sequence, so this name is refused before a file appears, and
  // the log repeats its bytes unchanged.
  const std::string gbk = dir + "/\xBB\xBA\xB4\xE6.png";
  EXPECT_FALSE(client->downloadToFile(gbk, server.url("/files/f"), status));
  EXPECT_TRUE(contains(messages, "[HTTPClient][Error] Unable to open local file " + gbk));
  EXPECT_FALSE(exists(gbk));
  // Parent folders are not created for the caller.
  EXPECT_FALSE(client->downloadToFile(dir + "/no/such/dir/f", server.url("/files/f"), status));
}

TEST_F(HttpClientTest, RedirectsAreBoundedAndStayOnTheWeb) {
  std::string text;
  int32_t status = 0;
  EXPECT_TRUE(client->fetchText(server.url("/redirect/5"), text, status));
  EXPECT_EQ(text, "landed");
  text.clear();
  // Five redirects are followed and the sixth is one too many; 47 is libcurl's code for that.
  EXPECT_FALSE(client->fetchText(server.url("/redirect/6"), text, status));
  EXPECT_TRUE(contains(messages, "(Error = 47 |"));

  const char* elsewhere[] = {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"};
  for (const char* target : elsewhere) {
    text.clear();
    // Emptied for each target, so that the error found below belongs to this redirect and not to
    // an earlier one.
    messages.clear();
    EXPECT_FALSE(client->fetchText(server.url(std::string("/redirect-to?") + target), text, status))
        << target;
    // A password file would contain "root:", so its absence shows that no local content came back
    // through the redirect.
    EXPECT_EQ(text.find("root:"), std::string::npos);
    EXPECT_TRUE(contains(messages, "(Error = 1 |")) << target;  // unsupported protocol
  }
}

TEST_F(HttpClientTest, TransferTimeOutEndsASlowAnswer) {
  client->setTimeout(1);
  std::string text;
  int32_t status = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client->fetchText(server.url("/slow/5000"), text, status));
  const auto took = std::chrono::steady_clock::now() - start;
  // The limit is 1 second, and the bound of 3 leaves room for a busy machine while still proving
  // that the client did not wait for the whole answer. 28 is libcurl's time-out code.
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_TRUE(contains(messages, "(Error = 28 |"));
}

TEST_F(HttpClientTest, SizeCapStopsEveryKindOfDownload) {
  client->setMaxBodyBytes(1000);
  const std::string local = dir + "/big";
  int32_t status = 0;
  // The first target announces its length and the second does not, so the cap has to hold both for
  // announced sizes and for bytes counted on arrival.
  for (const char* target : {"/bytes/5000", "/chunked/5000"}) {
    std::string text;
    std::vector<char> bytes;
    HttpResponse response;
    EXPECT_FALSE(client->downloadToFile(local, server.url(target), status)) << target;
    EXPECT_FALSE(exists(local)) << target;
    EXPECT_FALSE(client->fetchText(server.url(target), text, status)) << target;
    EXPECT_FALSE(client->downloadToBuffer(bytes, server.url(target), status)) << target;
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(client->restGet(server.url(target), {}, response)) << target;
    // A REST call that breaks off reports -1 in place of an HTTP status and drops the part of the
    // body already received.
    EXPECT_EQ(response.code, -1);
    EXPECT_TRUE(response.body.empty());
  }
  std::vector<char> bytes;
  // The cap is inclusive: exactly 1000 bytes still pass. This also shows that the client stays
  // usable after the refused transfers.
  EXPECT_TRUE(client->downloadToBuffer(bytes, server.url("/bytes/1000"), status));
  EXPECT_EQ(bytes.size(), 1000u);
}

TEST_F(HttpClientTest, DownloadToBufferNeedsStatus200) {
  // Starts with a byte in it to show that, unlike fetchText, this call replaces the old content.
  // On a 404 the buffer ends empty, so neither the earlier bytes nor the error page remain.
  std::vector<char> bytes{'a'};
  int32_t status = 0;
  EXPECT_TRUE(client->downloadToBuffer(bytes, server.url("/bytes/3"), status));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "xxx");
  EXPECT_FALSE(client->downloadToBuffer(bytes, server.url("/status/404"), status));
  EXPECT_EQ(status, 404);
  EXPECT_TRUE(bytes.empty());
}

TEST_F(HttpClientTest, HeadGivesTheSizeAndParsesHeaders) {
  HttpResponse response;
  // HEAD brings only the headers, so the large length costs no transfer.
  ASSERT_TRUE(client->restHead(server.url("/bytes/123456789"), {}, response));
  EXPECT_EQ(response.code, 200);
  EXPECT_EQ(response.headers["Content-Length"], "123456789");
  // The status line has no colon to split at and is stored whole as a key with the value
  // "present".
  EXPECT_EQ(response.headers["HTTP/1.1 200 OK"], "present");
  EXPECT_EQ(response.headers["Connection"], "close");
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(server.requests().back().method, "HEAD");
}

TEST_F(HttpClientTest, RestHeadersApplyToOneRequest) {
  HttpResponse first;
  ASSERT_TRUE(client->restGet(server.url("/echo"), {{"X-Test", "one"}}, first));
  EXPECT_NE(first.body.find("x-test: one"), std::string::npos);
  // Uses the same client without headers, so a header list left over from the first request would
  // show up in this echo.
  HttpResponse second;
  ASSERT_TRUE(client->restGet(server.url("/echo"), {}, second));
  EXPECT_EQ(second.body.find("x-test"), std::string::npos);
  EXPECT_EQ(second.body.compare(0, 4, "GET\n"), 0);
}

TEST_F(HttpClientTest, RestMethodsSendTheirBodies) {
  HttpResponse post;
  ASSERT_TRUE(client->restPost(server.url("/echo"), {}, std::string("post-body"), post));
  EXPECT_EQ(post.body.compare(0, 5, "POST\n"), 0);
  // The echo gives the method, the headers, an empty line and then the body, so the two line
  // breaks tie the match to the start of the body.
  EXPECT_NE(post.body.find("\n\npost-body"), std::string::npos);

  // The zero byte in the middle shows that the length argument counts and the body is not cut as a
  // C string. The comparison builds its string with the length 3 for the same reason.
  const char raw[] = {'a', '\0', 'b'};
  HttpResponse rawPost;
  ASSERT_TRUE(client->restPost(server.url("/echo"), {}, raw, 3, rawPost));
  EXPECT_EQ(server.requests().back().body, std::string(raw, 3));

  HttpResponse put;
  ASSERT_TRUE(client->restPut(server.url("/echo"), {}, std::vector<char>{'p', 'u', 't'}, put));
  EXPECT_EQ(put.body.compare(0, 4, "PUT\n"), 0);
  EXPECT_EQ(server.requests().back().body, "put");

  HttpResponse del;
  // REST calls return true once an answer arrives; the 404 is passed on in the code.
  ASSERT_TRUE(client->restDelete(server.url("/status/404"), {}, del));
  EXPECT_EQ(del.code, 404);
  EXPECT_EQ(server.requests().back().method, "DELETE");
}

TEST_F(HttpClientTest, UploadFormSendsItsParts) {
  const std::string file = dir + "/dump.bin";
  std::ofstream(file, std::ios::binary) << "DUMP";
  FormData form;
  EXPECT_EQ(form.addContent("info", "hello"), 0);
  EXPECT_EQ(form.addFile("dump", file), 0);
  int32_t status = 0;
  ASSERT_TRUE(client->uploadForm(server.url("/echo"), form, status));
  EXPECT_EQ(status, 200);
  const TestHttpRequest sent = server.requests().back();
  EXPECT_EQ(sent.method, "POST");
  // libcurl can add an "Expect: 100-continue" header to a post and wait for the server's go-ahead,
  // so the test makes sure that none is sent.
  EXPECT_EQ(sent.headers.count("expect"), 0u);
  EXPECT_NE(sent.body.find("name=\"info\""), std::string::npos);
  EXPECT_NE(sent.body.find("hello"), std::string::npos);
  EXPECT_NE(sent.body.find("DUMP"), std::string::npos);
  form.clear();
  // The null head marks the form as empty again after clear.
  EXPECT_EQ(form.first, nullptr);

  // A form without parts is still sent, as a POST with an empty body.
  FormData empty;
  EXPECT_TRUE(client->uploadForm(server.url("/echo"), empty, status));
  EXPECT_EQ(server.requests().back().body, "");
}

TEST_F(HttpClientTest, SessionRules) {
  EXPECT_FALSE(client->InitSession(false, CHTTPClient::ALL_SETTINGS));
  EXPECT_EQ(messages.back(),
            "[HTTPClient][Error] Curl session is already initialized ! Use CleanupSession() to "
            "clean the present one.");
  std::string text;
  int32_t status = 0;
  // The refused second InitSession leaves the open session working.
  EXPECT_TRUE(client->fetchText(server.url("/status/200"), text, status));
  EXPECT_TRUE(client->CleanupSession());
  // A second cleanup fails and logs the same message as a request without a session.
  EXPECT_FALSE(client->CleanupSession());
  const std::string notInit =
      "[HTTPClient][Error] Curl session is not initialized ! Use InitSession() before.";
  EXPECT_EQ(messages.back(), notInit);
  messages.clear();
  HttpResponse response;
  std::vector<char> bytes;
  EXPECT_FALSE(client->fetchText(server.url("/status/200"), text, status));
  EXPECT_FALSE(client->downloadToFile(dir + "/f", server.url("/status/200"), status));
  EXPECT_FALSE(client->downloadToBuffer(bytes, server.url("/status/200"), status));
  EXPECT_FALSE(client->restGet(server.url("/status/200"), {}, response));
  // Each of the four calls logs exactly one line and stops there.
  EXPECT_EQ(messages, std::vector<std::string>(4, notInit));
  messages.clear();
  // The session is still closed here, yet the message is about the address, so the empty address
  // is checked before the session.
  EXPECT_FALSE(client->fetchText("", text, status));
  EXPECT_EQ(messages, std::vector<std::string>{"[HTTPClient][Error] Empty hostname."});
}

TEST_F(HttpClientTest, DestroyingAnOpenClientWarns) {
  // Ends the client without CleanupSession. The later reset in TearDown then finds an empty
  // pointer and does nothing.
  client.reset();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "[HTTPClient][Warning] Object was freed before calling CHTTPClient::CleanupSession(). "
            "The API session was cleaned though.");
}

// The progress callback is a plain function pointer that cannot capture, so it leaves its findings
// in globals.
int g_progressCalls = 0;
void* g_progressOwner = nullptr;
int countProgress(void* data, double, double, double, double) {
  ++g_progressCalls;
  // The data argument is the client's ProgressState and not the caller's pointer, which has to be
  // taken from its owner field.
  g_progressOwner = static_cast<CHTTPClient::ProgressState*>(data)->owner;
  // In libcurl, any value but 0 from a progress callback aborts the transfer.
  return 0;
}

TEST_F(HttpClientTest, ProgressCallbackReceivesItsOwner) {
  int owner = 0;
  client->setProgressCallback(&owner, &countProgress);
  std::string text;
  int32_t status = 0;
  ASSERT_TRUE(client->fetchText(server.url("/bytes/2000"), text, status));
  EXPECT_GT(g_progressCalls, 0);
  EXPECT_EQ(g_progressOwner, &owner);
}

TEST(HttpClientText, FormatTextHasNoLengthLimit) {
  // 5000 letters, the dash and the digit make 5002 characters, so a fixed buffer of smaller size
  // would show as a shorter result.
  EXPECT_EQ(CHTTPClient::formatText("%s-%d", std::string(5000, 'a').c_str(), 7).size(), 5002u);
  EXPECT_EQ(CHTTPClient::formatText("%s", ""), "");
}

// Credentials are cut only from the host part: "user:pw@host:8080" becomes "host:8080", while an @
// in the path stays. Text without a scheme is returned as it is, so a question mark in a local
// file name survives.
TEST(AddressForLog, DropsQueryFragmentAndCredentials) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://cdn.example/a/b.png?sig=abc&t=1", "https://cdn.example/a/b.png"},
      {"http://user:pw@host:8080/p#frag", "http://host:8080/p"},
      {"http://host/path@x?q", "http://host/path@x"},
      {"https://host", "https://host"},
      {"/local/file?.json", "/local/file?.json"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(addressForLog(c.in), c.out) << c.in;
}

}  // namespace
