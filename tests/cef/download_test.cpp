// Downloads and developer tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cef_env.h"
#include "include/cef_download_handler.h"

using namespace ceftest;

namespace {

class DownloadClient : public TestClient, public CefDownloadHandler {
 public:
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  // Settles the download in one of three ways: late keeps the callback for the test, a target
  // continues at once without a dialog, and neither lets the callback go unanswered, which is how
  // the test drops a download.
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    suggested = name.ToString();
    url = item->GetURL().ToString();
    if (late) {
      held = callback;  // decided later, after chromium may have finished
    } else if (!target.empty()) {
      callback->Continue(target, false);
    }
  }
  // The flags are set here but not reset, so a state seen in one update stays visible to a later
  // poll.
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override {
    if (item->IsComplete()) complete = true;
    if (item->IsCanceled()) canceled = true;
  }
  std::string target, suggested, url;
  bool late = false;
  CefRefPtr<CefBeforeDownloadCallback> held;
  bool complete = false, canceled = false;
  IMPLEMENT_REFCOUNTING(DownloadClient);
};

// A file that can't be opened gives an empty string, so the content comparison fails without an
// exception.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(CefDownload, ContinuedDownloadLandsWhereTheHandlerSaidAndOthersDoNot) {
  Server server;
  server.Page("/get", "<html><head><title>get</title></head><body><a id='d' href='/data.bin' download>d</a></body></html>");
  server.Page("/data.bin", "downloaded bytes", "application/octet-stream");
  std::string dir = TempDir("cef-download");
  struct Row {
    bool keep, late;
  };
  // Covers keep and drop, each decided at once and late; a new client per row starts with its
  // flags unset.
  for (Row row : {Row{true, false}, Row{false, false}, Row{true, true}, Row{false, true}}) {
    SCOPED_TRACE(std::string(row.keep ? "kept" : "dropped") + (row.late ? ", decided late" : ""));
    CefRefPtr<DownloadClient> client = new DownloadClient();
    // Each row has its own file name, so a file left by one row cannot satisfy or spoil another's
    // check.
    std::string target = dir + (row.keep ? "/kept" : "/dropped") + (row.late ? "-late.bin" : ".bin");
    if (row.keep) client->target = target;
    client->late = row.late;
    CefRefPtr<CefBrowser> b = NewBrowser(client.get(), server.Url("/get"));
    ASSERT_TRUE(b);
    // The link must exist before the script clicks it, so wait for the main frame's load end.
    ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
    b->GetMainFrame()->ExecuteJavaScript("document.getElementById('d').click()", "", 0);
    // OnBeforeDownload fills suggested, so a non-empty value means the handler was asked.
    ASSERT_TRUE(PumpUntil([&] { return !client->suggested.empty(); }));
    EXPECT_EQ(client->suggested, "data.bin");
    EXPECT_EQ(client->url, server.Url("/data.bin"));
    if (row.late) {
      // Long enough for chromium to finish the few bytes before the answer.
      PumpUntil([&] { return false; }, 1000);
      EXPECT_FALSE(client->complete);
      if (row.keep) client->held->Continue(target, false);
      // Releasing the held reference without Continue is the late refusal; a kept row has already
      // continued by this point.
      client->held = nullptr;
    }
    if (row.keep) {
      ASSERT_TRUE(PumpUntil([&] { return client->complete; }));
      EXPECT_EQ(Read(target), "downloaded bytes");
    } else {
      // The result of the wait is ignored: the test does not require a canceled report, only that
      // no completion and no file appear within up to 2 seconds.
      PumpUntil([&] { return client->canceled; }, 2000);
      EXPECT_FALSE(client->complete);
      EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_TRUE(CloseAndWait(b, client.get()));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(CefDevTools, ShowOpensToolsForTheBrowserAndCloseEndsThem) {
  Server server;
  server.Page("/t", "<html><head><title>t</title></head><body>t</body></html>");
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, server.Url("/t"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
  EXPECT_FALSE(b->GetHost()->HasDevTools());
  CefWindowInfo info;
  b->GetHost()->ShowDevTools(info, nullptr, CefBrowserSettings(), CefPoint());
  EXPECT_TRUE(PumpUntil([&] { return b->GetHost()->HasDevTools(); }));
  // Opening needed the loop to run, but closing is checked with no pumping in between, so
  // HasDevTools must be false as soon as CloseDevTools returns.
  b->GetHost()->CloseDevTools();
  EXPECT_FALSE(b->GetHost()->HasDevTools());
  EXPECT_TRUE(CloseAndWait(b, client));
}

TEST(CefBrowserHost, WasHiddenHidesThePageAndShowsItAgain) {
  Server server;
  server.Page("/v", "<html><head><title>v</title><script>"
                    "document.addEventListener('visibilitychange', function(){ document.title = document.visibilityState; });"
                    "</script></head><body>v</body></html>");
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, server.Url("/v"));
  ASSERT_TRUE(b);
  // The listener must be in place before visibility changes, or the title would stay "v".
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
  b->GetHost()->WasHidden(true);
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle("hidden"); }));
  b->GetHost()->WasHidden(false);
  // HasTitle searches past titles too, but "visible" can only come from the listener, since the
  // page starts as "v" and turned "hidden" before this.
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle("visible"); }));
  EXPECT_TRUE(CloseAndWait(b, client));
}
