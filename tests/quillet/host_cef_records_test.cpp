// The host's parts over the runtime's records without a browser: cookie
// texts and dates, and the window layer's settings from a command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "CookieAccess.h"
#include "FileScheme.h"
#include "include/cef_parser.h"
#include "chrome/tests/cefclient/browser/main_context_impl.h"
#include "chrome/tests/cefclient/browser/main_message_loop_std.h"

namespace {

// Turns a string field of a runtime record into UTF-8 so it can be compared with plain literals.
std::string S(const cef_string_t& s) { return CefString(&s).ToString(); }

TEST(CookieParser, TakesNamePathDomainAndTheExactHttpOnlyPiece) {
  // "httponly" counts only when the piece matches exactly: "; HttpOnly", with a space and
  // capitals, leaves the flag at 0. Path and domain are recognised in any case and with spaces
  // around them, unknown attributes are ignored, and a text without "=" becomes a name with an
  // empty value.
  struct Row {
    const char16_t* text;
    const char* name;
    const char* value;
    const char* path;
    const char* domain;
    int httponly;
  } rows[] = {
      {u"sid=42; path=/; HttpOnly", "sid", "42", "/", "", 0},
      {u"sid=42;httponly", "sid", "42", "", "", 1},
      {u" a = b ;Domain= x.org ;PATH=/p;other=1", "a", "b", "/p", "x.org", 0},
      {u"flag", "flag", "", "", "", 0},
      {u"", "", "", "", "", 0},
  };
  for (const Row& r : rows) {
    const CefCookie c = CChromeCookieParser::Parse(r.text);
    EXPECT_EQ(S(c.name), r.name) << win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(S(c.value), r.value) << win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(S(c.path), r.path) << win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(S(c.domain), r.domain) << win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(c.httponly, r.httponly) << win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(c.has_expires, 0);
  }
  // The flag follows from the presence of the attribute, even when its text holds no date.
  const CefCookie expiring = CChromeCookieParser::Parse(u"a=1; expires=nothing here");
  EXPECT_EQ(expiring.has_expires, 1);
}

TEST(CookieParser, ExpiryDatePartsComeFromTokensBeforeTheLastDelimiter) {
  // A token counts only if a delimiter follows it. In "Thu Jan 01 00:00:00 70" the closing 70 is
  // therefore not read and the year stays 0, and the rows ending in "x" carry that letter so their
  // last time part is read. Of the two-digit years, 69 becomes 1969 and 68 becomes 2068. Weekdays
  // count from Sunday as 0, so Wednesday is 3.
  struct Row {
    const char16_t* text;
    int year, month, dow, day, hour, minute, second;
  } rows[] = {
      {u"Wed, 21 Oct 2015 07:28:00 GMT", 2015, 10, 3, 21, 7, 28, 0},
      {u"Thu Jan 01 00:00:00 70", 0, 1, 4, 1, 0, 0, 0},
      {u"Fri, 02 Feb 69 01:02:03 x", 1969, 2, 5, 2, 1, 2, 3},
      {u"Sat, 03 Mar 68 1:2:3 x", 2068, 3, 6, 3, 1, 2, 3},
      {u"", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    const cef_time_t t = CChromeCookieParser::ParseExpiration(r.text);
    const std::string what = win32::Utf16ToUtf8(r.text);
    EXPECT_EQ(t.year, r.year) << what;
    EXPECT_EQ(t.month, r.month) << what;
    EXPECT_EQ(t.day_of_week, r.dow) << what;
    EXPECT_EQ(t.day_of_month, r.day) << what;
    EXPECT_EQ(t.hour, r.hour) << what;
    EXPECT_EQ(t.minute, r.minute) << what;
    EXPECT_EQ(t.second, r.second) << what;
  }
}

// One case: the switches given on the command line, then the values the context must report for
// them.
struct ContextRow {
  std::vector<std::string> switches;
  bool windowless;
  int frameRate;
  bool chromeRuntime, views;
  cef_color_t background;
};

class MainContext : public ::testing::TestWithParam<ContextRow> {};

TEST_P(MainContext, ReadsTheOptionsOnce) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  std::vector<const char*> argv{"prog"};
  // The pointers refer to the strings of the test parameter, which outlives this test body, so
  // they stay valid while the command line is read.
  for (const auto& s : GetParam().switches) argv.push_back(s.c_str());
  line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  client::MainContextImpl context(line, true);
  EXPECT_EQ(client::MainContext::Get(), &context);
  EXPECT_EQ(context.UseWindowlessRendering(), GetParam().windowless);
  EXPECT_EQ(context.GetWindowlessFrameRate(), GetParam().frameRate);
  EXPECT_EQ(context.UseChromeRuntime(), GetParam().chromeRuntime);
  EXPECT_EQ(context.UseViews(), GetParam().views);
  EXPECT_EQ(context.GetBackgroundColor(), GetParam().background);
  EXPECT_EQ(context.GetRootWindowManager(), nullptr);
  EXPECT_FALSE(context.GetMainURL().empty());
}

// The frame rate switch has no effect without off-screen rendering. With it, shared textures raise
// the rate from 30 to 60, and a rate that is no number gives 30. Off-screen rendering also
// overrides the chrome runtime and views switches. The chrome runtime alone turns views on and
// makes the background 0, unless --use-native is given. Colour names match in any case, and an
// unknown one falls back to opaque white.
INSTANTIATE_TEST_SUITE_P(
    Switches, MainContext,
    ::testing::Values(
        ContextRow{{}, false, 30, false, false, 0xFFFFFFFFu},
        ContextRow{{"--off-screen-frame-rate=10"}, false, 30, false, false, 0xFFFFFFFFu},
        ContextRow{{"--off-screen-rendering-enabled", "--shared-texture-enabled"}, true, 60, false,
                   false, 0xFFFFFFFFu},
        ContextRow{{"--off-screen-rendering-enabled", "--off-screen-frame-rate=x"}, true, 30, false,
                   false, 0xFFFFFFFFu},
        ContextRow{{"--off-screen-rendering-enabled", "--enable-chrome-runtime", "--use-views"}, true,
                   30, false, false, 0xFFFFFFFFu},
        ContextRow{{"--enable-chrome-runtime"}, false, 30, true, true, 0},
        ContextRow{{"--enable-chrome-runtime", "--use-native"}, false, 30, true, false, 0xFFFFFFFFu},
        ContextRow{{"--background-color=RED"}, false, 30, false, false, 0xFFFF0000u},
        ContextRow{{"--background-color=teal"}, false, 30, false, false, 0xFFFFFFFFu}));

TEST(MainContextSettings, WritesOnlyItsFields) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"prog", "--multi-threaded-message-loop", "--external-message-pump",
                        "--lang=de"};
  line->InitFromArgv(4, argv);
  client::MainContextImpl context(line, true);
  CefSettings settings;
  // 7 is a value no on/off switch would produce. Finding it unchanged shows that PopulateSettings
  // does not write this field, although --external-message-pump is on the command line.
  settings.external_message_pump = 7;
  context.PopulateSettings(&settings);
  EXPECT_EQ(settings.multi_threaded_message_loop, 1);
  EXPECT_EQ(settings.external_message_pump, 7);
  EXPECT_EQ(S(settings.cache_path), "");
  EXPECT_EQ(settings.background_color, 0xFFFFFFFFu);
  EXPECT_EQ(S(settings.accept_language_list), "de");

  CefRefPtr<CefCommandLine> osr = CefCommandLine::CreateCommandLine();
  const char* argv2[] = {"prog", "--off-screen-rendering-enabled", "--transparent-painting-enabled"};
  osr->InitFromArgv(3, argv2);
  client::MainContextImpl transparent(osr, true);
  CefSettings s2;
  transparent.PopulateSettings(&s2);
  // Transparent painting together with off-screen rendering gives a background of 0, fully
  // transparent, in place of opaque white.
  EXPECT_EQ(s2.background_color, 0u);
  EXPECT_EQ(s2.windowless_rendering_enabled, 1);
  client::OsrRendererSettings o;
  // Set beforehand to a recognisable colour, which must survive the call, while the frame rate is
  // filled in with the default of 30.
  o.background_color = 0x12345678u;
  transparent.PopulateOsrSettings(&o);
  EXPECT_EQ(o.background_color, 0x12345678u);
  EXPECT_EQ(o.begin_frame_rate, 30);
}

