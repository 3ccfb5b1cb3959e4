// The launcher and the host run as the application runs them, over headless
// chromium, with the stand-in for the application on the other end.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "IPCMessages.h"
#include "base64_text.h"
#include "lumetra_standin.h"
#include "quillet_process.h"

using quillettest::LumetraStandIn;
using quillettest::Received;

namespace {

// Builds a message on the heap, with the parameters in the given order, converted from UTF-8 to
// UTF-16. The tests pass the result straight to Send and don't delete it themselves.
CParasHelper* Message(LPCWSTR name, const std::vector<std::string>& params) {
  auto* m = new CParasHelper();
  m->m_name = name;
  for (const auto& p : params) m->AddParam(CString(win32::Utf8ToUtf16(p)));
  return m;
}

// Callback for nftw. A non-zero result from remove stops the walk, and remove takes a folder only
// when it is empty, so the walk must visit contents before their folder.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

class HostTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the template in place, so it has to be a writable array and not a string
  // literal. The www folder must exist before the first Page call, because ofstream creates files
  // but not folders.
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    folder_ = tmpl;
    mkdir((folder_ + "/www").c_str(), 0755);
    lumetra_.reset(new LumetraStandIn(folder_));
  }
  void TearDown() override {
    lumetra_.reset();
    nftw(folder_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  }
  // The name is relative to www, and the page is later addressed as Url("/" + name). The stream is
  // a temporary, so the file is closed and complete when the statement ends.
  void Page(const std::string& name, const std::string& html) {
    std::ofstream(folder_ + "/www/" + name, std::ios::binary) << html;
  }
  // Start: the host announced, one view on the page, its load done.
  void Start(const std::string& page, DWORD viewId = 1, const std::vector<std::string>& extra = {}) {
    // A failed ASSERT leaves only this helper and not the test that called it, which is why the
    // tests wrap Start in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(lumetra_->StartHost(7, extra));
    const std::string url = lumetra_->Url("/" + page);
    ASSERT_TRUE(lumetra_->CreateView(viewId, url));
    // The last argument, false, leaves the message in the queue, so a test can still wait for the
    // same load after Start and check its other parameters.
    ASSERT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnDocumentComplete",
                                  [&](const Received& r) { return r.Param(2) == url; }, 20000,
                                  false));
  }
  // Call: the next IPC_View_CallClientMethod's request text.
  std::string Call(DWORD timeoutMs = 20000) {
    auto m = lumetra_->WaitFor("IPC_View_CallClientMethod", nullptr, timeoutMs);
    return m ? m->Param(1) : std::string("<none>");
  }
  // Sends the script and returns without waiting for it to run. A test sees the effect only
  // through a later message, such as a title change or a CallPCClientMethod call made by the
  // script.
  void Exec(const std::string& script, DWORD viewId = 1) {
    IPC_View_ExecScript exec;
    exec.viewId = viewId;
    exec.script = CString(win32::Utf8ToUtf16(script));
    exec.number = 1;
    lumetra_->Send(exec.GetParas());
  }
  std::string folder_;
  // Held by pointer so that SetUp can create it once the folder exists and TearDown can end it
  // before the folder is removed.
  std::unique_ptr<LumetraStandIn> lumetra_;
};

TEST_F(HostTest, AnnouncesItselfAndReportsTheViewsLoad) {
  Page("first.html", "<html><head><title>First page</title></head><body>x</body></html>");
  ASSERT_NO_FATAL_FAILURE(Start("first.html"));
  const std::string url = lumetra_->Url("/first.html");
  // The URL sits at a different index in each message, 1 for the address change and 2 for the
  // completed load. The inner lambda copies i, since it is used after the outer call has returned.
  auto byUrl = [&](size_t i) { return [&, i](const Received& r) { return r.Param(i) == url; }; };
  auto address = lumetra_->WaitFor("IPC_ViewHost_OnUrlChange", byUrl(1));
  ASSERT_TRUE(address);
  EXPECT_EQ(address->Param(0), "1");
  auto title = lumetra_->WaitFor("IPC_ViewHost_OnTitleChange",
                                 [](const Received& r) { return r.Param(1) == "First page"; });
  ASSERT_TRUE(title);
  EXPECT_EQ(title->Param(0), "1");
  auto done = lumetra_->WaitFor("IPC_ViewHost_OnDocumentComplete", byUrl(2));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->params, (std::vector<std::string>{"1", "0", url, "", "0", "0"}));
}

