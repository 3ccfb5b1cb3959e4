// Browsers: load, title and address events, script, keys, popups, closing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cef_env.h"
#include "include/cef_task.h"

using namespace ceftest;

namespace {

// The server is built on the first call and kept behind a static pointer that is never deleted, so
// the tests share one instance and no destructor runs at exit. The pages are registered before the
// pointer is handed out. /framed embeds /one, which gives a load with exactly one subframe.
Server& Pages() {
  static Server* s = [] {
    auto* srv = new Server();
    srv->Page("/one", "<html><head><title>One</title></head><body>one</body></html>");
    srv->Page("/framed", "<html><head><title>Framed</title></head><body><iframe src='/one'></iframe></body></html>");
    srv->Page("/popup",
              "<html><head><title>Opener</title></head><body>"
              "<a id='blank' href='/one' target='side'>side</a></body></html>");
    return srv;
  }();
  return *s;
}

// Gets a loopback port with no listener: the kernel assigns one at bind, getsockname reads it
// back, and the socket is closed without ever calling listen. The port is stored in network byte
// order, hence ntohs on return.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still zero from the initialiser, which asks the kernel to pick a free port.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

TEST(CefBrowser, LoadReportsStateStartAddressTitleAndEnd) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client);
  ASSERT_TRUE(b);
  EXPECT_EQ(client->created, 1);
  EXPECT_GE(b->GetIdentifier(), 1);
  // The handle is taken while the browser is alive, because the last check needs it after the
  // close to see that the window is gone.
  HWND w = b->GetHost()->GetWindowHandle();
  ASSERT_TRUE(w);
  EXPECT_EQ(GetParent(w), ParentWindow());
  std::string url = Pages().Url("/one");
  b->GetMainFrame()->LoadURL(url);
  // Waiting for "stopped" as well as the main frame's end ensures the whole sequence is recorded
  // before its order is compared. The title is waited for separately, so the test assumes no order
  // between it and the load events.
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1 && client->Count("stopped") >= 1; }));
  ASSERT_TRUE(PumpUntil([&] { return client->HasTitle("One"); }));
  // In order: loading, start of the main frame, its end with the status, stopped.
  std::vector<std::string> order;
  for (auto& e : client->loads) order.push_back(e.kind);
  // Index of the first event of kind k, or order.size() if there is none. A missing "start" or
  // "end" therefore fails the comparison in which it stands on the left, since no index exceeds
  // the size.
  auto pos = [&](const std::string& k) { return std::find(order.begin(), order.end(), k) - order.begin(); };
  EXPECT_LT(pos("loading"), pos("start"));
  EXPECT_LT(pos("start"), pos("end"));
  EXPECT_LT(pos("end"), pos("stopped"));
  for (auto& e : client->loads) {
    if (e.kind == "end") {
      EXPECT_EQ(e.code, 200);
      EXPECT_EQ(e.url, url);
    }
    if (e.kind == "start") {
      // A start event's code holds the transition type. The mask drops the qualifier bits, leaving
      // the source, which is explicit for a LoadURL call.
      EXPECT_EQ(e.code & TT_SOURCE_MASK, TT_EXPLICIT);
    }
  }
  ASSERT_FALSE(client->addresses.empty());
  EXPECT_EQ(client->addresses.back(), url);
  EXPECT_EQ(b->GetMainFrame()->GetURL().ToString(), url);
  EXPECT_GE(client->documents, 1);
  EXPECT_TRUE(CloseAndWait(b, client));
  EXPECT_FALSE(IsWindow(w));
}

TEST(CefBrowser, SubframeLoadEndsAreReportedBesideTheMainFrame) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/framed"));
  ASSERT_TRUE(b);
  // Two ends are needed, one from the main frame and one from the iframe. Waiting for the main
  // frame alone would not guarantee that the iframe's event is already recorded.
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1 && client->Count("end") >= 2; }));
  int sub = 0;
  for (auto& e : client->loads) {
    if (e.kind == "end" && !e.main) {
      sub++;
      EXPECT_EQ(e.url, Pages().Url("/one"));
    }
  }
  EXPECT_EQ(sub, 1);
  EXPECT_EQ(b->GetFrameCount(), 2u);
  EXPECT_TRUE(CloseAndWait(b, client));
}