TEST(MainMessageLoop, OneLoopReachableWhileItLives) {
  {
    // The inner scope ends the loop's life before the second check: Get returns the loop while it
    // exists and null after its destructor has run.
    client::MainMessageLoopStd loop;
    EXPECT_EQ(client::MainMessageLoop::Get(), &loop);
  }
  EXPECT_EQ(client::MainMessageLoop::Get(), nullptr);
}

}  // namespace

// ---- local files, handler by handler ----

namespace {

// Counts how often the handler says it may go on. The reference counting macro is needed because
// the runtime's interfaces are held through CefRefPtr.
class Continued : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override {}
  int continued = 0;
  IMPLEMENT_REFCOUNTING(Continued);
};

class ReadDone : public CefResourceReadCallback {
 public:
  void Continue(int bytes) override { reported += bytes; }
  int reported = 0;
  IMPLEMENT_REFCOUNTING(ReadDone);
};

// What one request produced. length is the size the handler reports for the body, -1 when it
// refuses the range, and contentLength is the header's own text.
struct Served {
  int status = 0;
  int64_t length = 0;
  std::string contentRange, contentLength, contentType, body;
};

// A null rangeName leaves the header out altogether. The name is a parameter so that a test can
// also send it in another case.
CefRefPtr<CefRequest> Request(const std::string& url, const char* rangeName, const std::string& range) {
  CefRefPtr<CefRequest> r = CefRequest::Create();
  r->SetURL(url);
  if (rangeName) {
    CefRequest::HeaderMap headers;
    headers.insert({rangeName, range});
    r->SetHeaderMap(headers);
  }
  return r;
}

