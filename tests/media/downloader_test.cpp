// The HTTP downloader against a local server, results pumped on this thread.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ECHttpDownloader.h"
#include "TaskEventSinks.h"
#include "local_http_server.h"
#include "test_http_server.h"
#include "media_test_support.h"
#include "temp_folder.h"

namespace {

using EasyCurl::CHttpRequest;

// One progress call as it arrived, with the id of the thread that ran it, so a test can check the
// byte arithmetic and the thread after the download has ended.
struct Progress {
  LONGLONG total, now;
  DWORD delta;
  DWORD thread;
};
// One completion of either kind. A file completion has no body and sets dataNull with size 0. A
// buffer completion copies its bytes into data, and dataNull tells a null pointer from an empty
// body, which look alike in the string.
struct Completion {
  DWORD taskId;
  int result;
  std::string path;
  std::string data;
  bool dataNull;
  DWORD size;
  long status;
  void* userData;
  DWORD thread;
};

// Records the downloader's events and judges nothing; the tests assert on the two vectors later.
// The sink is built from this object's address and forwards to the three handlers.
class Owner {
 public:
  Owner() : sink(this) {
    sink->onProgress = &Owner::OnDownloadProgress;
    sink->onFileComplete = &Owner::OnDownloadFileComplete;
    sink->onBufferComplete = &Owner::OnDownloadBufferComplete;
  }
  HRESULT OnDownloadProgress(DWORD, const HttpRequestPtr&, const HttpResponsePtr&, LPCWSTR, void*,
                             LONGLONG total, LONGLONG now, DWORD delta) {
    progress.push_back({total, now, delta, GetCurrentThreadId()});
    return 0;
  }
  HRESULT OnDownloadFileComplete(DWORD id, int result, const HttpRequestPtr&,
                                 const HttpResponsePtr& response, LPCWSTR path, void* userData) {
    // Status 0 stands for "no response", so a failed connection can be told from an HTTP status.
    done.push_back({id, result, win32::Utf16ToUtf8(path), "", true, 0,
                    response ? response->GetStatusCode() : 0, userData, GetCurrentThreadId()});
    return 0;
  }
  HRESULT OnDownloadBufferComplete(DWORD id, int result, const HttpRequestPtr&,
                                   const HttpResponsePtr& response, const BYTE* data, DWORD size,
                                   void* userData) {
    // The bytes are copied here, so later checks don't depend on how long the downloader keeps its
    // buffer. Null gets its own branch because a std::string must not be built from a null
    // pointer.
    done.push_back({id, result, "",
                    data ? std::string(reinterpret_cast<const char*>(data), size) : std::string(),
                    data == nullptr, size, response ? response->GetStatusCode() : 0, userData,
                    GetCurrentThreadId()});
    return 0;
  }
  IECHttpDownloadEvent* listener() { return sink.get(); }
  std::vector<Progress> progress;
  std::vector<Completion> done;
  // Declared after the vectors, so it is destroyed before them.
  CECHttpDownloadEventPtr<Owner> sink;
};

// The limit covers the whole transfer, not just the connection. A test that wants a timeout passes
// a shorter one.
std::shared_ptr<CHttpRequest> Request(const std::string& url, long timeoutMs = 10000) {
  auto r = std::make_shared<CHttpRequest>();
  r->SetUrl(CString(win32::Utf8ToUtf16(url)));
  EasyCurl::SetOpt(r->GetHandle(), CURLOPT_TIMEOUT_MS, timeoutMs);
  return r;
}

// A file that can't be opened gives an empty string, so the size alone doesn't tell a missing file
// from an empty one.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mediatest::LoadNetLibrary()); }
  // Runs before the fixture's members are destroyed, so the server and the folder still exist
  // while the downloader shuts down.
  void TearDown() override { CECHttpDownloader::Uninit(); }
  bool WaitDone(Owner& o, size_t n, unsigned ms = 10000) {
    return mediatest::PumpUntil([&] { return o.done.size() >= n; }, ms);
  }
  LocalHttpServer server;
  TempFolder dir;
};

TEST_F(DownloaderTest, FileDownloadReportsProgressOnTheUiThreadThenCompletesOnce) {
  Owner o;
  CECHttpDownloader* d = CECHttpDownloader::GetInstance();
  int tag = 0;
  uint32_t id = d->AddTask(Request(server.Url("/drip/40000/4000/10")), o.listener(), &tag,
                           dir.Wide("video file.bin"), u"key-1");
  ASSERT_EQ(id, 1u);
  EXPECT_EQ(d->FindTask(u"key-1"), id);
  EXPECT_EQ(d->FindTask(u""), 0u);
  EXPECT_EQ(d->FindTask(u"key-2"), 0u);
  ASSERT_TRUE(WaitDone(o, 1));
  // The repeated done messages find no task: still one completion.
  mediatest::PumpUntil([] { return false; }, 700);
  // The predicate above never holds, so the pump runs its full 700 ms and a second completion
  // would have been dispatched by now.
  ASSERT_EQ(o.done.size(), 1u);
  const Completion& c = o.done[0];
  EXPECT_EQ(c.taskId, id);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.status, 200);
  EXPECT_EQ(c.userData, &tag);
  EXPECT_EQ(c.thread, GetCurrentThreadId());
  EXPECT_EQ(c.path, win32::Utf16ToUtf8(dir.Wide("video file.bin").Str()));
  std::string bytes = ReadAll(dir.Path() + "/video file.bin");
  ASSERT_EQ(bytes.size(), 40000u);
  // Index 39999 is the last byte, so this checks that the tail holds the right content and not
  // just that the length fits.
  EXPECT_EQ(bytes[39999], LocalHttpServer::Pattern(39999));

  ASSERT_FALSE(o.progress.empty());
  // Each delta must equal the growth since the previous call: after now = 4000, a call with now =
  // 10000 has to carry delta 6000. A lost or repeated step breaks either this or the sum.
  LONGLONG sum = 0, last = 0;
  for (const Progress& p : o.progress) {
    EXPECT_EQ(p.thread, GetCurrentThreadId());
    EXPECT_GE(p.now, last);
    EXPECT_EQ(p.now - last, static_cast<LONGLONG>(p.delta));
    sum += p.delta;
    last = p.now;
  }
  EXPECT_EQ(sum, 40000);
  EXPECT_EQ(o.progress.back().total, 40000);
  EXPECT_EQ(d->TaskCount(), 0u);
  EXPECT_EQ(d->FindTask(u"key-1"), 0u);
}

