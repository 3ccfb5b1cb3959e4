// The pending report of a crash is announced to a service on 127.0.0.1 and
// the dump uploaded under the granted id, only when the answer's digest holds.
#include "exception/crash_report.h"

#include <gtest/gtest.h>

#include <fstream>

#include "crash_test_util.h"
#include "test_http_server.h"
#include "utils/md5.h"

namespace {

const std::string kSecret = "k3y-Secret";
// Has to match the sender's boundary exactly, because the tests compare whole upload bodies.
const std::string kBoundary = "---------------------------7d9114302a0cb6";

// The query's values in order of appearance.
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& target) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t q = target.find('?');
  if (q == std::string::npos) return out;
  std::string query = target.substr(q + 1);
  size_t pos = 0;
  // The bound includes query.size(), so an '&' at the very end still yields a last, empty pair.
  // For "a=1&b=" the result is (a, 1) and (b, empty). Values stay percent-encoded.
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    out.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

// Builds one text field of a multipart body: delimiter, header, blank line, value, line end. The
// closing delimiter with its trailing "--" is not part of it, so each test appends that after its
// last field.
std::string textPart(const std::string& name, const std::string& value) {
  return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
         value + "\r\n";
}

// Gives each test a folder with either a real crash of the child or a report written by hand. A
// service on this machine plays the receiver, and its recorded requests are what the tests check.
class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override { folder = makeTempFolder("report"); }
  void TearDown() override { removeTree(folder); }

  // A crash report left by a real crash of the child; returns the dump path.
  std::string crashOnce() {
    runCrashChild("segv", folder);
    auto dumps = filesEndingWith(folder, ".dmp");
    // An empty path tells the caller that the crash did not leave exactly one dump.
    return dumps.size() == 1 ? folder + "/" + dumps[0] : std::string();
  }

  // A pending report written by hand.
  void writeReport(const std::string& dump, const std::string& moduleName) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the sender looks for it.
    std::ofstream(dump + ".report")
        << "dump=" << dump << "\nversion=9.9.9.9009\nmore_crash_name=" << moduleName
        << "\nmore_crash_version=empty_na\nmore_crash_offset=0x00001234"
           "\nmid=0123456789abcdefg\nsystem_version=\n";
  }

  // Plays both ends of the service. The announcement is answered with an id and the MD5 of that id
  // plus the shared secret, which the sender checks before it uploads; other targets, such as the
  // upload, get "stored".
  static TestHttpAnswer grant(const TestHttpRequest& req) {
    if (req.target.rfind("/interface/crashinfo/?", 0) == 0)
      return {200, "{\"dumpid\":\"D42\",\"sverify\":\"" + md5Hex("D42" + kSecret) + "\"}"};
    return {200, "stored"};
  }

  // Sends the pending reports to a service that grants every crash, output
  // silenced; the requests it received.
  std::vector<TestHttpRequest> sendToGrantingService() {
    // The server lives only in this function, so the recorded requests are handed back by value.
    TestHttpServer server(grant);
    testing::internal::CaptureStdout();
    sendPendingCrashReports(folder, {server.url(), kSecret});
    testing::internal::GetCapturedStdout();
    return server.requests();
  }

  std::string folder;
};

