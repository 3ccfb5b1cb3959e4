// Cookies set and read through request contexts.
#include <gtest/gtest.h>

#include "cef_env.h"
#include "include/cef_cookie.h"
#include "include/cef_request_context.h"

using namespace ceftest;

namespace {

// The destructor is the end signal: Visit is not called at all when nothing matches, so only the
// release of the last reference tells that the walk is over. Both pointers refer to the caller's
// locals, which must live until then.
struct Collect : CefCookieVisitor {
  explicit Collect(std::vector<std::string>* out, bool* released) : out_(out), released_(released) {}
  ~Collect() override { *released_ = true; }
  bool Visit(const CefCookie& c, int count, int total, bool& del) override {
    // Adds the zero-based position, the total and an h for httponly, so the second of two cookies
    // can read "hidden=1@1/2h".
    out_->push_back(CefString(&c.name).ToString() + "=" + CefString(&c.value).ToString() + "@" + std::to_string(count) +
                    "/" + std::to_string(total) + (c.httponly ? "h" : ""));
    return true;
  }
  std::vector<std::string>* out_;
  bool* released_;
  IMPLEMENT_REFCOUNTING(Collect);
};

struct SetDone : CefSetCookieCallback {
  explicit SetDone(int* result) : result_(result) {}
  void OnComplete(bool success) override { *result_ = success ? 1 : 0; }
  int* result_;
  IMPLEMENT_REFCOUNTING(SetDone);
};

struct DeleteDone : CefDeleteCookiesCallback {
  explicit DeleteDone(int* n) : n_(n) {}
  void OnComplete(int num) override { *n_ = num; }
  int* n_;
  IMPLEMENT_REFCOUNTING(DeleteDone);
};

struct Handler : CefRequestContextHandler {
  int initialized = 0;
  void OnRequestContextInitialized(CefRefPtr<CefRequestContext>) override { initialized++; }
  IMPLEMENT_REFCOUNTING(Handler);
};

bool SetCookie(CefRefPtr<CefCookieManager> m, const std::string& url, const std::string& name,
               const std::string& value, bool httponly) {
  CefCookie c;
  CefString(&c.name) = name;
  CefString(&c.value) = value;
  // The root path makes the cookie valid for every page of the host, so one set for "/" is also
  // sent to "/c".
  CefString(&c.path) = "/";
  c.httponly = httponly;
  int result = -1;
  // False here means the request was refused outright, so there is no completion to wait for;
  // otherwise result goes from -1 to 0 or 1, and only 1 is success.
  if (!m->SetCookie(url, c, new SetDone(&result))) return false;
  return PumpUntil([&] { return result >= 0; }) && result == 1;
}

std::vector<std::string> UrlCookies(CefRefPtr<CefCookieManager> m, const std::string& url, bool httponly) {
  std::vector<std::string> out;
  bool released = false;
  EXPECT_TRUE(m->VisitUrlCookies(url, httponly, new Collect(&out, &released)));
  EXPECT_TRUE(PumpUntil([&] { return released; }));
  return out;
}

}  // namespace

TEST(CefCookies, SetThroughASharedContextAndReadBackAndByThePage) {
  Server server;
  server.Page("/c", "<html><head><title>c</title></head><body><script>document.title = 'js:' + document.cookie;"
                    "</script></body></html>");
  CefRefPtr<Handler> h = new Handler();
  CefRefPtr<CefRequestContext> rc = CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(), h.get());
  ASSERT_TRUE(rc);
  EXPECT_TRUE(rc->IsSharingWith(CefRequestContext::GetGlobalContext()));
  EXPECT_FALSE(rc->IsGlobal());
  // Context set-up finishes asynchronously, so the loop has to run before the cookie manager is
  // used.
  EXPECT_TRUE(PumpUntil([&] { return h->initialized == 1; }));
  CefRefPtr<CefCookieManager> m = rc->GetCookieManager(nullptr);
  ASSERT_TRUE(m);
  std::string url = server.Url("/");
  ASSERT_TRUE(SetCookie(m, url, "sid", "42", false));
  ASSERT_TRUE(SetCookie(m, url, "hidden", "1", true));
  EXPECT_FALSE(m->SetCookie("not a url", CefCookie(), nullptr));
  EXPECT_EQ(UrlCookies(m, url, true), (std::vector<std::string>{"sid=42@0/2", "hidden=1@1/2h"}));
  // Leaving out httponly cookies also lowers the total, from 2 to 1.
  EXPECT_EQ(UrlCookies(m, url, false), (std::vector<std::string>{"sid=42@0/1"}));
  // The global manager sees the same store, and so do pages.
  EXPECT_EQ(UrlCookies(CefCookieManager::GetGlobalManager(nullptr), url, false),
            (std::vector<std::string>{"sid=42@0/1"}));
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, server.Url("/c"), rc);
  ASSERT_TRUE(b);
  // The exact title match shows that script sees sid but not the httponly cookie, while the
  // request header checked next does carry it.
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle("js:sid=42"); }));
  EXPECT_NE(server.LastCookie("/c").find("hidden=1"), std::string::npos);
  EXPECT_TRUE(CloseAndWait(b, client));
  int deleted = -1;
  EXPECT_TRUE(m->DeleteCookies(url, "", new DeleteDone(&deleted)));
  ASSERT_TRUE(PumpUntil([&] { return deleted >= 0; }));
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(UrlCookies(m, url, true).empty());
  bool flushed = false;
  struct Flushed : CefCompletionCallback {
    bool* f;
    explicit Flushed(bool* x) : f(x) {}
    void OnComplete() override { *f = true; }
    IMPLEMENT_REFCOUNTING(Flushed);
  };
  EXPECT_TRUE(m->FlushStore(new Flushed(&flushed)));
  EXPECT_TRUE(PumpUntil([&] { return flushed; }));
}

TEST(CefCookies, AContextWithItsOwnStorageKeepsItsCookiesApart) {
  Server server;
  CefRequestContextSettings settings;
  // Built from settings instead of from the global context, so it has a cookie store of its own;
  // the global manager must find nothing at the same URL.
  CefRefPtr<CefRequestContext> own = CefRequestContext::CreateContext(settings, nullptr);
  ASSERT_TRUE(own);
  EXPECT_FALSE(own->IsSharingWith(CefRequestContext::GetGlobalContext()));
  std::string url = server.Url("/");
  ASSERT_TRUE(SetCookie(own->GetCookieManager(nullptr), url, "apart", "yes", false));
  EXPECT_EQ(UrlCookies(own->GetCookieManager(nullptr), url, true), (std::vector<std::string>{"apart=yes@0/1"}));
  EXPECT_TRUE(UrlCookies(CefCookieManager::GetGlobalManager(nullptr), url, true).empty());
  CefString error;
  // A refusal has to show up twice: as false and as text in error.
  EXPECT_FALSE(own->SetPreference("profile.default_content_setting_values.plugins", CefValue::Create(), error));
  EXPECT_FALSE(error.empty());
}
