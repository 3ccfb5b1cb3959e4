// The host's parts that run without a browser: its parameters, request
// records and replies into another process, view contexts and messages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Application.h"
#include "ChromeContext.h"
#include "MarshalData.h"
#include "ViewHostMessages.h"
#include "quillet_process.h"

namespace {

// Both overrides return fixed values and open nothing, so a test can build the application object
// just for its parameter parsing and id counter.
class TestApplication : public CApplication {
 public:
  bool StartIPC() override { return true; }
  int Shutdown() override { return 0; }
};

struct ParameterRow {
  const char16_t* line;
  // The complete result: whole maps are compared, so a surplus switch fails the row just as a lost
  // one does.
  std::map<std::u16string, std::u16string> expected;
};

class HostParameters : public ::testing::TestWithParam<ParameterRow> {};

TEST_P(HostParameters, ParseAsTheHostReadsThem) {
  TestApplication p;
  p.ParseCommandLine(GetParam().line, 5);
  std::map<std::u16string, std::u16string> got;
  for (const auto& kv : p.Parameters()) got[kv.first.Str()] = kv.second.Str();
  EXPECT_EQ(got, GetParam().expected);
}

// The rows fix how a switch is split and which one counts. A colon wins over an equals sign, so
// --url=a:b has the key "url=a"; a blank inside a quoted argument wins over it too, so "--x=a b"
// gives "x=a" and "b". Of -a:1 -a:2 the first stays, --flag is kept with an empty value, and words
// without a dash are dropped. In the last row a quote at the end of a value is lost, while one in
// the middle of a"b survives.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, HostParameters,
    ::testing::Values(
        ParameterRow{u"-ptype:12 -cp:7 -biw:320 --vx-kv=109",
                     {{u"ptype", u"12"}, {u"cp", u"7"}, {u"biw", u"320"}, {u"vx-kv", u"109"}}},
        ParameterRow{u"--ptype=12 --lang=zh-CN", {{u"ptype", u"12"}, {u"lang", u"zh-CN"}}},
        ParameterRow{u"--url=a:b", {{u"url=a", u"b"}}},
        ParameterRow{u"x \"--x=a b\"", {{u"x=a", u"b"}}},
        ParameterRow{u"-a:1 -a:2 --flag plain", {{u"a", u"1"}, {u"flag", u""}}},
        ParameterRow{u"     ", {}},
        ParameterRow{u"x \"-q:v\\\"\" \"-r:a\\\"b\"", {{u"q", u"v"}, {u"r", u"a\"b"}}}));

TEST(HostParameters, IntegerValuesReadAsDecimal) {
  TestApplication p;
  p.ParseCommandLine(u"-biw:320x -cp: -n:-7 --vx-kv=109", 5);
  // Reading stops at the first character that is no digit, so 320x gives 320.
  EXPECT_EQ(p.GetParameterInt(u"biw"), 320);
  // An empty value and an absent key both read as 0; GetParameterInt alone cannot tell them apart.
  EXPECT_EQ(p.GetParameterInt(u"cp"), 0);
  EXPECT_EQ(p.GetParameterInt(u"n"), -7);
  EXPECT_EQ(p.GetParameterInt(u"absent"), 0);
  EXPECT_EQ(p.GetParameter(u"vx-kv"), CString(u"109"));
  // Keys are case-sensitive, and a key that is not found gives an empty string.
  EXPECT_EQ(p.GetParameter(u"VX-KV"), CString());
  // Only the step between two ids is checked, so the counter may start anywhere.
  const LONG first = p.NextId();
  EXPECT_EQ(p.NextId(), first + 1);
}

// ---- request records ----

struct RecordRow {
  const char16_t* text;
  DWORD data, size, processId;
  const char16_t* url;
};

class RequestRecord : public ::testing::TestWithParam<RecordRow> {};

TEST_P(RequestRecord, ParsesKeysOfTheirType) {
  CWebNewWindowMarshalData r;
  r.Parse(GetParam().text);
  EXPECT_EQ(r.m_data, GetParam().data);
  EXPECT_EQ(r.m_size, GetParam().size);
  EXPECT_EQ(r.m_processId, GetParam().processId);
  EXPECT_EQ(r.m_url, CString(GetParam().url));
}