TEST_F(CrashReport, AnnouncesTheCrashAndUploadsTheDump) {
  const std::string dump = crashOnce();
  ASSERT_FALSE(dump.empty());
  TestHttpServer server(grant);
  testing::internal::CaptureStdout();
  EXPECT_EQ(sendPendingCrashReports(folder, {server.url(), kSecret}), 1);
  const std::string printed = testing::internal::GetCapturedStdout();

  auto requests = server.requests();
  // Stops the test here if a request is missing, as both entries are indexed below.
  ASSERT_EQ(requests.size(), 2u);
  const TestHttpRequest& get = requests[0];
  EXPECT_EQ(get.method, "GET");
  auto query = queryOf(get.target);
  std::vector<std::string> keys;
  for (auto& kv : query) keys.push_back(kv.first);
  // The order of the keys is checked on the vector, because the map built next sorts them.
  EXPECT_EQ(keys, (std::vector<std::string>{"process_type", "version", "more_crash_name",
                                            "more_crash_version", "more_crash_offset", "mid",
                                            "stack_md5", "system_version", "src", "cverify"}));
  std::map<std::string, std::string> v(query.begin(), query.end());
  EXPECT_EQ(v["process_type"], "tyx");
  EXPECT_EQ(v["version"], "9.9.9.9009");
  EXPECT_EQ(v["more_crash_name"], "crash_child");
  EXPECT_EQ(v["mid"], "0123456789abcdefg");
  EXPECT_EQ(v["system_version"], "");
  EXPECT_EQ(v["src"], "31");
  // The digest covers the module version directly followed by the offset, with no separator
  // between them.
  EXPECT_EQ(v["stack_md5"], md5Hex(v["more_crash_version"] + v["more_crash_offset"]));
  // The values are joined in query order with the secret at the end. Only src, which is sent as
  // well, stays out of the digest; moving or adding a value changes the result.
  EXPECT_EQ(v["cverify"], md5Hex("tyx" + v["version"] + v["more_crash_name"] +
                                 v["more_crash_version"] + v["more_crash_offset"] + v["mid"] +
                                 v["stack_md5"] + v["system_version"] + kSecret));

  TestHttpRequest& post = requests[1];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.target, "/interface/dumpinfo/");
  EXPECT_EQ(post.headers["content-type"], "multipart/form-data; boundary=" + kBoundary);
  // Read after the upload, so the dump itself must still be in the folder; only its report is
  // removed.
  const std::string dumpBytes = readFile(dump);
  const std::string fileName = dump.substr(dump.rfind('/') + 1);
  // The parts come in a fixed order: src, id, file, cverify. The last is a digest over the dump's
  // bytes together with the granted id and the secret, so it ties the upload to this grant.
  const std::string expected =
      textPart("src", "31") + textPart("id", "D42") + "--" + kBoundary +
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
      "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + dumpBytes + "\r\n" +
      textPart("cverify", md5FileHex(dump, "D42" + kSecret)) + "--" + kBoundary + "--\r\n";
  EXPECT_EQ(post.body.size(), expected.size());
  // Comparing inside EXPECT_TRUE keeps the binary body out of the failure message; the size check
  // above gives the first hint instead.
  EXPECT_TRUE(post.body == expected);

  // Sent once: the pending report is gone; no digest or address was printed.
  EXPECT_TRUE(filesEndingWith(folder, ".report").empty());
  EXPECT_NE(printed.find("rqa http StatusCode=200\n"), std::string::npos);
  EXPECT_NE(printed.find("rqa post dmp file response code=200 content=stored\n"),
            std::string::npos);
  EXPECT_EQ(printed.find(v["cverify"]), std::string::npos);
  EXPECT_EQ(printed.find(md5Hex("D42" + kSecret)), std::string::npos);
  EXPECT_EQ(printed.find("crashinfo/?"), std::string::npos);
}

// Covers two runs of the program: the first crashes and leaves a report, the second starts
// normally and sends it in the background. The service address and the secret reach the second run
// through its environment.
TEST_F(CrashReport, NextStartSendsWhatTheLastCrashLeft) {
  const std::string dump = crashOnce();
  ASSERT_FALSE(dump.empty());
  // Declared before the server, whose handler holds a reference to it, so that it is destroyed
  // after the server.
  const std::string sentMark = folder + "/sent";
  TestHttpServer server([&](const TestHttpRequest& req) {
    TestHttpAnswer a = grant(req);
    // The child in "start" mode looks for this file every 50 ms, up to 100 times, and exits once
    // it appears. The file therefore ends the wait early when the upload arrives.
    if (req.method == "POST") std::ofstream(sentMark) << "1";
    return a;
  });
  ChildRun run = runCrashChild(
      "start", folder,
      {"TYX_CRASH_REPORT_URL=" + server.url(), "TYX_CRASH_REPORT_SECRET=" + kSecret});
  // The child also exits normally when its wait of about five seconds runs out, so the request
  // count below is what proves the upload.
  ASSERT_TRUE(WIFEXITED(run.status));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/interface/dumpinfo/");
  EXPECT_TRUE(filesEndingWith(folder, ".report").empty());
  unlink(sentMark.c_str());
}

