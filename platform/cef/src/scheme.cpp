// Scheme handler factories answered through request interception.
#include <algorithm>
#include <cctype>
#include <set>

#include "browser_impl.h"
#include "context.h"
#include "include/cef_parser.h"
#include "include/cef_scheme.h"
#include "request_context_impl.h"
#include "request_impl.h"

namespace cefimpl {

namespace {

// Bodies are sent in one protocol message: a ranged answer is cut into
// pieces of this size (the page asks again for the rest); any other answer
// may not be larger than the second limit.
constexpr int64_t kRangePiece = 8ll << 20;
constexpr int64_t kMaxBody = 64ll << 20;
// A body is asked for in pieces of 64 KiB, so filling one 8 MiB range piece takes at least 128
// reads.
constexpr int kReadSize = 64 << 10;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "bytes 200-999/1000" gives a = 200, b = 999 and total "1000". The total stays text so that "*",
// an unknown size, can be passed on as it came. On false the outputs may already be partly
// written, so they count only after true.
bool ParseContentRange(const std::string& v, int64_t* a, int64_t* b, std::string* total) {
  // "bytes a-b/t"
  if (v.compare(0, 6, "bytes ") != 0) return false;
  size_t dash = v.find('-', 6), slash = v.find('/', 6);
  if (dash == std::string::npos || slash == std::string::npos || dash > slash) return false;
  char* end = nullptr;
  std::string sa = v.substr(6, dash - 6), sb = v.substr(dash + 1, slash - dash - 1);
  *a = std::strtoll(sa.c_str(), &end, 10);
  // An empty number is tested apart, since strtoll of "" returns 0 and leaves end on the
  // terminator, just as a full parse would.
  if (sa.empty() || *end) return false;
  *b = std::strtoll(sb.c_str(), &end, 10);
  if (sb.empty() || *end) return false;
  *total = v.substr(slash + 1);
  return *a >= 0 && *b >= *a;
}

class Job;
// Jobs in progress by request id. The map's reference keeps a job alive between steps, and the map
// is never freed, so no destructor runs for it at exit.
std::map<std::string, CefRefPtr<Job>>& Jobs() {
  static auto* jobs = new std::map<std::string, CefRefPtr<Job>>();
  return *jobs;
}

// One intercepted request on its way from a handler to the page. Start opens the handler, Headers
// takes the head of the answer, ReadMore gathers the body and Deliver sends it in one go. Where a
// handler puts off its answer, a StepCallback brings control back through Continue. Whatever ends
// the job first sets done_, and answers that reach Continue later have no effect.
class Job : public CefBaseRefCounted {
 public:
  Job(const std::string& requestId, const std::string& session, CefRefPtr<CefResourceHandler> handler,
      CefRefPtr<CefRequest> request, int64_t rangeStart)
      : id_(requestId), session_(session), handler_(handler), request_(request), range_start_(rangeStart) {}

  void Start();
  void Continue(int step, int64_t value);
  // The erase at the end may drop the map's last hold on this job, so callers need a reference of
  // their own and return right after.
  void Fail(const std::string& reason) {
    if (done_) return;
    done_ = true;
    handler_->Cancel();
    Json::Value p;
    p["requestId"] = id_;
    p["errorReason"] = reason;
    if (Protocol()) Protocol()->Send("Fetch.failRequest", p, session_);
    Jobs().erase(id_);
  }
  // Unlike Fail, this sends nothing and leaves Jobs() alone: CancelAllJobs has already emptied the
  // map and holds the reference.
  void Abandon() {
    if (done_) return;
    done_ = true;
    handler_->Cancel();
  }

 private:
  void Headers();
  void ReadMore();
  void Deliver();

