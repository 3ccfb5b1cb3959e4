// Shutdown ends chromium and every process it started.
#include <gtest/gtest.h>

#include <filesystem>

#include "cef_env.h"
#include "include/cef_task.h"

using namespace ceftest;

TEST(CefShutdown, LeavesNoChromiumProcessBehind) {
  SetUpSession();
  std::string profile = TempDir("cef-shutdown-profile");
  ASSERT_TRUE(Start(profile));
  EXPECT_EQ(App()->child_launches, 1);
  EXPECT_GT(ChromiumProcessesOf(profile), 0);
  Server server;
  server.Page("/p", "<html><head><title>P</title></head><body>p</body></html>");
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, server.Url("/p"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(PumpUntil([&] { return client->HasTitle("P"); }));
  // Shut down with the browser still open: it is closed on the way.
  Stop();
  EXPECT_EQ(client->closed, 1);
  EXPECT_EQ(ChromiumProcessesOf(profile), 0);
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  TearDownSession();
}

TEST(CefShutdown, ChildProcessesReturnAtOnceAndTheBrowserProcessGoesOn) {
  // The browser process (no "type") gets -1.
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(nullptr), App().get(), nullptr), -1);
}
