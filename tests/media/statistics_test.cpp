// The usage-statistics sender's uploads as a local server receives them.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "Base64.h"
#include "SendDataToCorvel.h"
#include "local_http_server.h"
#include "media_test_support.h"
#include "win32.h"

namespace {

// Feeds events to the usage-statistics singleton and inspects the uploads that a local HTTP server
// records. SetValue writes the server's address and a key to the registry before each fixture
// test, the test then adds events, and WaitFor polls until the uploads have arrived. Payload
// undoes the upload's encoding layer by layer, using Gunzip for the compressed part, so the checks
// work on parsed JSON. A last test calls GzipCompress directly, without the server.
void SetValue(const char16_t* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Lumetra", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string v = win32::Utf8ToUtf16(text);
  // REG_SZ data is sized in bytes and includes the terminator: a text of 5 UTF-16 units is stored
  // as (5 + 1) * 2 = 12 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                 static_cast<DWORD>((v.size() + 1) * 2));
  RegCloseKey(key);
}

// Returns the unpacked text, or an empty string when the stream is damaged or cut short, because
// the loop then ends with a code other than Z_STREAM_END.
std::string Gunzip(const std::vector<unsigned char>& in) {
  z_stream z{};
  // 31 is the largest window, 15, plus 16, which makes zlib accept a gzip wrapper and nothing
  // else.
  inflateInit2(&z, 31);
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[4096];
  int r;
  do {
    z.next_out = reinterpret_cast<unsigned char*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    // avail_out is what inflate left unused, so the difference is what this round produced; the
    // last round usually fills the buffer only in part.
    out.append(buf, sizeof buf - z.avail_out);
  } while (r == Z_OK);
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string();
}

// The JSON payload of one received upload.
Json::Value Payload(const RecordedRequest& r, std::string* text = nullptr) {
  const std::string prefix = "p=jnvhh&content=";
  EXPECT_EQ(r.body.compare(0, prefix.size(), prefix), 0) << r.body;
  // The content field is Base64 around a gzip stream around JSON, so the layers come off in that
  // order.
  const std::string json = Gunzip(Base64Decode(r.body.substr(prefix.size())));
  if (text) *text = json;
  Json::Value v;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string err;
  EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &v, &err)) << err;
  return v;
}

// The server is a member and is thus built anew for each test, before SetUp runs. That is why its
// address is written to the registry each time.
class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mediatest::LoadNetLibrary());
    SetValue(u"StatisticsUrl", server.Url("/echo"));
    SetValue(u"StatisticsKey", "0123456789abcdef0123456789abcdef");
  }
  // Polls for at most 500 * 10 ms = 5 s and then returns whatever has arrived, which may be fewer
  // or more than n. Callers must assert the size before they index the result.
  std::vector<RecordedRequest> WaitFor(size_t n) {
    for (int i = 0; i < 500 && server.Requests().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.Requests();
  }
  LocalHttpServer server;
};