  std::string id_, session_;
  CefRefPtr<CefResourceHandler> handler_;
  CefRefPtr<CefRequest> request_;
  int64_t range_start_;
  CefRefPtr<CefResponse> response_;
  // Negative while the length is unknown. When Headers turns a plain answer into a range, this
  // becomes the count of bytes from the range start on.
  int64_t length_ = -1;
  int64_t limit_ = kMaxBody;
  bool ranged_ = false;
  int64_t range_a_ = 0;
  std::string range_total_;
  int status_ = 200;
  std::string body_;
  // A member and not a local of ReadMore, because a handler that answers later fills it after Read
  // has returned.
  std::vector<char> buf_;
  bool done_ = false;
  IMPLEMENT_REFCOUNTING(Job);
};

// The callbacks a handler gets: each answers one step once, later than
// the call that got it or during it.
class StepCallback : public CefCallback, public CefResourceSkipCallback, public CefResourceReadCallback {
 public:
  StepCallback(CefRefPtr<Job> job, int step) : job_(job), step_(step) {}
  // Continue and Cancel carry no number, so they become 1 and -1; for the open and process steps
  // Job::Continue looks only at the sign.
  void Continue() override { Answer(1); }
  void Cancel() override { Answer(-1); }
  void Continue(int64_t bytes_skipped) override { Answer(bytes_skipped); }
  void Continue(int bytes_read) override { Answer(bytes_read); }
  // Settle: the step got its answer from the call itself; later answers are ignored.
  void Settle() { settled_ = true; }
  // Early: the answer given during the call, if any.
  bool early(int64_t* v) const {
    *v = early_value_;
    return has_early_;
  }
  // From here on an answer goes to the job instead of being kept as early. Call it only after
  // early() found nothing, or the kept answer would never be acted on.
  void Arm() { armed_ = true; }