TEST_F(HostTest, PageFunctionsReachTheApplicationAsTheirMessages) {
  // The first five calls must each be dropped: a name in the wrong case, a missing argument, an
  // empty string, an object in place of a string, and an argument too many. The rest are valid,
  // including the fractional width 1.5.
  Page("calls.html", R"(<html><body><script>
    invokeLm("GetClientSize", 1, 2);
    invokeLm("getclientsize", 800);
    CallPCClientMethod("");
    CallPCClientMethod({});
    CloseWindow(1);
    invokeLm("getclientsize", 800, 600);
    invokeLm("getclientsize", 1.5, 600);
    RecordPlayHistory("a", "b", 3, 4, "e", "f", "g", "h");
    SetWndInfo(1, 2, 3, 4, 5, 6);
    SetPopupTitle("t", 1, "u", 2, 3, "v", 4, 5);
    CloseWindow();
    OnSetting();
    CallPCClientMethod('{"method":"Ping","params":{},"callbackName":"cb"}');
  </script></body></html>)");
  ASSERT_NO_FATAL_FAILURE(Start("calls.html"));
  auto next = [&](const std::string& name) {
    auto m = lumetra_->WaitFor(name);
    return m ? m->params : std::vector<std::string>{"<none>"};
  };
  // Ping is the page's last call but is read first. Waiting picks messages by name and leaves the
  // others queued, so the checks below still find theirs.
  EXPECT_EQ(Call(), R"({"method":"Ping","params":{},"callbackName":"cb"})");
  // Messages of one name come out in the order sent. Had one of the two bad size calls got
  // through, it would appear here in place of 800 by 600.
  EXPECT_EQ(next("IPC_View_GetClientSize"), (std::vector<std::string>{"1", "800", "600"}));
  // A width of 1.5 does not void the call: it arrives as 0, neither rounded nor cut to 1, while
  // the height stays 600.
  EXPECT_EQ(next("IPC_View_GetClientSize"), (std::vector<std::string>{"1", "0", "600"}));
  EXPECT_EQ(next("IPC_View_RecordPlayHistory"),
            (std::vector<std::string>{"1", "a", "b", "3", "4", "e", "f", "g", "h"}));
  EXPECT_EQ(next("IPC_View_SetWndInfo"), (std::vector<std::string>{"1", "1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(next("IPC_View_SetPopupTitle"),
            (std::vector<std::string>{"1", "t", "1", "u", "2", "3", "v", "4", "5"}));
  EXPECT_EQ(next("IPC_View_CloseClientWnd"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(next("IPC_View_SettingPopup"), (std::vector<std::string>{"1"}));
  // The calls that break a function's rule sent nothing.
  lumetra_->Pump(300);
  // The waits above have taken the expected messages out of the queue, so a message left under one
  // of these names would come from one of the bad calls.
  for (const Received& r : lumetra_->Messages()) {
    EXPECT_NE(r.name, "IPC_View_GetClientSize");
    EXPECT_NE(r.name, "IPC_View_CallClientMethod");
    EXPECT_NE(r.name, "IPC_View_CloseClientWnd");
  }
}

TEST_F(HostTest, ExecScriptRunsInTheMainFrame) {
  Page("exec.html", "<html><head><title>Before</title></head><body></body></html>");
  ASSERT_NO_FATAL_FAILURE(Start("exec.html"));
  // The sum is worked out inside the page, so the reply {"sum":3} shows that the script was
  // evaluated there and not just passed along.
  Exec("document.title = 'After'; CallPCClientMethod(JSON.stringify({sum: 1 + 2}));");
  EXPECT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnTitleChange",
                                [](const Received& r) { return r.Param(1) == "After"; }));
  EXPECT_EQ(Call(), R"({"sum":3})");
}

TEST_F(HostTest, PopupIsReportedAndNotOpened) {
  Page("popup.html", "<html><body></body></html>");
  ASSERT_NO_FATAL_FAILURE(Start("popup.html"));
  Exec("window.open('http://127.0.0.1:1/new.html', 'side');");
  auto m = lumetra_->WaitFor("IPC_ViewHost_OnNewWindow3");
  ASSERT_TRUE(m);
  // The exact count is asserted before the parameters are read by index, since the URL is expected
  // in the last place, at index 5.
  ASSERT_EQ(m->params.size(), 6u);
  EXPECT_EQ(m->Param(0), "1");
  EXPECT_EQ(m->Param(5), "http://127.0.0.1:1/new.html");
  const std::string context = m->Param(4);
  // The context is JSON text checked by fragments, so the spaces on both sides of each colon are
  // part of what is expected. "side" is the window name given to window.open.
  EXPECT_NE(context.find("\"browsermode\" : 1"), std::string::npos) << context;
  EXPECT_NE(context.find("\"cookieid\" : \"\""), std::string::npos) << context;
  EXPECT_NE(context.find("\"target\" : \"side\""), std::string::npos) << context;
}

// ---- local files ----

std::string Bytes(size_t n) {
  // The letter at offset k is 'a' + k % 26, so the start of a body tells where the read began:
  // offset 990 gives 990 % 26 = 2, a "c", and offset 100 gives 22, a "w".
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(HostTest, LocalFilesAnswerRangesAndTheirFailures) {
  const std::string data = folder_ + "/data.bin";
  std::ofstream(data, std::ios::binary) << Bytes(1000);
  std::ofstream(folder_ + "/empty.bin", std::ios::binary);
  auto fileUrl = [](const std::string& path) { return "https://file/?" + Base64Text(path); };
  // The page is a local file too, so that its fetches are of its own origin.
  std::ofstream(folder_ + "/ranges.html", std::ios::binary) << R"(<html><body><script>
    async function probe(url, range) {
      try {
        const r = await fetch(url, range ? {headers: {Range: range}} : {});
        const body = await r.text();
        return [r.status, r.headers.get('Content-Range'), r.headers.get('Content-Length'),
                body.length, body.slice(0, 2)].join(' ');
      } catch (e) { return 'error'; }
    }
    window.run = async (rows) => {
      const out = [];
      for (const [url, range] of rows) out.push(await probe(url, range));
      CallPCClientMethod(JSON.stringify(out));
    };
  </script></body></html>)";
  // Start only opens pages under www, so the host and the view are set up by hand here for a page
  // with a file URL.
  ASSERT_TRUE(lumetra_->StartHost(7));
  const std::string page = fileUrl(folder_ + "/ranges.html");
  ASSERT_TRUE(lumetra_->CreateView(1, page));
  ASSERT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnDocumentComplete",
                                [&](const Received& r) { return r.Param(2) == page; }));
  const std::string f = fileUrl(data);
  // Each row is a URL and a Range value. The empty value counts as false in the script, so that
  // request carries no Range header. The last two rows ask for an empty file and for a folder.
  Exec("run([['" + f + "','bytes=0-'],['" + f + "','bytes=990-'],['" + f + "','bytes=100-200'],['" +
       f + "','bytes=1000-'],['" + f + "','bytes=-500'],['" + f + "',''],['" + f +
       "','bytes=abc-'],['" + fileUrl(folder_ + "/empty.bin") + "','bytes=0-'],['" +
       fileUrl(folder_) + "','bytes=0-']]);");
  // Each text is status, Content-Range, Content-Length, body length and the first two letters. A
  // missing header is null, which join turns into nothing, hence the double space after 200 and
  // 416. The range 100-200 runs on to the end of the file, 1000 - 100 = 900 bytes, and ranges
  // without a usable start get the whole file with status 200.
  EXPECT_EQ(Call(),
            "[\"206 bytes 0-999/1000 1000 1000 ab\","
            "\"206 bytes 990-999/1000 10 10 cd\","
            "\"206 bytes 100-999/1000 900 900 wx\","
            "\"416  0 0 \","
            "\"200  1000 1000 ab\","
            "\"200  1000 1000 ab\","
            "\"200  1000 1000 ab\","
            "\"416  0 0 \","
            "\"416  0 0 \"]");
}