// A value of the wrong type leaves its field at 0 or empty and does not spoil the rest of the
// record. 2147483648 is one more than a signed 32-bit integer holds, so it is dropped although a
// DWORD could store it; 1.0, "9", true and -1 are dropped as well. A url that is not Base64 stays
// empty, and text that is no JSON object changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Records, RequestRecord,
    ::testing::Values(
        // "aHR0cDovL3gvYQ==" is http://x/a
        RecordRow{u"{\"url\":\"aHR0cDovL3gvYQ==\",\"data\":4096,\"size\":600,\"processid\":9}",
                  4096, 600, 9, u"http://x/a"},
        RecordRow{u"{\"data\":2147483648,\"size\":1.0,\"processid\":\"9\"}", 0, 0, 0, u""},
        RecordRow{u"{\"url\":\"ab!?\"}", 0, 0, 0, u""},
        RecordRow{u"{\"data\":-1,\"size\":true}", 0, 0, 0, u""},
        RecordRow{u"[1,2]", 0, 0, 0, u""},
        RecordRow{u"not json", 0, 0, 0, u""}));

TEST(RequestRecord, GetUrlDecodesOnlyRecordsWithABlock) {
  const CString withBlock(u"{\"url\":\"aHR0cDovL3gvYQ==\",\"data\":16,\"size\":600}");
  const CString noBlock(u"{\"url\":\"aHR0cDovL3gvYQ==\",\"data\":0,\"size\":0}");
  EXPECT_EQ(CWebNewWindowMarshalData::GetUrl(withBlock), CString(u"http://x/a"));
  // With data and size 0 the input comes back unchanged as JSON text, not as the decoded url; text
  // that is not JSON is passed through the same way.
  EXPECT_EQ(CWebNewWindowMarshalData::GetUrl(noBlock), noBlock);
  EXPECT_EQ(CWebNewWindowMarshalData::GetUrl(u"http://plain/"), CString(u"http://plain/"));
}

// Rejected are empty text, a length that is no multiple of four (QUJ), padding before the last
// character (QU=D), three padding characters and foreign characters.
TEST(RequestRecord, Base64DecodeIsStrict) {
  struct Row {
    const char* text;
    bool ok;
    std::string bytes;
  } rows[] = {{"", false, ""},       {"QQ==", true, "A"},   {"QUI=", true, "AB"},
              {"QUJD", true, "ABC"}, {"QUJ", false, ""},    {"QU=D", false, ""},
              {"Q===", false, ""},   {"ab!?", false, ""},   {"QUJDRA==", true, "ABCD"}};
  for (const Row& r : rows) {
    std::vector<BYTE> out;
    EXPECT_EQ(Base64Decode(CStringA(r.text), out), r.ok) << r.text;
    if (!r.ok) continue;
    // The decoder adds a NUL after the data, so QUI= gives three bytes: A, B and 0. This check is
    // fatal because the lines below step back from the end of the buffer, which must not be empty.
    ASSERT_EQ(out.size(), r.bytes.size() + 1) << r.text;
    EXPECT_EQ(std::string(out.begin(), out.end() - 1), r.bytes) << r.text;
    EXPECT_EQ(out.back(), 0);
  }
}

// ---- replies written into the requesting process ----

struct Requester {
  ipctest::Peer peer;
  HWND window = nullptr;
  DWORD pid = 0, block = 0, size = 0;
  // A constructor cannot use gtest's fatal assertions, so a failed start or an unexpected first
  // line just returns and leaves window null. Each test therefore asserts window before it uses
  // the other fields.
  explicit Requester(DWORD blockSize, DWORD waitMs = 10000) {
    if (!quillettest::StartProgram(peer, TYX_BIN_DIR "/quillet_test_requester",
                                   {std::to_string(blockSize), std::to_string(waitMs)}))
      return;
    // The five words are "ready", window, process id, block address and block size, all numbers in
    // decimal.
    const auto w = ipctest::Words(peer.ReadLine());
    if (w.size() != 5 || w[0] != "ready") return;
    window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(w[1])));
    pid = static_cast<DWORD>(std::stoul(w[2]));
    block = static_cast<DWORD>(std::stoul(w[3]));
    size = static_cast<DWORD>(std::stoul(w[4]));
  }
};

TEST(ReplyToRequester, WritesTheTextAndSignals) {
  Requester r(4728);
  ASSERT_TRUE(r.window);
  ASSERT_NE(r.block, 0u);
  const char text[] = "a=1; b=2";
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(
                r.window, r.pid, r.block, r.size, reinterpret_cast<const BYTE*>(text), sizeof text),
            0);
  // The length counts the terminating NUL: eight characters and sizeof text make 9. The requester
  // prints the text only up to that NUL.
  EXPECT_EQ(r.peer.ReadLine(), "reply 9 a=1; b=2");
  EXPECT_EQ(r.peer.Wait(), 0u);
}