 private:
  void Answer(int64_t v) {
    if (settled_) return;
    if (!armed_) {
      has_early_ = true;
      early_value_ = v;
      return;
    }
    settled_ = true;
    CefRefPtr<Job> job = job_;
    int step = step_;
    // The lambda holds its own reference, so the job outlives the wait even if Jobs() has dropped
    // it by then.
    PostUi([job, step, v] { job->Continue(step, v); });
  }
  CefRefPtr<Job> job_;
  int step_;
  bool settled_ = false, armed_ = false, has_early_ = false;
  int64_t early_value_ = 0;
  IMPLEMENT_REFCOUNTING(StepCallback);
};

enum { kOpen = 1, kProcess = 2, kSkip = 3, kRead = 4 };

// Open's result and its handle flag give four cases: true/true goes on at once, true/false waits
// for the callback, false/true cancels, and false/false passes the request to ProcessRequest. An
// answer given during the call is taken up here, after the call has returned, so the handler is
// not re-entered from inside it.
void Job::Start() {
  CefRefPtr<StepCallback> cb = new StepCallback(this, kOpen);
  bool handle = false;
  bool ok = handler_->Open(request_, handle, cb.get());
  int64_t early;
  if (ok && handle) {
    cb->Settle();
    Headers();
  } else if (ok) {
    if (cb->early(&early)) {
      cb->Settle();
      Continue(kOpen, early);
    } else {
      cb->Arm();
    }
  } else if (handle) {
    cb->Settle();
    Fail("Aborted");
  } else {
    cb->Settle();
    // A new callback, since its answer has to arrive as the process step and the one for Open is
    // already settled.
    CefRefPtr<StepCallback> pc = new StepCallback(this, kProcess);
    if (!handler_->ProcessRequest(request_, pc.get())) {
      pc->Settle();
      Fail("Failed");
    } else if (pc->early(&early)) {
      pc->Settle();
      Continue(kProcess, early);
    } else {
      pc->Arm();
    }
  }
}

void Job::Continue(int step, int64_t value) {
  if (done_) return;
  if (step == kOpen || step == kProcess) {
    if (value < 0) Fail("Aborted");
    else Headers();
  } else if (step == kSkip) {
    if (value < 0) {
      Fail("Failed");
      return;
    }
    ReadMore();
  } else if (step == kRead) {
    if (value < 0) {
      Fail("Failed");
      return;
    }
    if (value == 0) {
      Deliver();
      return;
    }
    // The count is the handler's word, so it is capped at the buffer's size; a larger one would
    // read past the end of buf_.
    body_.append(buf_.data(), static_cast<size_t>(std::min<int64_t>(value, static_cast<int64_t>(buf_.size()))));
    ReadMore();
  }
}

void Job::Headers() {
  response_ = CefResponse::Create();
  CefString redirect;
  handler_->GetResponseHeaders(response_, length_, redirect);
  // A redirect wins over any status or length the handler set: the page gets a 302 with only a
  // Location header, and no body is read.
  if (!redirect.empty()) {
    done_ = true;
    Json::Value p;
    p["requestId"] = id_;
    p["responseCode"] = 302;
    Json::Value h;
    h["name"] = "Location";
    h["value"] = redirect.ToString();
    p["responseHeaders"].append(h);
    Protocol()->Send("Fetch.fulfillRequest", p, session_);
    Jobs().erase(id_);
    return;
  }
  if (response_->GetError() != ERR_NONE) {
    Fail("Failed");
    return;
  }
  // A handler that sets no status leaves 0, which counts as 200.
  status_ = response_->GetStatus() ? response_->GetStatus() : 200;
  int64_t a, b;
  std::string total;
  // The handler answered the range itself, so its start and total are kept. The end is worked out
  // again in Deliver, because the body may be cut at kRangePiece.
  if (status_ == 206 && ParseContentRange(response_->GetHeaderByName("Content-Range").ToString(), &a, &b, &total)) {
    ranged_ = true;
    range_a_ = a;
    range_total_ = total;
    limit_ = kRangePiece;
  } else if (status_ == 200 && range_start_ > 0) {
    // The handler ignored the range: skip to it and answer the rest as a range.
    if (length_ >= 0 && range_start_ >= length_) {
      status_ = 416;
      length_ = 0;
      Deliver();
      return;
    }
    ranged_ = true;
    range_a_ = range_start_;
    // The total has to be taken before the subtraction: length 1000 and start 200 give the total
    // "1000" and then a length_ of 800.
    range_total_ = length_ >= 0 ? std::to_string(length_) : "*";
    if (length_ >= 0) length_ -= range_start_;
    status_ = 206;
    limit_ = kRangePiece;
    CefRefPtr<StepCallback> cb = new StepCallback(this, kSkip);
    int64_t skipped = 0;
    int64_t want = range_start_;
    // Skip until the whole distance is covered.
    while (want > 0) {
      skipped = 0;
      if (!handler_->Skip(want, skipped, cb.get())) {
        cb->Settle();
        Fail("Failed");
        return;
      }
      int64_t early;
      if (skipped <= 0 && cb->early(&early)) skipped = early;
      if (skipped <= 0) break;
      want -= skipped;
    }
    cb->Settle();
  } else if (status_ == 416) {
    // Nothing of the file is sent with a refused range.
    Deliver();
    return;
  } else if (length_ > kMaxBody) {
    Fail("Failed");
    return;
  }
  ReadMore();
}

void Job::ReadMore() {
  // Answers given during the call keep looping here. The loop is left by break when the body is
  // finished, or by return with an armed callback, and then Continue appends the bytes and calls
  // ReadMore again.
  for (;;) {
    int64_t have = static_cast<int64_t>(body_.size());
    if ((length_ >= 0 && have >= length_) || have >= limit_) break;
    int64_t want = kReadSize;
    // Never ask past the announced length: with 100000 bytes announced and 65536 read, the next
    // read wants 34464.
    if (length_ >= 0) want = std::min(want, length_ - have);
    want = std::min(want, limit_ - have);
    buf_.assign(static_cast<size_t>(want), 0);
    CefRefPtr<StepCallback> cb = new StepCallback(this, kRead);
    int got = 0;
    bool ok = handler_->Read(buf_.data(), static_cast<int>(want), got, cb.get());
    if (!ok) {
      cb->Settle();
      // False with a count of zero is the normal end of the body; a negative count is an error.
      if (got < 0) {
        Fail("Failed");
        return;
      }
      break;
    }
    if (got > 0) {
      cb->Settle();
      body_.append(buf_.data(), static_cast<size_t>(std::min<int64_t>(got, want)));
      continue;
    }
    int64_t early;
    if (cb->early(&early)) {
      cb->Settle();
      if (early <= 0) break;
      body_.append(buf_.data(), static_cast<size_t>(std::min<int64_t>(early, want)));
      continue;
    }
    cb->Arm();
    return;
  }
  // With no length announced, a body that reaches the limit can't be told from one that was cut
  // there, so it is refused, even at exactly 64 MiB.
  if (!ranged_ && length_ < 0 && static_cast<int64_t>(body_.size()) >= kMaxBody) {
    Fail("Failed");
    return;
  }
  Deliver();
}

void Job::Deliver() {
  if (done_) return;
  done_ = true;
  Json::Value p;
  p["requestId"] = id_;
  p["responseCode"] = status_;
  std::string text = response_ ? response_->GetStatusText().ToString() : "";
  if (!text.empty()) p["responsePhrase"] = text;
  CefResponse::HeaderMap headers;
  if (response_) response_->GetHeaderMap(headers);
  bool hasType = false;
  p["responseHeaders"] = Json::Value(Json::arrayValue);
  for (auto& kv : headers) {
    std::string name = kv.first.ToString(), lname = Lower(name);
    // Length and range follow what is really sent.
    if (lname == "content-length" || (ranged_ && lname == "content-range")) continue;
    if (lname == "content-type") hasType = true;
    Json::Value h;
    h["name"] = name;
    h["value"] = kv.second.ToString();
    p["responseHeaders"].append(h);
  }
  // The MIME type stands in only when the header map has no Content-Type; "text/html" with charset
  // "utf-8" becomes "text/html; charset=utf-8".
  if (!hasType && response_ && !response_->GetMimeType().empty()) {
    std::string type = response_->GetMimeType().ToString();
    if (!response_->GetCharset().empty()) type += "; charset=" + response_->GetCharset().ToString();
    Json::Value h;
    h["name"] = "Content-Type";
    h["value"] = type;
    p["responseHeaders"].append(h);
  }
  if (ranged_ && status_ == 206) {
    Json::Value h;
    h["name"] = "Content-Range";
    // The end is inclusive: start 200 with 800 bytes read gives "bytes 200-999/1000".
    int64_t end = range_a_ + static_cast<int64_t>(body_.size()) - 1;
    h["value"] = "bytes " + std::to_string(range_a_) + "-" + std::to_string(std::max(end, range_a_)) + "/" + range_total_;
    p["responseHeaders"].append(h);
  }
  Json::Value len;
  len["name"] = "Content-Length";
  len["value"] = std::to_string(body_.size());
  p["responseHeaders"].append(len);
  // The protocol message is JSON, so the bytes travel as base64, about a third larger than the
  // body.
  p["body"] = CefBase64Encode(body_.data(), body_.size()).ToString();
  // The reply callback needs the handler after the erase below has dropped the map's reference.
  CefRefPtr<Job> keep = this;
  Protocol()->Send("Fetch.fulfillRequest", p, session_, [keep](const Json::Value&, const std::string& e) {
    // The page gave the request up meanwhile.
    if (!e.empty()) keep->handler_->Cancel();
  });
  Jobs().erase(id_);
}

// Start of the requested range: "bytes=200-" gives 200. Zero means the answer needs no skipping,
// which covers a missing header, another unit and a start of 0.
int64_t RangeStart(const Json::Value& headers) {
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (Lower(it.name()) != "range" || !it->isString()) continue;
    std::string v = it->asString();
    if (v.compare(0, 6, "bytes=") != 0) return 0;
    char* end = nullptr;
    long long n = std::strtoll(v.c_str() + 6, &end, 10);
    return end != v.c_str() + 6 && n > 0 ? n : 0;
  }
  return 0;
}

void Continue(const std::string& requestId, const std::string& session) {
  Json::Value p;
  p["requestId"] = requestId;
  Protocol()->Send("Fetch.continueRequest", p, session);
}

}  // namespace

