// Scheme handlers answering a page's image and video, ranges included.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cef_env.h"
#include "include/cef_parser.h"
#include "include/cef_scheme.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"

using namespace ceftest;

namespace {

// Empty until MakeMedia runs; the cleanup below and the second test both take emptiness to mean
// that no folder exists yet.
std::string g_dir;
// The media folder goes with the test process.
struct RemoveMediaAtExit {
  // g_dir is defined before g_removeMedia, so it is destroyed after it and is still valid here.
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~RemoveMediaAtExit() {
    std::error_code ec;
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
  }
} g_removeMedia;

// Serves the file named by the query: ranged requests from their start to
// the end with 206, others whole with 200.
struct RangeHandler : CefResourceHandler {
  RangeHandler(const std::string& path, int64_t start) : path_(path), start_(start) {}
  // A file that cannot be opened still returns true: stream_ stays null and size_ stays 0, and
  // GetResponseHeaders turns that into a 416.
  bool Open(CefRefPtr<CefRequest> request, bool& handle_request, CefRefPtr<CefCallback> callback) override {
    stream_ = CefStreamReader::CreateForFile(path_);
    if (stream_) {
      // Measuring the size leaves the stream at its end, so GetResponseHeaders has to seek to
      // start_ before the first Read.
      stream_->Seek(0, SEEK_END);
      size_ = stream_->Tell();
    }
    // Answer later through the callback, as a handler that waits for its data does.
    handle_request = false;
    callback->Continue();
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString& redirect) override {
    // The type comes from the text after the last dot, so clip.mp4 is looked up as "mp4".
    response->SetMimeType(CefGetMimeType(path_.substr(path_.rfind('.') + 1)));
    CefResponse::HeaderMap h;
    // The test page reads the answers with fetch(), across origins.
    h.emplace("Access-Control-Allow-Origin", "*");
    h.emplace("Access-Control-Expose-Headers", "Content-Range");
    // The first byte asked for must exist: in a file of 10 bytes, start 9 is the last that can be
    // served and start 10 gives 416. This answer carries no Content-Range.
    if (!stream_ || start_ >= size_) {
      response->SetHeaderMap(h);
      response->SetStatus(416);
      length = -1;
      return;
    }
    stream_->Seek(start_, SEEK_SET);
    // The last position is inclusive while the length is a count: start 4 of 10 bytes gives "bytes
    // 4-9/10" and a length of 6.
    h.emplace("Content-Range", "bytes " + std::to_string(start_) + "-" + std::to_string(size_ - 1) + "/" +
                                   std::to_string(size_));
    h.emplace("Accept-Ranges", "bytes");
    response->SetHeaderMap(h);
    response->SetStatus(206);
    response->SetStatusText("Partial Content");
    length = size_ - start_;
  }
  bool Read(void* out, int n, int& got, CefRefPtr<CefResourceReadCallback> callback) override {
    // With an element size of 1 the result is a byte count. Each call goes on where the last one
    // stopped, and a count of 0 at the end of the file returns false, which ends the body.
    got = static_cast<int>(stream_->Read(out, 1, static_cast<size_t>(n)));
    return got > 0;
  }
  void Cancel() override {}
  std::string path_;
  int64_t start_;
  int64_t size_ = 0;
  CefRefPtr<CefStreamReader> stream_;
  IMPLEMENT_REFCOUNTING(RangeHandler);
};

struct Factory : CefSchemeHandlerFactory {
  std::vector<std::string> seen;  // "<name> <range or ->"
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme, CefRefPtr<CefRequest> request) override {
    CefURLParts parts;
    if (!CefParseURL(request->GetURL(), parts)) return nullptr;
    std::string name = CefString(&parts.query).ToString();
    // A name with a slash is refused, so the path is g_dir plus a single component.
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    std::string path = g_dir + "/" + name;
    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    std::string range;
    for (auto& kv : headers) {
      if (kv.first.ToString() == "Range") range = kv.second.ToString();
    }
    // Noted before the file is opened, so a request for a missing file leaves an entry too.
    seen.push_back(name + " " + (range.empty() ? "-" : range));
    // atoll stops at the first character that is not a digit, so "bytes=4-" gives 4. An end
    // position after the dash is ignored.
    if (range.compare(0, 6, "bytes=") == 0) return new RangeHandler(path, std::atoll(range.c_str() + 6));
    CefRefPtr<CefStreamReader> r = CefStreamReader::CreateForFile(path);
    if (!r) return nullptr;
    CefResponse::HeaderMap h;
    h.emplace("Access-Control-Allow-Origin", "*");
    return new CefStreamResourceHandler(200, "OK", CefGetMimeType(path.substr(path.rfind('.') + 1)), h, r);
  }
  IMPLEMENT_REFCOUNTING(Factory);
};