TEST_F(HostTest, PageShowsALocalImageAndSeeksALocalVideo) {
  const std::string png = folder_ + "/pic.png", mp4 = folder_ + "/clip.mp4";
  ipctest::Peer ff1, ff2;
  ASSERT_TRUE(quillettest::StartProgram(
      ff1, TYX_FFMPEG, {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1",
                        png}));
  // The clip lasts 4 seconds, so the page's seek to 2.5 lands well inside it. The faststart flag
  // moves the index to the front of the file, where a player finds it without reading to the end.
  ASSERT_TRUE(quillettest::StartProgram(
      ff2, TYX_FFMPEG, {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=4",
                        "-pix_fmt", "yuv420p", "-c:v", "libx264", "-movflags", "+faststart", mp4}));
  // Both encoders run side by side. Each must have ended with code 0 before the page loads, or the
  // page could meet a missing or half-written file.
  ASSERT_EQ(ff1.Wait(30000), 0u);
  ASSERT_EQ(ff2.Wait(30000), 0u);
  auto fileUrl = [](const std::string& path) { return "https://file/?" + Base64Text(path); };
  // Handlers are set before each src, so no event can be missed. The error handlers report too,
  // which turns a failed load into a readable mismatch instead of a timeout.
  Page("media.html", R"(<html><body><img id="i"><video id="v" muted></video><script>
    const img = document.getElementById('i');
    img.onload = () => CallPCClientMethod('img ' + img.naturalWidth + 'x' + img.naturalHeight);
    img.onerror = () => CallPCClientMethod('img error');
    img.src = ')" + fileUrl(png) + R"(';
    const v = document.getElementById('v');
    v.onloadedmetadata = () => { v.currentTime = 2.5; };
    v.onseeked = () => CallPCClientMethod('seeked ' + v.currentTime.toFixed(1) + ' ' +
                                          v.videoWidth + 'x' + v.videoHeight);
    v.onerror = () => CallPCClientMethod('video error ' + (v.error && v.error.code));
    v.src = ')" + fileUrl(mp4) + R"(';
  </script></body></html>)");
  ASSERT_NO_FATAL_FAILURE(Start("media.html"));
  std::vector<std::string> calls{Call(), Call()};
  // The image and the video may finish in either order, so the two texts are sorted before they
  // are compared.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"img 64x48", "seeked 2.5 160x120"}));
}