Json::Value FetchPatterns() {
  Json::Value patterns(Json::arrayValue);
  Context* ctx = Ctx();
  if (!ctx) return patterns;
  Json::Value bridge;
  bridge["urlPattern"] = ctx->bridge_origin + "/*";
  patterns.append(bridge);
  std::set<std::string> seen;
  auto add = [&](ContextStorage* s) {
    for (auto& kv : s->factories) {
      std::string pat = kv.first.first + "://" + (kv.first.second.empty() ? "*" : kv.first.second) + "/*";
      // Contexts can share a storage, and separate ones can hold the same key, so repeats are
      // dropped.
      if (!seen.insert(pat).second) continue;
      Json::Value p;
      p["urlPattern"] = pat;
      patterns.append(p);
    }
  };
  if (ctx->global_context) add(ctx->global_context->storage());
  for (auto& kv : ctx->browsers) add(kv.second->context()->storage());
  return patterns;
}

// Sends the whole list to each browser, not just what changed; without this a factory registered
// later would not have its requests paused.
void RefreshFetchPatterns() {
  Context* ctx = Ctx();
  if (!ctx) return;
  Json::Value p;
  p["patterns"] = FetchPatterns();
  for (auto& kv : ctx->browsers) kv.second->Send("Fetch.enable", p);
}