// Without a path and key the body goes to memory and arrives through the buffer callback.
TEST_F(DownloaderTest, MemoryDownloadHandsOverTheBody) {
  Owner o;
  uint32_t id = CECHttpDownloader::GetInstance()->AddTask(Request(server.Url("/file/3000")),
                                                          o.listener(), nullptr);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitDone(o, 1));
  EXPECT_EQ(o.done[0].result, 1);
  EXPECT_FALSE(o.done[0].dataNull);
  ASSERT_EQ(o.done[0].size, 3000u);
  EXPECT_EQ(o.done[0].data[2999], LocalHttpServer::Pattern(2999));
}

// Result 0 is also what the aborted and stalled downloads report, so the result alone doesn't tell
// an empty body from a failure.
TEST_F(DownloaderTest, EmptyBodyInMemoryCompletesWithZeroAndNull) {
  Owner o;
  CECHttpDownloader::GetInstance()->AddTask(Request(server.Url("/empty")), o.listener(), nullptr);
  ASSERT_TRUE(WaitDone(o, 1));
  EXPECT_EQ(o.done[0].result, 0);
  EXPECT_TRUE(o.done[0].dataNull);
  EXPECT_EQ(o.done[0].size, 0u);
}

// Result 1 says that the transfer ran to its end, not that the server agreed. A listener has to
// look at the status itself.
TEST_F(DownloaderTest, HttpErrorStatusIsLeftToTheListener) {
  Owner o;
  CECHttpDownloader::GetInstance()->AddTask(Request(server.Url("/status/404")), o.listener(),
                                            nullptr, dir.Wide("e.bin"), u"");
  ASSERT_TRUE(WaitDone(o, 1));
  EXPECT_EQ(o.done[0].result, 1);
  EXPECT_EQ(o.done[0].status, 404);
}

TEST_F(DownloaderTest, AbortMidwayEndsTheTransferAndReportsFailure) {
  Owner o;
  CECHttpDownloader* d = CECHttpDownloader::GetInstance();
  uint32_t id = d->AddTask(Request(server.Url("/drip/1000000/1000/5")), o.listener(), nullptr,
                           dir.Wide("cut.bin"), u"big");
  // Waits for the first bytes, so that the abort hits a running transfer and not a queued task.
  ASSERT_TRUE(
      mediatest::PumpUntil([&] { return !o.progress.empty() && o.progress.back().now > 0; }, 5000));
  auto t0 = std::chrono::steady_clock::now();
  d->AbortTask(id);
  ASSERT_TRUE(WaitDone(o, 1, 3000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  // A cut-short file is not reported as a finished download.
  EXPECT_EQ(o.done[0].result, 0);
  EXPECT_LT(ReadAll(dir.Path() + "/cut.bin").size(), 1000000u);
}

TEST_F(DownloaderTest, StalledServerEndsWithTheTimeOutAsFailure) {
  // A header announcing 100000 bytes, 100 of them, then silence.
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n"
                       "Content-Type: application/octet-stream\r\n\r\n";
  for (size_t i = 0; i < 100; ++i) answer += LocalHttpServer::Pattern(i);
  // With the connection held open the client sees neither the missing 99900 bytes nor an end, so
  // the request's own 800 ms limit has to finish it.
  RawHttpServer stalled(answer, /*hold=*/true);
  Owner o;
  CECHttpDownloader::GetInstance()->AddTask(Request(stalled.url("/x"), 800), o.listener(), nullptr,
                                            dir.Wide("stalled.bin"), u"");
  ASSERT_TRUE(WaitDone(o, 1, 5000));
  EXPECT_EQ(o.done[0].result, 0);
}

// Id 0 means that no task was made; the count confirms that nothing was queued.
TEST_F(DownloaderTest, MissingRequestQueuesNothing) {
  Owner o;
  EXPECT_EQ(CECHttpDownloader::GetInstance()->AddTask(nullptr, o.listener(), nullptr), 0u);
  EXPECT_EQ(CECHttpDownloader::GetInstance()->TaskCount(), 0u);
}

// The extra reference keeps the sink alive after its Owner is destroyed. A completion that still
// reached the handlers would write into vectors that no longer exist.
TEST_F(DownloaderTest, CompletionAfterTheOwnerWentRunsNothing) {
  CComPtr<IECHttpDownloadEvent> listener;
  {
    Owner o;
    listener = o.listener();
    // Nothing pumps messages inside this block, so the completion can be dispatched on this thread
    // only after the Owner is gone.
    CECHttpDownloader::GetInstance()->AddTask(Request(server.Url("/file/10")), listener, nullptr);
  }
  ASSERT_TRUE(mediatest::PumpUntil(
      [] { return CECHttpDownloader::GetInstance()->TaskCount() == 0; }, 5000));
}

}  // namespace