// ---- cookies ----

struct CookieRequest {
  // Block of 4728 bytes shared with the host. The event handle is stored at offset 8, and the
  // reply is described by an 8-byte address at 544 and a 4-byte length at 552.
  BYTE* block = nullptr;
  // Auto-reset and initially unsignalled: a successful wait clears it again, so one CookieRequest
  // can serve several requests in turn.
  HANDLE event = nullptr;
  CookieRequest() {
    win32::ShareProcessMemory(64 * 1024);
    block = static_cast<BYTE*>(VirtualAllocEx(GetCurrentProcess(), nullptr, 4728, MEM_COMMIT,
                                              PAGE_READWRITE));
    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    win32::ShareHandle(event);
    const uint64_t value = reinterpret_cast<uintptr_t>(event);
    // The handle is widened to 64 bits to fill its 8-byte field. If the allocation failed nothing
    // is written, and the test checks block before using the request.
    if (block) std::memcpy(block + 8, &value, sizeof value);
  }
  ~CookieRequest() {
    if (event) CloseHandle(event);
    // MEM_RELEASE frees the whole allocation and requires a size of 0.
    if (block) VirtualFreeEx(GetCurrentProcess(), block, 0, MEM_RELEASE);
  }
  // Names this process and the block's address so the host can reach the block. Base64 keeps
  // characters of the URL from breaking the hand-built JSON. The event field is only the number 1;
  // the handle itself lies in the block.
  std::string Record(const std::string& url) const {
    return "{\"url\":\"" + Base64Text(url) + "\",\"processid\":" +
           std::to_string(GetCurrentProcessId()) + ",\"data\":" +
           std::to_string(reinterpret_cast<uintptr_t>(block)) + ",\"size\":4728,\"event\":1}";
  }
  // Answer: the reply text once the event is signalled (pumping), "<none>" without one.
  std::string Answer(LumetraStandIn& lumetra) {
    // Polls the event with a zero timeout between rounds of pumping. A blocking wait would stop
    // this thread from handling messages while the host works on its answer.
    bool signalled = false;
    ipctest::PumpUntil([&] { return signalled = WaitForSingleObject(event, 0) == WAIT_OBJECT_0; },
                       20000);
    if (!signalled) return "<timeout>";
    uint64_t address = 0;
    uint32_t length = 0;
    std::memcpy(&address, block + 544, 8);
    std::memcpy(&length, block + 552, 4);
    // Clears address and length, 8 + 4 = 12 bytes, so a later answer that sends only the event is
    // not mistaken for the previous reply.
    std::memset(block + 544, 0, 12);
    if (!address || !length) return "<none>";
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
    // Copies the text before its memory is released below, and stops at the first zero byte or at
    // the given length, whichever comes first. Freeing the reply is left to the receiver.
    std::string s(text, strnlen(text, length));
    VirtualFreeEx(GetCurrentProcess(), reinterpret_cast<LPVOID>(static_cast<uintptr_t>(address)), 0,
                  MEM_RELEASE);
    return s;
  }
};