bool MakeMedia() {
  g_dir = TempDir("cef-scheme-media");
  std::string png = g_dir + "/red.png", mp4 = g_dir + "/clip.mp4";
  // The clip has 4 seconds at 25 frames a second, and -g 25 puts at most 25 frames between key
  // frames, so a seek to second 3 has one close by. The faststart flag moves the index to the
  // front, which lets a player read the duration without fetching the end first. The && skips the
  // clip if the image fails.
  std::string cmd = std::string(TYX_FFMPEG) + " -loglevel error -y -f lavfi -i color=c=red:s=32x16 -frames:v 1 " + png +
                    " && " + TYX_FFMPEG +
                    " -loglevel error -y -f lavfi -i testsrc2=s=160x90:r=25:d=4 -c:v libx264 -pix_fmt yuv420p "
                    "-g 25 -movflags +faststart " + mp4;
  // The test's own fixed arguments, no outside input.
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST(CefScheme, AnswersAPagesImageAndSeeksItsVideoByRanges) {
  ASSERT_TRUE(MakeMedia());
  CefRefPtr<Factory> factory = new Factory();
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "file", factory.get()));
  Server server;
  server.Page("/media",
              "<html><head><title>media</title><script>"
              "var s = [];"
              "function show(x){ s.push(x); document.title = s.join(' '); }"
              "</script></head><body>"
              "<img src='https://file/?red.png' onload=\"show('img' + this.naturalWidth + 'x' + this.naturalHeight)\""
              " onerror=\"show('imgerror')\">"
              "<video muted preload='auto' src='https://file/?clip.mp4'"
              " onloadedmetadata=\"show('dur' + Math.round(this.duration)); this.currentTime = 3;\""
              " onseeked=\"show('seeked' + Math.floor(this.currentTime))\""
              " onerror=\"show('videoerror' + this.error.code)\"></video>"
              "</body></html>");
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, server.Url("/media"));
  ASSERT_TRUE(b);
  // The page adds each result to one growing title, so the latest title holds them all, whichever
  // of image and video finishes first.
  auto has = [&](const std::string& part) {
    return !client->titles.empty() && client->titles.back().find(part) != std::string::npos;
  };
  EXPECT_TRUE(PumpUntil([&] { return has("img32x16") && has("seeked3"); }, 20000))
      << (client->titles.empty() ? "" : client->titles.back());
  bool ranged = false, whole = false;
  for (auto& s : factory->seen) {
    // The video has to have been asked for with a range at least once, and the image without one,
    // so both branches of Factory::Create were taken.
    if (s.rfind("clip.mp4 bytes=", 0) == 0) ranged = true;
    if (s == "red.png -") whole = true;
  }
  EXPECT_TRUE(ranged);
  EXPECT_TRUE(whole);
  EXPECT_TRUE(CloseAndWait(b, client));
  EXPECT_TRUE(CefClearSchemeHandlerFactories());
}

TEST(CefScheme, RangesPastTheEndAndMissingFilesFail) {
  // Makes the folder when this test runs alone; after the test above, g_dir is already set and is
  // used again.
  if (g_dir.empty()) {
    ASSERT_TRUE(MakeMedia());
  }
  {
    // The unnamed stream closes at the end of this statement, so the 10 bytes are in the file
    // before the page asks for them.
    std::ofstream(g_dir + "/small.txt") << "0123456789";
  }
  CefRefPtr<Factory> factory = new Factory();
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "file", factory.get()));
  Server server;
  server.Page("/fetch",
              "<html><head><title>f</title></head><body><script>"
              "async function go(){ var out = [];"
              " for (const [u, r] of [['small.txt', 'bytes=4-'], ['small.txt', 'bytes=10-'], ['small.txt', ''],"
              "                        ['none.txt', '']]) {"
              "  try { const h = r ? {Range: r} : {};"
              "    const res = await fetch('https://file/?' + u, {headers: h});"
              "    out.push(res.status + ':' + (res.headers.get('content-range') || '') + ':' + await res.text());"
              "  } catch (e) { out.push('failed'); } }"
              " document.title = out.join(' '); }"
              "go();</script></body></html>");
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> b = NewBrowser(client, server.Url("/fetch"));
  ASSERT_TRUE(b);
  // One entry per fetch, as status:content-range:body. Start 4 returns the last six digits, start
  // 10 is just past the end, the request without a range gets the whole file and no Content-Range,
  // and the missing file makes fetch() itself reject.
  const std::string expected = "206:bytes 4-9/10:456789 416:: 200::0123456789 failed";
  EXPECT_TRUE(PumpUntil([&] { return client->HasTitle(expected); }, 15000))
      << (client->titles.empty() ? "" : client->titles.back());
  EXPECT_TRUE(CloseAndWait(b, client));
  EXPECT_TRUE(CefClearSchemeHandlerFactories());
}