// The scheme is written as soon as the URL parses, even if no factory is found. With a null
// context or a URL that doesn't parse it stays untouched.
CefRefPtr<CefSchemeHandlerFactory> SchemeFactoryFor(RequestContextImpl* context, const std::string& url,
                                                     std::string* scheme) {
  CefURLParts parts;
  if (!context || !CefParseURL(url, parts)) return nullptr;
  *scheme = CefString(&parts.scheme).ToString();
  std::string host = CefString(&parts.host).ToString();
  auto& f = context->storage()->factories;
  auto it = f.find({*scheme, host});
  // A factory for the exact host wins over one registered for the whole scheme under an empty
  // domain.
  if (it == f.end()) it = f.find({*scheme, ""});
  return it == f.end() ? nullptr : it->second;
}

// Each path has to answer the paused request, or the page keeps waiting: the bridge takes it, it
// continues unchanged, or a Job fulfils or fails it.
void OnRequestPaused(BrowserImpl* browser, const Json::Value& params, const std::string& session) {
  Context* ctx = Ctx();
  const Json::Value& req = params["request"];
  std::string url = req["url"].asString();
  std::string requestId = params["requestId"].asString();
  // The slash is part of the comparison, so a host that merely begins with the bridge's name
  // doesn't match.
  if (url.compare(0, ctx->bridge_origin.size() + 1, ctx->bridge_origin + "/") == 0) {
    OnBridgeRequest(browser, params, session);
    return;
  }
  std::string scheme;
  CefRefPtr<CefSchemeHandlerFactory> factory = SchemeFactoryFor(browser->context(), url, &scheme);
  if (!factory) {
    Continue(requestId, session);
    return;
  }
  CefRequest::HeaderMap headers;
  std::string referrer;
  for (auto it = req["headers"].begin(); it != req["headers"].end(); ++it) {
    headers.emplace(it.name(), it->asString());
    if (Lower(it.name()) == "referer") referrer = it->asString();
  }
  CefRefPtr<RequestImpl> request = NewRequest();
  static uint64_t next = 1;
  request->Fill(url, req["method"].asString(), referrer, headers, next++);
  CefRefPtr<FrameImpl> frame = browser->SideFrame(params["frameId"].asString(), false);
  CefRefPtr<CefResourceHandler> handler = factory->Create(browser, frame.get(), scheme, request.get());
  if (!handler) {
    Continue(requestId, session);
    return;
  }
  CefRefPtr<Job> job = new Job(requestId, session, handler, request.get(), RangeStart(req["headers"]));
  // Stored before Start, because Start may finish the job and erase the entry before it returns;
  // the local reference keeps the job alive until then.
  Jobs()[requestId] = job;
  job->Start();
}

void CancelAllJobs() {
  // The copy holds the references while handlers are cancelled, so the shared map is already empty
  // if a handler's Cancel leads back to it.
  auto jobs = Jobs();
  Jobs().clear();
  for (auto& kv : jobs) kv.second->Abandon();
}

}  // namespace cefimpl

using namespace cefimpl;

// Works on the global context's factories and returns false while there is no global context.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  CefRefPtr<CefRequestContext> g = CefRequestContext::GetGlobalContext();
  return g && g->RegisterSchemeHandlerFactory(scheme_name, domain_name, factory);
}

bool CefClearSchemeHandlerFactories() {
  CefRefPtr<CefRequestContext> g = CefRequestContext::GetGlobalContext();
  return g && g->ClearSchemeHandlerFactories();
}