TEST_F(HostTest, CookiesSetAndReadThroughTheRequestContext) {
  Page("cookies.html", R"(<html><body><script>
    document.cookie = 'a=1; path=/';
    document.cookie = 'b=2; path=/';
    CallPCClientMethod('set');
  </script></body></html>)");
  ASSERT_NO_FATAL_FAILURE(Start("cookies.html"));
  // Waits until the page has set its own two cookies, so the reads below can count on them.
  ASSERT_EQ(Call(), "set");
  CookieRequest request;
  ASSERT_TRUE(request.block);
  const std::string url = lumetra_->Url("/cookies.html");
  lumetra_->Send(Message(u"IPC_Process_SetCookie", {"user", url, "c=3; path=/"}));
  // This expiry lies in the past, so the cookie must not show up in the answers below.
  lumetra_->Send(Message(u"IPC_Process_SetCookie", {"user", url, "gone=1; path=/; expires=Wed, 21 Oct 2015 07:28:00 GMT"}));
  // The set messages bring no reply to wait for, so this gives the host time to store the cookies
  // before they are read.
  lumetra_->Pump(300);
  lumetra_->Send(Message(u"IPC_Process_GetCookie", {"default", request.Record(url), "1"}));
  EXPECT_EQ(request.Answer(*lumetra_), "a=1; b=2; c=3");
  // A URL without cookies answers with the event alone.
  lumetra_->Send(Message(u"IPC_Process_GetCookie",
                         {"default", request.Record("http://127.0.0.2/none"), "1"}));
  EXPECT_EQ(request.Answer(*lumetra_), "<none>");
  // Reads the cookies from inside the page as well: the one set by message must be visible to its
  // scripts beside the page's own.
  Exec("CallPCClientMethod(document.cookie);");
  EXPECT_EQ(Call(), "a=1; b=2; c=3");
}