TEST(CefBrowser, LoadErrorCarriesTheNetworkCode) {
  struct Row {
    std::string url;
    int code;
  };
  // A port nobody listens on refuses; an unknown scheme is refused before any request.
  const Row rows[] = {{"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", ERR_CONNECTION_REFUSED},
                      {"spotify:track:1", ERR_ABORTED}};
  for (const Row& row : rows) {
    // Each row gets a fresh client, so an error recorded for the previous address cannot satisfy
    // this row's wait.
    CefRefPtr<TestClient> client = new TestClient();
    CefRefPtr<CefBrowser> b = NewBrowser(client, row.url);
    ASSERT_TRUE(b);
    ASSERT_TRUE(PumpUntil([&] { return client->Count("error", true) >= 1; })) << row.url;
    for (auto& e : client->loads) {
      if (e.kind == "error") {
        EXPECT_EQ(e.code, row.code) << row.url;
      }
    }
    EXPECT_TRUE(CloseAndWait(b, client));
  }
}

TEST(CefBrowser, ExecuteJavaScriptChangesTheTitleAndPostsBack) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/one"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
  b->GetMainFrame()->ExecuteJavaScript("document.title = 'Changed by script'", "", 0);
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle("Changed by script"); }));
  // The sum is evaluated in the page, so receiving 42 shows that the script ran. The four
  // arguments cover integer, string, double and boolean, and each is read back below with the
  // getter of its own type.
  b->GetMainFrame()->ExecuteJavaScript("hostEcho(41 + 1, 'answer', 2.5, true)", "about:test", 0);
  ASSERT_TRUE(PumpUntil([&] { return !client->messages.empty(); }));
  const auto& m = client->messages.back();
  EXPECT_EQ(m.name, "echo");
  EXPECT_TRUE(m.main_frame);
  ASSERT_EQ(m.args->GetSize(), 4u);
  EXPECT_EQ(m.args->GetInt(0), 42);
  EXPECT_EQ(m.args->GetString(1).ToString(), "answer");
  EXPECT_DOUBLE_EQ(m.args->GetDouble(2), 2.5);
  EXPECT_TRUE(m.args->GetBool(3));
  EXPECT_TRUE(CloseAndWait(b, client));
}

TEST(CefBrowser, KeysReachThePreKeyHandlerThenThePage) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/one"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
  // The title is set to "listening" after the listener is added, so seeing it proves that the page
  // is ready for keys. Each keydown then appends its code and publishes the list: 0x41 gives "keys
  // 65".
  b->GetMainFrame()->ExecuteJavaScript(
      "window.seen = []; document.addEventListener('keydown', e => { window.seen.push(e.keyCode);"
      " document.title = 'keys ' + window.seen.join(','); }); document.title = 'listening';",
      "", 0);
  ASSERT_TRUE(PumpUntil([&] { return client->HasTitle("listening"); }));
  HWND w = b->GetHost()->GetWindowHandle();
  PostMessageW(w, WM_KEYDOWN, 0x41, 0);
  ASSERT_TRUE(PumpUntil([&] { return client->HasTitle("keys 65"); }));
  // Set only after the first key has reached the page, so one run covers both a key passed on and
  // keys held back.
  client->consume_keys = true;
  PostMessageW(w, WM_KEYDOWN, 0x74, 0);  // F5, taken by the handler
  PostMessageW(w, WM_KEYDOWN, 0x42, 0);
  ASSERT_TRUE(PumpUntil([&] { return client->keys.size() >= 3; }));
  // An event that must not happen cannot be waited for, so the loop runs a little longer to let a
  // key that slipped through change the title. F5 would add 116 and B would add 66.
  PumpFor(200);
  EXPECT_EQ(client->keys, (std::vector<int>{0x41, 0x74, 0x42}));
  EXPECT_FALSE(client->HasTitle("keys 65,116"));
  EXPECT_FALSE(client->HasTitle("keys 65,66"));
  EXPECT_TRUE(CloseAndWait(b, client));
}

TEST(CefBrowser, PopupsAreReportedAndCancelled) {
  struct Row {
    std::string script, url, name;
  };
  // One row follows a link with a target, the other calls window.open. The frame name comes from
  // the target attribute or from the second argument, and "?w" gives the second row an address of
  // its own.
  const Row rows[] = {{"document.getElementById('blank').click()", Pages().Url("/one"), "side"},
                      {"window.open('" + Pages().Url("/one") + "?w', 'win')", Pages().Url("/one") + "?w", "win"}};
  for (const Row& row : rows) {
    CefRefPtr<TestClient> client = new TestClient();
    CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/popup"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
    b->GetMainFrame()->ExecuteJavaScript(row.script, "", 0);
    ASSERT_TRUE(PumpUntil([&] { return client->popups.size() >= 1; })) << row.script;
    EXPECT_EQ(client->popups[0].url, row.url);
    EXPECT_EQ(client->popups[0].name, row.name);
    // Gives a popup that was not cancelled time to be created. The count must stay at 1, which is
    // the opener itself.
    PumpFor(300);
    EXPECT_EQ(client->created, 1);
    EXPECT_EQ(client->popups.size(), 1u);
    EXPECT_TRUE(CloseAndWait(b, client));
  }
}

