// The host's parts over the runtime's records without a browser: cookie
// texts and dates, and the window layer's settings from a command line.
#include <gtest/gtest.h>

#include <thread>

#include "CookieAccess.h"
#include "chrome/tests/cefclient/browser/main_context_impl.h"
#include "chrome/tests/cefclient/browser/main_message_loop_std.h"

namespace {

std::string S(const cef_string_t& s) { return CefString(&s).ToString(); }

TEST(CookieParser, TakesNamePathDomainAndTheExactHttpOnlyPiece) {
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
  const CefCookie expiring = CChromeCookieParser::Parse(u"a=1; expires=nothing here");
  EXPECT_EQ(expiring.has_expires, 1);
}

TEST(CookieParser, ExpiryDatePartsComeFromTokensBeforeTheLastDelimiter) {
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
  EXPECT_EQ(s2.background_color, 0u);
  EXPECT_EQ(s2.windowless_rendering_enabled, 1);
  client::OsrRendererSettings o;
  o.background_color = 0x12345678u;
  transparent.PopulateOsrSettings(&o);
  EXPECT_EQ(o.background_color, 0x12345678u);
  EXPECT_EQ(o.begin_frame_rate, 30);
}

TEST(MainMessageLoop, OneLoopReachableWhileItLives) {
  {
    client::MainMessageLoopStd loop;
    EXPECT_EQ(client::MainMessageLoop::Get(), &loop);
  }
  EXPECT_EQ(client::MainMessageLoop::Get(), nullptr);
}

}  // namespace