TEST_F(HostTest, ViewCommandsAndWrappedMessagesReachTheView) {
  Page("a.html", "<html><head><title>A</title></head><body></body></html>");
  Page("b.html", "<html><head><title>B</title></head><body></body></html>");
  Page("c.html", "<html><head><title>C</title></head><body></body></html>");
  ASSERT_NO_FATAL_FAILURE(Start("a.html"));
  // The same id again re-parents the browser and announces it again.
  IPC_Process_CreateView again;
  again.viewId = 1;
  again.parent = lumetra_->ViewParent();
  again.width = 640;
  again.height = 480;
  lumetra_->Send(again.GetParas());
  EXPECT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnInitViewReady",
                                [](const Received& r) { return r.Param(0) == "1" && r.Param(1) != "0"; }));
  // A request wrapper around a navigation is handled as the navigation.
  IPC_View_Navigate navigate;
  navigate.viewId = 1;
  navigate.url = CString(win32::Utf8ToUtf16(lumetra_->Url("/b.html")));
  // The navigation is only turned into text for the wrapper and never sent itself, so it is owned
  // and freed here.
  std::unique_ptr<CParasHelper> inner(navigate.GetParas());
  CParasHelper* wrapper = new CParasHelper();
  wrapper->m_name = u"IPC_SendRequest";
  wrapper->AddParam(inner->ToString());
  wrapper->AddParam(u"token-1");
  lumetra_->Send(wrapper);
  EXPECT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnTitleChange",
                                [](const Received& r) { return r.Param(1) == "B"; }));
  // A request record with a block names its URL in base64.
  IPC_View_Navigate byRecord;
  byRecord.viewId = 1;
  byRecord.url = CString(win32::Utf8ToUtf16("{\"url\":\"" + Base64Text(lumetra_->Url("/c.html")) +
                                             "\",\"data\":16,\"size\":600}"));
  lumetra_->Send(byRecord.GetParas());
  EXPECT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnTitleChange",
                                [](const Received& r) { return r.Param(1) == "C"; }));
  // Messages the host takes and ignores, and a view that does not exist.
  lumetra_->Send(Message(u"IPC_Loginenrol_OnChangeLoginState", {"1"}));
  lumetra_->Send(Message(u"IPC_Process_Unknown", {"1"}));
  lumetra_->Send(Message(u"IPC_View_Refresh", {"99"}));
  lumetra_->Send(Message(u"IPC_View_ChangeSize", {"1", "0", "0", "640", "480"}));
  lumetra_->Send(Message(u"IPC_View_Zoom", {"1", "3"}));
  lumetra_->Send(Message(u"IPC_View_CloseDevTools", {"1"}));
  lumetra_->Send(Message(u"IPC_View_Navigate", {"1", "", "0"}));
  lumetra_->Send(Message(u"IPC_Process_FlushStore", {"0"}));
  lumetra_->Send(Message(u"IPC_View_Refresh", {"1"}));
  const std::string c = lumetra_->Url("/c.html");
  EXPECT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnDocumentComplete",
                                [&](const Received& r) { return r.Param(2) == c; }));
  // A wait of 0 asks for the state at this moment, and STILL_ACTIVE is the exit code reported for
  // a running process.
  EXPECT_EQ(lumetra_->WaitHostExit(0), static_cast<DWORD>(STILL_ACTIVE));
}

// ---- ends ----

TEST_F(HostTest, ClosingTheLastViewEndsTheHostAndItsBrowser) {
  Page("end.html", "<html><body>end</body></html>");
  ASSERT_NO_FATAL_FAILURE(Start("end.html"));
  // Makes sure there are browser processes to begin with; otherwise finding none at the end would
  // prove nothing.
  ASSERT_FALSE(lumetra_->BrowserProcesses().empty());
  IPC_View_Close close;
  close.viewId = 1;
  lumetra_->Send(close.GetParas());
  EXPECT_EQ(lumetra_->WaitHostExit(15000), 0u);
  // Child processes may outlive the host for a moment, so they get up to 5 seconds. The check
  // after it decides the result.
  ipctest::PumpUntil([&] { return lumetra_->BrowserProcesses().empty(); }, 5000);
  EXPECT_TRUE(lumetra_->BrowserProcesses().empty());
}

TEST_F(HostTest, WatchdogEndsTheHostWhenTheApplicationWindowGoes) {
  Page("dog.html", "<html><body>dog</body></html>");
  ASSERT_NO_FATAL_FAILURE(Start("dog.html"));
  // No close message is sent for the view, so the host has to notice by itself that the
  // application window is gone.
  lumetra_->CloseChannel();
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(lumetra_->WaitHostExit(6000), 0u);
  // Allows one watchdog period of 3000 ms plus 1500 ms for shutdown. The wait above is longer than
  // this limit, so an exit after, say, 5000 ms fails here on its time and not as a missing exit.
  EXPECT_LE(GetTickCount64() - start, 3000u + 1500u);
  ipctest::PumpUntil([&] { return lumetra_->BrowserProcesses().empty(); }, 5000);
  EXPECT_TRUE(lumetra_->BrowserProcesses().empty());
}


