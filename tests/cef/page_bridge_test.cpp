// Page functions bound on window and process messages between the two sides.
#include <gtest/gtest.h>

#include "cef_env.h"

using namespace ceftest;

namespace {

// One server is shared by the tests here: the first call builds it and nothing deletes it, so its
// pages stay up until the process ends.
Server& Pages() {
  static Server* s = [] {
    auto* srv = new Server();
    // The page's own script runs after the binding: the functions are there.
    srv->Page("/calls",
              "<html><head><title>start</title><script>"
              "var r = [];"
              "r.push(typeof hostAdd, hostFrame, hostAdd(2, 40));"
              "try { hostAdd(1.5, 2); } catch (e) { r.push('threw:' + e.message); }"
              "r.push(hostKinds(1, 1.5, 'x', true, null, undefined, [1,2,3], {a:1}, function(){}));"
              "var o = hostObject(); r.push(o.name, o.list.join('/'), o.twice(21));"
              "try { hostFrame = 'changed'; } catch (e) {} r.push(hostFrame);"
              "document.title = r.join('|');"
              "</script></head><body></body></html>");
    srv->Page("/sub", "<html><body><iframe src='/inner'></iframe></body></html>");
    srv->Page("/inner", "<html><head><script>parent.document.title = 'inner ' + hostFrame;</script></head></html>");
    return srv;
  }();
  return *s;
}

}  // namespace

TEST(CefPageBridge, PageFunctionsReachTheHandlerAndTheirAnswersReachThePage) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/calls"));
  ASSERT_TRUE(b);
  // The pieces follow the order of r.push: hostAdd(2, 40) gives 42, the 1.5 argument makes it
  // throw, hostKinds writes one mark per argument (the three-element array is a3), and twice(21)
  // gives 42. The closing main shows that assigning 'changed' to hostFrame had no effect.
  const std::string expected =
      "function|main|42|threw:hostAdd needs two integers|i,d,s:x,true,n,u,a3,o,f|made here|7/0.5|42|main";
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle(expected); }))
      << (client->titles.empty() ? "no title" : client->titles.back());
  EXPECT_TRUE(CloseAndWait(b, client));
}

TEST(CefPageBridge, EveryFrameGetsAContextOfItsOwn) {
  CefRefPtr<TestClient> client = new TestClient();
  // The counter may already hold contexts from earlier browsers, so only the growth from here on
  // is checked.
  int before = App()->contexts_created;
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/sub"));
  ASSERT_TRUE(b);
  // The iframe's own script writes this title into its parent, so it proves both that hostFrame is
  // "sub" there and that it was bound before that script ran.
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle("inner sub"); }));
  EXPECT_GE(App()->contexts_created - before, 2);
  // A new document of the main frame is bound again.
  b->GetMainFrame()->LoadURL(Pages().Url("/calls"));
  // Only the latest title counts, and rfind with position 0 matches at the start alone, so the
  // rest of the page's answer is not compared here.
  EXPECT_TRUE(PumpUntil([&] { return !client->titles.empty() && client->titles.back().rfind("function|main|42", 0) == 0; }));
  EXPECT_TRUE(CloseAndWait(b, client));
}

TEST(CefPageBridge, ProcessMessagesTravelBetweenTheTwoSides) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, Pages().Url("/calls"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(PumpUntil([&] { return client->Count("end", true) >= 1; }));
  CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
  ping->GetArgumentList()->SetString(0, "over there");
  b->GetMainFrame()->SendProcessMessage(PID_RENDERER, ping);
  // Sending turns the message read-only, so arguments have to be set before SendProcessMessage; a
  // later SetInt is refused.
  EXPECT_TRUE(ping->IsReadOnly());
  EXPECT_FALSE(ping->GetArgumentList()->SetInt(1, 3));
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& m : client->messages) {
      if (m.name == "pong") return true;
    }
    return false;
  }));
  for (auto& m : client->messages) {
    if (m.name == "pong") {
      EXPECT_EQ(m.args->GetString(0).ToString(), "over there");
    }
  }
  EXPECT_NE(std::find(App()->page_messages.begin(), App()->page_messages.end(), "ping"), App()->page_messages.end());
  EXPECT_TRUE(CloseAndWait(b, client));
}