// Each row is an answer that must not lead to an upload: a wrong digest, a wrong status or a body
// that lacks a usable field.
TEST_F(CrashReport, AnswersThatFailTheCheckUploadNothing) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  } cases[] = {
      {"digest in capitals", 200, ""},
      {"other digest", 200, "{\"dumpid\":\"D42\",\"sverify\":\"0123\"}"},
      {"status 204", 204, ""},
      {"empty body", 200, ""},
      {"not JSON", 200, "dumpid=D42"},
      {"dumpid not a string", 200, "{\"dumpid\":42,\"sverify\":\"x\"}"},
      {"no sverify", 200, "{\"dumpid\":\"D42\"}"},
      {"server error", 500, "{}"},
  };
  std::string upper = md5Hex("D42" + kSecret);
  // toupper needs a value in the range of unsigned char, hence the inner cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Filled in here because the digest has to be computed. It is the right one except for its
  // letter case, so the sender's comparison must be case-sensitive.
  cases[0].body = "{\"dumpid\":\"D42\",\"sverify\":\"" + upper + "\"}";
  const std::string dump = folder + "/tyx_crash_2024-4-3__8-5-9.dmp";
  std::ofstream(dump) << "MDMP";
  for (const auto& c : cases) {
    // Written anew in every round, so each answer meets a pending report whatever the previous
    // round did with it.
    writeReport(dump, "crash_child");
    TestHttpServer server([&](const TestHttpRequest&) { return TestHttpAnswer{c.status, c.body}; });
    testing::internal::CaptureStdout();
    sendPendingCrashReports(folder, {server.url(), kSecret});
    testing::internal::GetCapturedStdout();
    // The one request is the announcement; a second would be the upload.
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
  }
}

// The result is the number of reports sent, here 0. The report has to stay so that a later start
// with an address can still send it.
TEST_F(CrashReport, WithoutServiceAddressNothingIsSentAndTheReportStays) {
  ASSERT_FALSE(crashOnce().empty());
  EXPECT_EQ(sendPendingCrashReports(folder, {"", kSecret}), 0);
  EXPECT_EQ(filesEndingWith(folder, ".report").size(), 1u);
}

// An unescaped '&' in the name would end the value early and start a new key, so the blank becomes
// %20 and the '&' becomes %26.
TEST_F(CrashReport, QueryValuesArePercentEncoded) {
  const std::string dump = folder + "/tyx_crash_2024-4-3__8-5-9.dmp";
  std::ofstream(dump) << "MDMP";
  writeReport(dump, "my lib&x.so");
  const auto requests = sendToGrantingService();
  ASSERT_GE(requests.size(), 1u);
  EXPECT_NE(requests[0].target.find("&more_crash_name=my%20lib%26x.so&"), std::string::npos)
      << requests[0].target;
}

// The upload carries only the last path component as the file name, and the dump's bytes follow
// the part's blank line unchanged.
TEST_F(CrashReport, UploadsTheDumpTheReportIsNamedAfter) {
  const std::string dump = folder + "/tyx_crash_2024-4-3__8-5-9.dmp";
  std::ofstream(dump, std::ios::binary) << "MDMP-bytes";
  writeReport(dump, "crash_child");
  const auto requests = sendToGrantingService();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].body.find("filename=\"tyx_crash_2024-4-3__8-5-9.dmp\"\r\n"),
            std::string::npos);
  EXPECT_NE(requests[1].body.find("\r\n\r\nMDMP-bytes\r\n"), std::string::npos);
  EXPECT_EQ(requests[1].body.find("private-content"), std::string::npos);
}

// A dump of 1,100,000 bytes is over the limit for the body, so the file part is missing. The
// cverify value is still computed over the whole file, and the other parts keep their order.
TEST_F(CrashReport, DumpLargerThanTheBodyIsLeftOutButStillDigested) {
  const std::string dump = folder + "/tyx_crash_2024-4-3__8-5-9.dmp";
  std::ofstream(dump, std::ios::binary) << std::string(1100000, 'z');
  writeReport(dump, "crash_child");
  const auto requests = sendToGrantingService();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, textPart("src", "31") + textPart("id", "D42") +
                                  textPart("cverify", md5FileHex(dump, "D42" + kSecret)) + "--" +
                                  kBoundary + "--\r\n");
}

// The report alone is enough to announce the crash and obtain an id. With no file to read, the
// file part is left out and cverify is sent with an empty value.
TEST_F(CrashReport, MissingDumpSendsTheOtherPartsWithAnEmptyDigest) {
  writeReport(folder + "/tyx_crash_2024-4-3__8-5-9.dmp", "crash_child");
  const auto requests = sendToGrantingService();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, textPart("src", "31") + textPart("id", "D42") +
                                  textPart("cverify", "") + "--" + kBoundary + "--\r\n");
}

}  // namespace