// Serve: one ranged request through the handler; shrinkTo >= 0 cuts the file
// after the headers were sent.
Served Serve(const std::string& path, const std::string& range, long shrinkTo = -1) {
  using client_scheme_file::MyClientSchemeHandler;
  // The handler gets its path through the constructor, so the text after the question mark need
  // not be a real encoded path here.
  CefRefPtr<CefRequest> request = Request("https://file/?x", "Range", range);
  // Takes the extension after the last dot of the whole path. Without a dot an empty extension is
  // looked up, for which the tests expect an empty content type.
  const size_t dot = path.rfind('.');
  CefRefPtr<MyClientSchemeHandler> handler = new MyClientSchemeHandler(
      CString(win32::Utf8ToUtf16(path)),
      CefGetMimeType(dot == std::string::npos ? std::string() : path.substr(dot + 1)));
  CefRefPtr<Continued> opened = new Continued();
  bool handle = true;
  Served s;
  // Returning true with handle set to false means that the decision arrives through the callback.
  // The count below shows that Continue has already been called, exactly once, by the time Open
  // returns.
  EXPECT_TRUE(handler->Open(request, handle, opened.get()));
  EXPECT_FALSE(handle);
  EXPECT_EQ(opened->continued, 1);
  CefRefPtr<CefResponse> response = CefResponse::Create();
  CefString redirect;
  handler->GetResponseHeaders(response, s.length, redirect);
  s.status = response->GetStatus();
  s.contentRange = response->GetHeaderByName("Content-Range").ToString();
  s.contentLength = response->GetHeaderByName("Content-Length").ToString();
  s.contentType = response->GetHeaderByName("Content-Type").ToString();
  // Cuts the file between headers and body, when the handler has already announced its length. The
  // default of -1 leaves the file alone.
  if (shrinkTo >= 0) truncate(path.c_str(), shrinkTo);
  CefRefPtr<ReadDone> done = new ReadDone();
  // The small buffer forces many reads: a body of 1000 bytes needs at least 16, as 15 * 64 is only
  // 960. This exercises the handler's position between calls.
  char buf[64];
  int got = 0;
  while (handler->Read(buf, sizeof buf, got, done.get())) s.body.append(buf, static_cast<size_t>(got));
  return s;
}