TEST_F(StatisticsTest, TenEventsAreTenPostsInTheirOrder) {
  CSendDataToCorvel* s = CSendDataToCorvel::GetInstance();
  for (int i = 0; i < 10; ++i)
    s->AddCategoryEvent(u"ExportManager_p", u"export",
                        {{"taskId", std::to_string(i)}, {"type", "add"}});
  auto got = WaitFor(10);
  ASSERT_EQ(got.size(), 10u);
  // Task id i is expected in upload i, so an upload that overtakes another fails here.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].method, "POST");
    auto ct = got[i].headers.find("Content-Type");
    ASSERT_NE(ct, got[i].headers.end());
    EXPECT_EQ(ct->second, "application/x-www-form-urlencoded");
    std::string text;
    Json::Value p = Payload(got[i], &text);
    EXPECT_EQ(text.back(), '\n');
    ASSERT_TRUE(p["event"].isArray());
    ASSERT_EQ(p["event"].size(), 1u);
    const Json::Value& e = p["event"][0];
    EXPECT_EQ(e["key"].asString(), "ExportManager_p");
    EXPECT_EQ(e["value"].asString(), "export");
    EXPECT_EQ(e["acc"].asInt(), 1);
    EXPECT_EQ(e["seg"]["taskId"].asString(), std::to_string(i));
    EXPECT_EQ(e["seg"]["type"].asString(), "add");
    // JsonCpp's isDouble also holds for integers, so this asks for a number, not for a fraction.
    EXPECT_TRUE(e["time"].isDouble());
    EXPECT_EQ(p["type"].asInt(), 0);
    const Json::Value& h = p["header"];
    EXPECT_EQ(h["os"].asString(), "windows");
    EXPECT_EQ(h["n"].asString(), "Lumetra");
    EXPECT_EQ(h["co"].asString(), "CN");
    // The screen and the machine's name come from the system libraries.
    EXPECT_EQ(h["sc"].asString(), std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                                      std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    // Were both metrics zero, the comparison above would still pass; this line rules that out.
    EXPECT_NE(h["sc"].asString(), "0x0");
    char host[256] = {};
    // One byte less than the zeroed buffer is offered, so a name that gets cut still ends in a
    // terminator.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(h["name"].asString(), host);
    EXPECT_EQ(h["la"].asString(), "zh");
    EXPECT_EQ(h["k"].asString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(h["m2"].asString().size(), 32u);
    EXPECT_TRUE(h["ct"].isDouble());
    EXPECT_FALSE(h.isMember("ext"));
  }
}

TEST_F(StatisticsTest, EventWithoutPairsSendsNullSegAndNoValue) {
  // AddEvent takes no value text, unlike AddCategoryEvent, whose second argument arrives as the
  // event's value.
  CSendDataToCorvel::GetInstance()->AddEvent(u"login_c", {});
  auto got = WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  Json::Value p = Payload(got[0]);
  EXPECT_TRUE(p["event"][0]["seg"].isNull());
  EXPECT_TRUE(p["event"][0].isMember("seg"));
  EXPECT_FALSE(p["event"][0].isMember("value"));
}

TEST_F(StatisticsTest, ExtraObjectBecomesTheHeadersExtAndOtherJsonIsLeftOut) {
  CSendDataToCorvel* s = CSendDataToCorvel::GetInstance();
  // The number arrives as the payload's type and the text as the header's ext. An empty object
  // still counts as an object and is kept, while an array is dropped although it is valid JSON.
  s->AppendItem(u"page_event", 0, u"{}");
  s->AppendItem(u"page_event", 3, u"{\"a\":\"b\"}");
  s->AppendItem(u"page_event", 0, u"[1,2]");
  auto got = WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  Json::Value a = Payload(got[0]), b = Payload(got[1]), c = Payload(got[2]);
  EXPECT_TRUE(a["header"]["ext"].isObject());
  EXPECT_EQ(a["header"]["ext"].size(), 0u);
  EXPECT_EQ(b["header"]["ext"]["a"].asString(), "b");
  EXPECT_EQ(b["type"].asInt(), 3);
  EXPECT_FALSE(c["header"].isMember("ext"));
}

TEST_F(StatisticsTest, ExitEventCarriesWholeSecondsSinceTheStart) {
  CSendDataToCorvel* s = CSendDataToCorvel::GetInstance();
  s->AppendItem(u"app_start_c", 3, nullptr);
  // Added straight after the start event, so less than a second has passed and the value, sent as
  // text, is "0".
  s->AppendItem(u"app_exit_c", 0, nullptr);
  auto got = WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Payload(got[0])["type"].asInt(), 3);
  EXPECT_EQ(Payload(got[1])["event"][0]["value"].asString(), "0");
}

TEST(GzipCompress, RoundTripAndItsFailures) {
  const std::string text(2000, 'x');
  std::vector<unsigned char> out(text.size());
  // The size argument works both ways: it passes in the room in the output buffer and comes back
  // as the number of bytes written.
  size_t cap = out.size();
  ASSERT_EQ(GzipCompress(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         out.data(), &cap),
            0);
  out.resize(cap);
  // 0x1f 0x8b are the two bytes that open a gzip stream.
  EXPECT_EQ(out[0], 0x1f);
  EXPECT_EQ(out[1], 0x8b);
  EXPECT_EQ(Gunzip(out), text);
  size_t none = 10;
  EXPECT_EQ(GzipCompress(nullptr, 0, out.data(), &none), -1);
  // Random-looking input does not fit into as many bytes as it has.
  std::string noise(64, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) ^ (i >> 1));
  // A gzip header and trailer alone take 18 bytes, so 8 bytes of room must fail whatever the input
  // is.
  std::vector<unsigned char> small(8);
  size_t smallCap = small.size();
  EXPECT_NE(GzipCompress(reinterpret_cast<const unsigned char*>(noise.data()), noise.size(),
                         small.data(), &smallCap),
            0);
}

}  // namespace