// A length of 1 still counts as a reply, so the requester prints "reply 1 " with nothing after the
// blank. This keeps an empty answer distinct from no answer, which the next test covers.
TEST(ReplyToRequester, EmptyTextIsOneNulByte) {
  Requester r(600);
  ASSERT_TRUE(r.window);
  const BYTE nul = 0;
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(r.window, r.pid, r.block, r.size, &nul, 1),
            0);
  EXPECT_EQ(r.peer.ReadLine(), "reply 1 ");
}

// Without data the address and length in the block stay zero, which the requester reports as
// "signalled". The call still returns 0.
TEST(ReplyToRequester, WithoutDataOnlySignals) {
  Requester r(600);
  ASSERT_TRUE(r.window);
  EXPECT_EQ(
      CWebNewWindowMarshalData::WriteReplyToRequester(r.window, r.pid, r.block, r.size, nullptr, 0),
      0);
  EXPECT_EQ(r.peer.ReadLine(), "signalled");
}

// The requester looks for the reply address at offset 544 and the length at 552, so a block needs
// 556 bytes to carry a reply. With 100 there is room for the event at offset 8 but not for those
// two, and the call returns 0 all the same.
TEST(ReplyToRequester, BlockTooSmallForTheReplyPlaceIsOnlySignalled) {
  Requester r(100);
  ASSERT_TRUE(r.window);
  const char text[] = "x=1";
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(
                r.window, r.pid, r.block, r.size, reinterpret_cast<const BYTE*>(text), sizeof text),
            0);
  EXPECT_EQ(r.peer.ReadLine(), "signalled");
}

TEST(ReplyToRequester, RefusedRequestsAreNotSignalled) {
  // The short wait lets the requester give up after 1.5 seconds, within the 3 seconds that the
  // last line allows.
  Requester r(600, 1500);
  ASSERT_TRUE(r.window);
  const char text[] = "x=1";
  const BYTE* reply = reinterpret_cast<const BYTE*>(text);
  // Another process id than the window's owner, no block, no window, a block
  // outside the memory the requester shared, a block too small for its event.
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(r.window, GetCurrentProcessId(),
                                                             r.block, r.size, reply, 4), 1);
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(r.window, r.pid, 0, r.size, reply, 4), 1);
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(nullptr, r.pid, r.block, r.size, reply, 4),
            1);
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(r.window, r.pid, 0x1000, 600, reply, 4), 1);
  // The event value occupies bytes 8 to 15 of the block, so a size of 8 ends just before it.
  EXPECT_EQ(CWebNewWindowMarshalData::WriteReplyToRequester(r.window, r.pid, r.block, 8, reply, 4), 1);
  // One check covers all five calls: a signal from any of them would have ended the wait, and the
  // line would not be "timeout".
  EXPECT_EQ(r.peer.ReadLine(3000), "timeout");
}

