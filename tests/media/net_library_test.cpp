// The network function table filled by the network support library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include "NetLibrary.h"

namespace {

// Loads the network support library through InitNetLibrary and compares the function table it
// fills with the addresses libcurl itself exports. LibraryPath names the library to load,
// CurlSymbol looks up the expected addresses, and the tests read the shared record that
// GetNetTable returns. The outcome of the first load is kept for the process, so the cases that
// need a failed or still empty table run in death-test children, while the others load the library
// first.
const char16_t* LibraryPath() {
  static const std::u16string path = win32::Utf8ToUtf16(TYX_BIN_DIR) + u"/Durnap64.dll";
  return path.c_str();
}

// RTLD_NOLOAD yields a handle only when libcurl is already in the process. The expected addresses
// therefore come from the copy that the support library brought in, and null means it brought in
// none.
void* CurlSymbol(const char* name) {
  void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  return curl ? dlsym(curl, name) : nullptr;
}

TEST(NetLibrary, TwoThreadsLoadTheTableOnceWithLibcurlsOwnFunctions) {
  BOOL a = FALSE, b = FALSE;
  // The threads write separate flags that are read after both joins, so the flags need no lock.
  std::thread t1([&] { a = InitNetLibrary(LibraryPath()); });
  std::thread t2([&] { b = InitNetLibrary(LibraryPath()); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EasyCurl::NetTableRecord* t = EasyCurl::GetNetTable();
  // State 1 is the kept success; the failure test below expects 2.
  EXPECT_EQ(t->state.load(), 1);
  ASSERT_NE(t->module, nullptr);

  const struct {
    EasyCurl::NetFunction index;
    const char* name;
  } entries[] = {
      {EasyCurl::kNetEasyCleanup, "curl_easy_cleanup"},
      {EasyCurl::kNetEasyGetInfo, "curl_easy_getinfo"},
      {EasyCurl::kNetEasyInit, "curl_easy_init"},
      {EasyCurl::kNetEasyPerform, "curl_easy_perform"},
      {EasyCurl::kNetEasySetOpt, "curl_easy_setopt"},
      {EasyCurl::kNetGlobalInit, "curl_global_init"},
      {EasyCurl::kNetSlistAppend, "curl_slist_append"},
      {EasyCurl::kNetSlistFreeAll, "curl_slist_free_all"},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    void* expected = CurlSymbol(e.name);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(t->functions[e.index]), expected);
  }
  // Later calls answer from the kept outcome, whatever their path.
  EXPECT_TRUE(InitNetLibrary(u"/nowhere/Durnap64.dll"));
}

TEST(NetLibrary, SetOptAndGetInfoGoThroughTheTable) {
  ASSERT_TRUE(InitNetLibrary(LibraryPath()));
  auto init = EasyCurl::NetFunctionAt<CURL* (*)()>(EasyCurl::kNetEasyInit);
  auto cleanup = EasyCurl::NetFunctionAt<void (*)(CURL*)>(EasyCurl::kNetEasyCleanup);
  ASSERT_NE(init, nullptr);
  CURL* h = init();
  ASSERT_NE(h, nullptr);
  // No transfer runs here. libcurl reports the URL just set as the effective one, so reading it
  // back shows that both calls reached the same handle.
  EXPECT_EQ(EasyCurl::SetOpt(h, CURLOPT_URL, "http://127.0.0.1:9/x"), 0);
  char* url = nullptr;
  EXPECT_EQ(EasyCurl::GetInfo(h, CURLINFO_EFFECTIVE_URL, &url), 0);
  ASSERT_NE(url, nullptr);
  // The string belongs to the handle, so it is compared before cleanup.
  EXPECT_STREQ(url, "http://127.0.0.1:9/x");
  cleanup(h);
}

// A failed load is kept for the process, so each case runs in a child started
// afresh (threadsafe death tests re-run the binary) where nothing is loaded yet.
struct FailCase {
  const char* name;
  std::u16string path;
};

TEST(NetLibrary, FailedLoadIsKeptForTheProcess) {
  const FailCase cases[] = {
      {"missing file", u"/nowhere/Durnap64.dll"},
      {"library without InitLibs", u"libz.so.1"},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The second call passes the good path, so its failure shows that the first outcome was kept.
    // The child exits with 0 only if both calls fail, the module is null and the state is 2.
    EXPECT_EXIT(
        {
          BOOL first = InitNetLibrary(c.path.c_str());
          BOOL second = InitNetLibrary(LibraryPath());
          bool freed = EasyCurl::GetNetTable()->module == nullptr;
          std::exit(!first && !second && freed && EasyCurl::GetNetTable()->state.load() == 2 ? 0
                                                                                             : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(NetLibrary, NoEntryBeforeTheLibraryIsLoaded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in a child because another test may already have filled the table in this process. With
  // no entry to call, SetOpt answers 2.
  EXPECT_EXIT(
      {
        int r = EasyCurl::SetOpt(static_cast<CURL*>(nullptr), CURLOPT_TIMEOUT_MS, 10L);
        std::exit(r == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
