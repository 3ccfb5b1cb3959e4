// Strings, values, command lines, URLs and base64 without a browser.
#include <gtest/gtest.h>

#include "include/cef_command_line.h"
#include "include/cef_parser.h"
#include "include/cef_values.h"

TEST(CefValues, StringsConvertBetweenUtf8Utf16AndWide) {
  // The last character lies outside the 16-bit range, so in UTF-16 it takes a surrogate pair,
  // which the conversions must keep together.
  CefString s("grüße 🎬");
  EXPECT_EQ(s.ToString(), "grüße 🎬");
  EXPECT_EQ(s.ToString16(), u"grüße 🎬");
  EXPECT_EQ(s.ToWString(), L"grüße 🎬");
  cef_string_t raw = {};
  {
    // Attached to raw, the CefString writes into that structure and does not own it: the text
    // outlives this scope, and raw has to be cleared by hand below.
    CefString attached(&raw);
    attached = "into the record";
  }
  EXPECT_EQ(CefString(&raw).ToString(), "into the record");
  cef_string_clear(&raw);
  EXPECT_EQ(raw.length, 0u);
}

TEST(CefValues, ListsGrowAndReadAsTyped) {
  CefRefPtr<CefListValue> l = CefListValue::Create();
  // Setting index 2 of an empty list grows it to three entries, and the skipped ones are null. An
  // index beyond the size reads as invalid instead, and a getter of another type returns its empty
  // default without converting.
  EXPECT_TRUE(l->SetInt(2, 7));
  EXPECT_EQ(l->GetSize(), 3u);
  EXPECT_EQ(l->GetType(0), VTYPE_NULL);
  EXPECT_EQ(l->GetInt(2), 7);
  EXPECT_EQ(l->GetString(2).ToString(), "");
  EXPECT_EQ(l->GetType(9), VTYPE_INVALID);
  CefRefPtr<CefDictionaryValue> d = CefDictionaryValue::Create();
  d->SetString("k", "v");
  l->SetDictionary(0, d);
  EXPECT_EQ(l->GetDictionary(0)->GetString("k").ToString(), "v");
  CefRefPtr<CefListValue> c = l->Copy();
  EXPECT_TRUE(c->IsEqual(l));
}

TEST(CefValues, CommandLinesSplitSwitchesAndArguments) {
  CefRefPtr<CefCommandLine> c = CefCommandLine::CreateCommandLine();
  // The quotes keep the path with a space as one program name. One dash is enough for a switch,
  // and only '=' separates a value, so "ptype:12" is a name as a whole. After the bare "--"
  // everything is an argument.
  c->InitFromString(u"\"C:\\a b\\x.exe\" -ptype:12 --vx-kv=109 --Flag plain -- --not-a-switch");
  EXPECT_EQ(c->GetProgram().ToString(), "C:\\a b\\x.exe");
  EXPECT_TRUE(c->HasSwitch("flag"));
  EXPECT_EQ(c->GetSwitchValue("vx-kv").ToString(), "109");
  EXPECT_TRUE(c->HasSwitch("ptype:12"));
  CefCommandLine::ArgumentList args;
  c->GetArguments(args);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].ToString(), "plain");
  EXPECT_EQ(args[1].ToString(), "--not-a-switch");
  c->AppendSwitchWithValue("lang", "zh-CN");
  // Switch names ignore case in both directions: --Flag was found as "flag", and "LANG" finds
  // "lang".
  EXPECT_EQ(c->GetSwitchValue("LANG").ToString(), "zh-CN");
}

TEST(CefValues, UrlsParseIntoParts) {
  CefURLParts p;
  ASSERT_TRUE(CefParseURL("https://file/?L3RtcC9hIGIubXA0", p));
  EXPECT_EQ(CefString(&p.host).ToString(), "file");
  EXPECT_EQ(CefString(&p.path).ToString(), "/");
  EXPECT_EQ(CefString(&p.query).ToString(), "L3RtcC9hIGIubXA0");
  ASSERT_TRUE(CefParseURL("http://u:pw@Example.COM:8080/a/b?q=1#f", p));
  EXPECT_EQ(CefString(&p.host).ToString(), "example.com");
  EXPECT_EQ(CefString(&p.port).ToString(), "8080");
  // The origin drops the user and password but keeps the port, and it ends in a slash.
  EXPECT_EQ(CefString(&p.origin).ToString(), "http://example.com:8080/");
  EXPECT_FALSE(CefParseURL("no scheme here", p));
  EXPECT_FALSE(CefParseURL("http://", p));
}

TEST(CefValues, Base64AndUriDecoding) {
  struct Row {
    const char* text;
    bool ok;
    const char* bytes;
  } rows[] = {{"L3RtcC9hIGIubXA0", true, "/tmp/a b.mp4"}, {"YQ==", true, "a"}, {"YWI=", true, "ab"},
              {"YQ", false, ""}, {"Y!==", false, ""}, {"", false, ""}, {"YQ==YQ==", false, ""}};
  for (auto& r : rows) {
    CefRefPtr<CefBinaryValue> v = CefBase64Decode(r.text);
    EXPECT_EQ(v != nullptr, r.ok) << r.text;
    if (!v) continue;
    std::string out(v->GetSize(), '\0');
    v->GetData(&out[0], out.size(), 0);
    EXPECT_EQ(out, r.bytes);
    EXPECT_EQ(CefBase64Encode(out.data(), out.size()).ToString(), r.text);
  }
  EXPECT_EQ(CefURIDecode("a%2Bb", true, UU_NONE).ToString(), "a%2Bb");
  // With these rules %20 becomes a space, while the escaped slash stays escaped.
  EXPECT_EQ(CefURIDecode("a%20b%2Fc", true, static_cast<cef_uri_unescape_rule_t>(UU_SPACES | UU_NORMAL)).ToString(),
            "a b%2Fc");
  EXPECT_EQ(CefGetMimeType("MP4").ToString(), "video/mp4");
  EXPECT_EQ(CefGetMimeType("nothing").ToString(), "");
}