TEST(ProcessMemory, PeersReachOnlyWhatWasShared) {
  Requester r(64);
  ASSERT_TRUE(r.window);
  HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, r.pid);
  ASSERT_TRUE(process);
  BYTE buffer[64] = {};
  // Starts at a value that no call here should leave, so the checks below show that the count is
  // really written.
  SIZE_T done = 7;
  LPCVOID block = reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(r.block));
  EXPECT_TRUE(ReadProcessMemory(process, block, buffer, sizeof buffer, &done));
  EXPECT_EQ(done, sizeof buffer);
  // Far past the shared region, and a range that runs out of it.
  EXPECT_FALSE(ReadProcessMemory(process, reinterpret_cast<LPCVOID>(uintptr_t(0x1000)), buffer, 8,
                                 &done));
  // A failed read resets the count; the 64 of the read before must not remain.
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
  // The start is valid but the length of 1 GiB exceeds the 64 KiB that the requester shares. The
  // request has to fail as a whole, since buffer holds only 64 bytes.
  EXPECT_FALSE(ReadProcessMemory(process, block, buffer, SIZE_T(1) << 30, &done));
  // A process that shared nothing cannot be reached.
  HANDLE self = OpenProcess(PROCESS_VM_READ, FALSE, GetCurrentProcessId());
  EXPECT_FALSE(ReadProcessMemory(self, block, buffer, 8, &done));
  // An event that was not shared cannot be duplicated out of the requester.
  HANDLE dup = nullptr;
  EXPECT_FALSE(DuplicateHandle(process, reinterpret_cast<HANDLE>(uintptr_t(12345)),
                               GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  CloseHandle(self);
  CloseHandle(process);
}

// ---- view contexts ----

struct ContextRow {
  const char16_t* text;
  int browserId;
  const char16_t* cookieId;
  bool activable;
};

// Numbers are accepted for activable, 0 as false and 2 as true, while browserid takes only an
// integer within the signed 32-bit range. A key of another type is skipped, and the remaining keys
// are still read.
TEST(ViewContext, KeysOfAnotherTypeKeepTheirDefaults) {
  const ContextRow rows[] = {
      {u"", 0, u"", true},
      {u"[]", 0, u"", true},
      {u"{\"activable\":0}", 0, u"", false},
      {u"{\"browserid\":1.0}", 0, u"", true},
      {u"{\"browserid\":\"1\",\"cookieid\":7}", 0, u"", true},
      {u"{\"browserid\":3,\"cookieid\":\"user\",\"activable\":2}", 3, u"user", true},
      {u"{\"browserid\":2147483648}", 0, u"", true},
  };
  for (const ContextRow& r : rows) {
    const CChromeContext c = CChromeContext::Parse(r.text);
    EXPECT_EQ(c.browserId, r.browserId) << win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(c.cookieId, CString(r.cookieId)) << win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(c.activable, r.activable) << win32::Utf16ToUtf8(r.text);
  }
}

// The text is compared exactly, with its three-space indent, the blank before each colon and the
// final newline. The unset cookieid is written as an empty string, and activable does not appear.
TEST(ViewContext, NewWindowContextIsStyledInKeyOrder) {
  CChromeContext c;
  c.browserId = 4;
  c.browserMode = 1;
  c.target = u"_blank";
  EXPECT_EQ(c.ToJson(), CString(u"{\n   \"browserid\" : 4,\n   \"browsermode\" : 1,\n"
                                u"   \"cookieid\" : \"\",\n   \"target\" : \"_blank\"\n}\n"));
}

// ---- messages to the application ----

std::vector<std::u16string> Texts(CParasHelper* m) {
  // The name goes first, so parameter i is found at index i + 1 of the result.
  std::vector<std::u16string> out{m->m_name.Str()};
  for (int i = 0; i < m->GetParamCount(); ++i) out.push_back(m->GetParam(i).Str());
  EXPECT_EQ(m->m_id, 0);
  // Texts owns the message; callers hand over the result of GetParas directly and keep no pointer
  // to it.
  delete m;
  return out;
}

TEST(HostMessages, CarryTheirParametersInOrder) {
  IPC_ViewHost_OnFullScreen full;
  full.viewId = 7;
  full.fullScreen = TRUE;
  EXPECT_EQ(Texts(full.GetParas()),
            (std::vector<std::u16string>{u"IPC_ViewHost_OnFullScreen", u"7", u"1"}));
  IPC_ViewHost_OnNavigateError error;
  error.viewId = 3;
  error.url = u"http://x/";
  error.errorCode = -105;
  // Fields that were not set are still sent, as 0 or empty text, so the position of each later
  // parameter stays fixed.
  EXPECT_EQ(Texts(error.GetParas()),
            (std::vector<std::u16string>{u"IPC_ViewHost_OnNavigateError", u"3", u"0", u"http://x/",
                                         u"", u"-105", u"0"}));
  IPC_View_CloseClientWnd close;
  close.viewId = 5;
  EXPECT_EQ(Texts(close.GetParas()),
            (std::vector<std::u16string>{u"IPC_View_CloseClientWnd", u"5"}));
  IPC_ViewHost_OnNewWindow3 popup;
  popup.viewId = 2;
  popup.context = u"{}";
  popup.url = u"http://n/";
  EXPECT_EQ(Texts(popup.GetParas()),
            (std::vector<std::u16string>{u"IPC_ViewHost_OnNewWindow3", u"2", u"0", u"0", u"0",
                                         u"{}", u"http://n/"}));
  IPC_ProcessHost_OnInitReady ready;
  ready.hostId = 9;
  EXPECT_EQ(Texts(ready.GetParas()),
            (std::vector<std::u16string>{u"IPC_ProcessHost_OnInitReady", u"9", u"0", u"-1", u"-1"}));
}

}  // namespace