// Offers three files: 1000 bytes of repeating alphabet with an extension, the same bytes without
// one, and an empty file.
class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-files-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    std::string bytes(1000, 'x');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::ofstream(dir_ + "/f.txt", std::ios::binary) << bytes;
    std::ofstream(dir_ + "/noext", std::ios::binary) << bytes;
    std::ofstream(dir_ + "/empty.bin", std::ios::binary);
  }
  // rmdir removes only an empty folder, so a test that adds a file of its own has to delete it
  // again.
  void TearDown() override {
    for (const char* f : {"/f.txt", "/noext", "/empty.bin"}) std::remove((dir_ + f).c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(LocalFiles, RangesAnswer206ToTheEndOr416) {
  // The end given in a range is ignored, so 100-200 yields all 900 bytes from offset 100. A start
  // at or past the end gives 416 without a body, and so does any start in an empty file, where
  // even offset 0 is past the last byte. The start of eleven digits still fits 64 bits and is
  // refused for its position, not for its form.
  struct Row {
    const char* file;
    const char* range;
    int status;
    int64_t length;
    const char* contentRange;
    size_t body;
  } rows[] = {
      {"/f.txt", "bytes=0-", 206, 1000, "bytes 0-999/1000", 1000},
      {"/f.txt", "bytes=990-", 206, 10, "bytes 990-999/1000", 10},
      {"/f.txt", "bytes=100-200", 206, 900, "bytes 100-999/1000", 900},
      {"/f.txt", "bytes=1000-", 416, -1, "", 0},
      {"/f.txt", "bytes=99999999999-", 416, -1, "", 0},
      {"/empty.bin", "bytes=0-", 416, -1, "", 0},
      {"", "bytes=0-", 416, -1, "", 0},  // the folder: no stream
  };
  for (const Row& r : rows) {
    const Served s = Serve(dir_ + r.file, r.range);
    EXPECT_EQ(s.status, r.status) << r.file << " " << r.range;
    EXPECT_EQ(s.length, r.length) << r.file << " " << r.range;
    EXPECT_EQ(s.contentRange, r.contentRange) << r.file << " " << r.range;
    EXPECT_EQ(s.body.size(), r.body) << r.file << " " << r.range;
  }
  // Checks the content as well as the size: 990 % 26 is 2, so the last ten bytes run from "c" to
  // "l".
  EXPECT_EQ(Serve(dir_ + "/f.txt", "bytes=990-").body, "cdefghijkl");
  EXPECT_EQ(Serve(dir_ + "/f.txt", "bytes=0-").contentType, "text/plain");
  EXPECT_EQ(Serve(dir_ + "/noext", "bytes=0-").contentType, "");
}

TEST_F(LocalFiles, FileThatShrinksWhileReadEndsEarly) {
  // The headers promise 1000 - 100 = 900 bytes, then the file is cut to 300, which leaves 200 to
  // read. The body must end there without an error or an endless loop.
  const Served s = Serve(dir_ + "/f.txt", "bytes=100-", 300);
  EXPECT_EQ(s.status, 206);
  EXPECT_EQ(s.length, 900);
  EXPECT_EQ(s.body.size(), 200u);
}

TEST_F(LocalFiles, RangeHeaderRules) {
  using client_scheme_file::MyClientSchemeHandler;
  // The header name must match in case. Spaces and a plus sign before the number are accepted and
  // the end is ignored, so "bytes=  +42-50" starts at 42. A missing number, another unit or a
  // number too large for 64 bits counts as no range at all.
  struct Row {
    const char* name;
    const char* value;
    bool found;
    int64_t start;
  } rows[] = {{"Range", "bytes=0-", true, 0},      {"Range", "bytes=  +42-50", true, 42},
              {"range", "bytes=5-", false, 0},     {"Range", "bytes=-500", false, 0},
              {"Range", "bytes=", false, 0},       {"Range", "items=5-", false, 0},
              {"Range", "bytes=abc-", false, 0},   {"Range", "bytes=99999999999999999999-", false, 0},
              {nullptr, "", false, 0}};
  for (const Row& r : rows) {
    // Starts from a value that no row expects, so a start that was never written can't pass for a
    // parsed 0. It is compared only when a range was found.
    int64_t start = -7;
    EXPECT_EQ(MyClientSchemeHandler::GetHeaderRange(Request("https://file/?x", r.name, r.value), start),
              r.found)
        << r.value;
    if (r.found) {
      EXPECT_EQ(start, r.start) << r.value;
    }
  }
}

TEST_F(LocalFiles, FactoryRefusesWhatNamesNoFile) {
  client_scheme_file::ClientFileSchemeHandlerFactory factory;
  // Sends no Range header, so these cases show what the factory itself refuses. The result
  // converts to true when a handler was made.
  auto make = [&](const std::string& url) {
    return factory.Create(nullptr, nullptr, "https", Request(url, nullptr, ""));
  };
  auto b64 = [](const std::string& s) { return CefBase64Encode(s.data(), s.size()).ToString(); };
  const std::string file = dir_ + "/f.txt";
  EXPECT_TRUE(make("https://file/?" + b64(file)));
  EXPECT_FALSE(make("https://file/?" + b64(dir_ + "/missing.bin")));
  EXPECT_FALSE(make("https://file/?" + b64(dir_)));  // a folder, without a range
  EXPECT_FALSE(make("https://file/?not base64!"));
  EXPECT_FALSE(make("https://other/?" + b64(file)));
  EXPECT_FALSE(make("https://file/?" + b64(file) + "https://file/?"));
  EXPECT_FALSE(make("not a url"));
  // A file whose base64 name holds "+" or "/": found as it is, not when escaped.
  for (int i = 0; i < 64; ++i) {
    // These characters are chosen for their bits: ">" is 3E, and as the third byte of a base64
    // group its low six bits, 62, become "+". In the same place "?" gives 63, which is "/". The
    // loop skips names whose encoding holds neither and stops after the first that does.
    const std::string name = dir_ + "/>>" + std::to_string(i) + "?";
    const std::string text = b64(name);
    const size_t special = text.find_first_of("+/");
    if (special == std::string::npos) continue;
    std::ofstream(name, std::ios::binary) << "x";
    std::string escaped = text;
    // Only the one special character is percent-escaped. The file exists in both cases, so the
    // refusal comes from the escaped text alone.
    escaped.replace(special, 1, text[special] == '+' ? "%2B" : "%2F");
    EXPECT_TRUE(make("https://file/?" + text));
    EXPECT_FALSE(make("https://file/?" + escaped));
    // Deleted here because TearDown knows only its own three files and could not remove the folder
    // with this one left in it.
    std::remove(name.c_str());
    break;
  }
}

}  // namespace