TEST(CefBrowser, AllowedPopupBecomesABrowser) {
  CefRefPtr<TestClient> client = new TestClient();
  client->cancel_popups = false;
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/popup"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
  b->GetMainFrame()->ExecuteJavaScript("window.open('" + Pages().Url("/one") + "', 'win')", "", 0);
  // The popup reports to the opener's client, so creation number 2 and the popup's address both
  // show up in the same object.
  ASSERT_TRUE(PumpUntil([&] {
    return client->created == 2 &&
           std::find(client->addresses.begin(), client->addresses.end(), Pages().Url("/one")) != client->addresses.end();
  }));
  EXPECT_EQ(client->popups.size(), 1u);
  EXPECT_TRUE(CloseAndWait(b, client));
  // The popup's browser is closed by shutdown.
}

TEST(CefBrowser, ResizingTheWindowResizesThePage) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/one"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
  SetWindowPos(b->GetHost()->GetWindowHandle(), nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  // The script reads the size only once, so the resize must have reached the page before it runs;
  // a later resize would not correct the title.
  PumpFor(200);
  b->GetMainFrame()->ExecuteJavaScript("document.title = 'size ' + innerWidth + 'x' + innerHeight", "", 0);
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle("size 500x300"); })) << (client->titles.empty() ? "" : client->titles.back());
  EXPECT_TRUE(CloseAndWait(b, client));
}

TEST(CefBrowser, TasksPostedFromAnotherThreadRunOnTheUiThread) {
  struct Flag : CefTask {
    bool on_ui = false, ran = false;
    void Execute() override {
      ran = true;
      on_ui = CefCurrentlyOn(TID_UI);
    }
    IMPLEMENT_REFCOUNTING(Flag);
  };
  // The test's own reference keeps the task alive after it has run, so its fields can still be
  // read.
  CefRefPtr<Flag> t = new Flag();
  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
  // Starts as true so that the later check for false passes only if the thread really stored its
  // answer. The join makes that value safe to read here.
  bool other = true;
  std::thread th([&] {
    other = CefCurrentlyOn(TID_UI);
    CefPostTask(TID_UI, t.get());
  });
  th.join();
  EXPECT_FALSE(other);
  ASSERT_TRUE(PumpUntil([&] { return t->ran; }));
  EXPECT_TRUE(t->on_ui);
}

TEST(CefBrowser, RunMessageLoopDispatchesWindowMessagesAndTasksUntilQuit) {
  // Static so that the window procedure can use it without a capture; only a lambda without
  // captures converts to a plain function pointer.
  static int seen = 0;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpszClassName = u"CefLoopProbe";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER + 7) seen = static_cast<int>(w);
    return DefWindowProcW(h, m, w, l);
  };
  RegisterClassExW(&wc);
  // A message-only window: it is never shown but still receives posted messages through the
  // thread's queue.
  HWND probe = CreateWindowExW(0, u"CefLoopProbe", u"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(probe);
  struct Quit : CefTask {
    HWND probe;
    explicit Quit(HWND p) : probe(p) {}
    void Execute() override {
      // The window message posted before must have been handled by now.
      if (seen == 5) CefQuitMessageLoop();
    }
    IMPLEMENT_REFCOUNTING(Quit);
  };
  // Posted before the loop starts, so the message waits in the queue until CefRunMessageLoop
  // dispatches it and the procedure stores 5 in seen.
  PostMessageW(probe, WM_USER + 7, 5, 0);
  std::thread th([probe] { CefPostDelayedTask(TID_UI, new Quit(probe), 50); });
  // Waits only until the task has been posted; the task itself runs later, inside the loop below.
  th.join();
  // A second task makes sure the loop ends even if the first came too early.
  CefPostDelayedTask(TID_UI, new Quit(probe), 300);
  CefRunMessageLoop();
  EXPECT_EQ(seen, 5);
  DestroyWindow(probe);
}