TEST_F(HostTest, HostWithoutApplicationWindowEndsAtTheFirstWatchdogTick) {
  ipctest::Peer host;
  // Must be set before the start, because the child inherits the environment as it is at that
  // moment. It keeps the host's data inside the test folder.
  setenv("XDG_CONFIG_HOME", (folder_ + "/appdata").c_str(), 1);
  const ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(quillettest::StartProgram(host, TYX_BIN_DIR "/Tessara", {"-ptype:12", "-cp:3", "--vx-kv=109"},
                                        false));
  EXPECT_EQ(host.Wait(15000), 0u);
  // The lower bound shows that the host ended at the tick and not right at the start. It is 100 ms
  // under the 3-second period to allow for timer tolerance.
  EXPECT_GE(GetTickCount64() - start, 2900u);
  ipctest::PumpUntil([&] { return lumetra_->BrowserProcesses().empty(); }, 5000);
  EXPECT_TRUE(lumetra_->BrowserProcesses().empty());
}


// Joins byte pairs with the low byte first, so 2F 54 becomes U+542F. The casts to unsigned char
// stop bytes from 80 up being sign-extended over the other half. An odd last byte is dropped, and
// a file that can't be opened gives an empty text.
std::string Utf16File(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return win32::Utf16ToUtf8(text);
}

TEST_F(HostTest, LauncherAndHostWriteTheirLinesToTheLogFile) {
  // An installation of the launcher's own: its configuration beside it, the
  // build's host library and runtime by link (one copy of each in the process).
  const std::string inst = folder_ + "/inst";
  mkdir(inst.c_str(), 0755);
  {
    // The output stream is a temporary and closes at the end of its statement. That matters
    // because Linux refuses to execute a file that is still open for writing.
    std::ifstream from(TYX_BIN_DIR "/Tessara", std::ios::binary);
    std::ofstream(inst + "/Tessara", std::ios::binary) << from.rdbuf();
  }
  // A file made by ofstream has no execute permission, so it is added before the launch.
  chmod((inst + "/Tessara").c_str(), 0755);
  ASSERT_EQ(symlink(TYX_BIN_DIR "/libQuillet_109.so", (inst + "/libQuillet_109.so").c_str()), 0);
  ASSERT_EQ(symlink(TYX_BIN_DIR "/chrome_109", (inst + "/chrome_109").c_str()), 0);
  std::ofstream(inst + "/xLogConfig.ini") << "[Tessara]\nlog=2\n";
  Page("log.html", "<html><body>log</body></html>");
  ASSERT_TRUE(lumetra_->StartHost(7, {}, inst + "/Tessara"));
  const std::string url = lumetra_->Url("/log.html");
  ASSERT_TRUE(lumetra_->CreateView(1, url));
  ASSERT_TRUE(lumetra_->WaitFor("IPC_ViewHost_OnDocumentComplete"));
  IPC_View_Close close;
  close.viewId = 1;
  lumetra_->Send(close.GetParas());
  // The last expected lines are written during shutdown, so the log is read only after the host
  // has ended.
  EXPECT_EQ(lumetra_->WaitHostExit(15000), 0u);
  const std::string log = Utf16File(folder_ + "/appdata/Tessara/Logs/Tessara.log");
  // Each text is looked for anywhere in the log, so their order is not checked. The first two are
  // only beginnings of lines, while those with a line break must also end there. The 7 after -cp
  // is the number given to StartHost.
  for (const std::string& line :
       {std::string("[] wWinMain 启动浏览器进程:-ptype:12 -cp:7 -biw:"),
        std::string("[Tessara_Log] ++++++++++++++++++++++++launch chrome, commandline:-ptype:12"),
        "[Tessara_Log] ++++++++++++++++++++++++chrome, CRenderView::Navigate enter, url:" + url + "\r\n",
        std::string("[Tessara_Log] run chrome, CChromeHandler::OnBeforeClose, CefQuitMessageLoop\r\n"),
        std::string("[Tessara_Log] ++++++++++++++++++++++++exit chrome, leave CefShutdown\r\n"),
        std::string("[] wWinMain 捕获退出时崩溃\r\n")})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// ---- sub-processes ----

TEST(HostSubProcess, ChildProcessTypesEndAtOnce) {
  for (const char* type : {"--type=renderer", "--type=gpu-process", "--type=utility"}) {
    ipctest::Peer peer;
    ASSERT_TRUE(quillettest::StartProgram(peer, TYX_BIN_DIR "/Tessara",
                                          {"-ptype:12", "--vx-kv=109", type}));
    EXPECT_EQ(peer.Wait(10000), 0u) << type;
  }
}

}  // namespace
