// Downloads: chromium writes into the profile's staging folder under the
// download's id; the file moves to where the handler continued it to.
#include <filesystem>

#include "browser_impl.h"
#include "context.h"
#include "include/cef_download_handler.h"
#include "request_context_impl.h"

namespace cefimpl {

namespace {

// Follows a download from chromium's begin event to the path the client's handler chose.
// OnDownloadWillBegin records a Download and offers it to the handler, and OnDownloadProgress
// updates it by guid. The handler's decision and the end of the transfer may come in either order,
// so whichever comes second calls Settle. Notify reports each change and drops the map entry once
// the download is complete or canceled. The item and callback objects given out share the same
// Download, which therefore outlives its entry while one of them is held.
struct Download {
  std::string guid, url, name, path;
  std::string browser_context;
  int64_t total = 0, received = 0;
  bool continued = false, complete = false, canceled = false;
  // decided: continued, or its callback released without Continue. A file
  // that chromium finished before then waits (finished, staged) until it is.
  bool decided = false, finished = false;
  std::string staged;
  uint32_t id = 0;
  CefRefPtr<BrowserImpl> browser;
};

// Keyed by chromium's guid; Notify erases the entry when the download has ended, so later events
// for that guid find nothing.
std::map<std::string, std::shared_ptr<Download>> g_downloads;
uint32_t g_next_download = 1;

// Only asks chromium to stop. The canceled flag is set later, when a progress event reports that
// state, and that event also tells the handler.
void CancelDownload(const std::shared_ptr<Download>& d) {
  if (!Protocol() || d->complete || d->canceled) return;
  Json::Value p;
  p["guid"] = d->guid;
  if (!d->browser_context.empty()) p["browserContextId"] = d->browser_context;
  Protocol()->Send("Browser.cancelDownload", p, "");
}

void Notify(const std::shared_ptr<Download>& d);

// Settle: moves a finished file where the handler continued it to, or
// removes it when the handler did not continue; then tells the handler.
void Settle(const std::shared_ptr<Download>& d, const std::string& staged) {
  // An empty staged path means no file is known, so the download ends as canceled even if the
  // handler continued it.
  std::error_code ec;
  if (d->continued && !staged.empty()) {
    std::filesystem::create_directories(std::filesystem::path(d->path).parent_path(), ec);
    std::filesystem::rename(staged, d->path, ec);
    // A rename cannot cross file systems, which happens when the target lies on another volume
    // than the staging folder; the file is copied instead.
    if (ec) {
      std::filesystem::copy_file(staged, d->path, std::filesystem::copy_options::overwrite_existing, ec);
      std::filesystem::remove(staged, ec);
    }
  } else if (!staged.empty()) {
    std::filesystem::remove(staged, ec);
  }
  d->complete = d->continued && !staged.empty() && !ec;
  d->canceled = !d->complete;
  Notify(d);
}

class ItemImpl : public CefDownloadItem {
 public:
  explicit ItemImpl(std::shared_ptr<Download> d) : d_(std::move(d)) {}
  bool IsValid() override { return true; }
  bool IsInProgress() override { return !d_->complete && !d_->canceled; }
  bool IsComplete() override { return d_->complete; }
  bool IsCanceled() override { return d_->canceled; }
  int64_t GetTotalBytes() override { return d_->total; }
  int64_t GetReceivedBytes() override { return d_->received; }
  int GetPercentComplete() override {
    // Gives -1 while the total is unknown, which also avoids dividing by zero; 50 of 200 bytes
    // gives 25.
    return d_->total > 0 ? static_cast<int>(d_->received * 100 / d_->total) : -1;
  }
  CefString GetFullPath() override { return d_->continued ? d_->path : std::string(); }
  uint32_t GetId() override { return d_->id; }
  CefString GetURL() override { return d_->url; }
  CefString GetSuggestedFileName() override { return d_->name; }

 private:
  std::shared_ptr<Download> d_;
  IMPLEMENT_REFCOUNTING(ItemImpl);
};

class BeforeCallback : public CefBeforeDownloadCallback {
 public:
  explicit BeforeCallback(std::shared_ptr<Download> d) : d_(std::move(d)) {}
  ~BeforeCallback() override {
    // Released without Continue: the download does not happen.
    if (!d_->continued) {
      // The lambda needs its own reference, because this object is gone by the time the posted
      // work runs.
      auto d = d_;
      PostUi([d] {
        d->decided = true;
        // With the file already finished there is nothing left for chromium to cancel, so Settle
        // removes the staged file and reports the cancellation.
        if (d->finished) {
          Settle(d, d->staged);
        } else {
          CancelDownload(d);
        }
      });
    }
  }
  void Continue(const CefString& download_path, bool show_dialog) override {
    // Only the first call counts; a second one cannot redirect the file. Setting the flag here,
    // before the posted work, also keeps the destructor from canceling.
    if (d_->continued) return;
    d_->continued = true;
    std::string path = download_path.ToString();
    for (auto& c : path) {
      if (c == '\\') c = '/';
    }
    if (path.empty() && Ctx()) {
      // The suggested name is the page's: only its last part counts.
      path = Ctx()->downloads_dir + "/" + std::filesystem::path(d_->name).filename().string();
    }
    d_->path = path;
    auto d = d_;
    PostUi([d] {
      d->decided = true;
      // If the transfer is still running, nothing moves now; the completed event finds decided set
      // and settles the file itself.
      if (d->finished) Settle(d, d->staged);
    });
  }

 private:
  std::shared_ptr<Download> d_;
  IMPLEMENT_REFCOUNTING(BeforeCallback);
};

class ItemCallback : public CefDownloadItemCallback {
 public:
  explicit ItemCallback(std::shared_ptr<Download> d) : d_(std::move(d)) {}
  void Cancel() override {
    auto d = d_;
    PostUi([d] { CancelDownload(d); });
  }

 private:
  std::shared_ptr<Download> d_;
  IMPLEMENT_REFCOUNTING(ItemCallback);
};

}  // namespace

void OnDownloadWillBegin(const Json::Value& params) {
  auto d = std::make_shared<Download>();
  d->guid = params["guid"].asString();
  d->url = params["url"].asString();
  d->name = params["suggestedFilename"].asString();
  d->id = g_next_download++;
  BrowserImpl* b = FindBrowserByFrame(params["frameId"].asString());
  CefRefPtr<CefClient> client = b ? b->GetClient() : nullptr;
  CefRefPtr<CefDownloadHandler> h = client ? client->GetDownloadHandler() : nullptr;
  if (b) d->browser_context = b->context()->browser_context_id();
  if (!h) {
    // Without a handler the download is never put in the map, so its later progress events are
    // ignored.
    CancelDownload(d);
    return;
  }
  d->browser = b;
  // Stored before the handler is called, so that progress events find the record whatever the
  // handler does with its callback.
  g_downloads[d->guid] = d;
  h->OnBeforeDownload(b, new ItemImpl(d), d->name, new BeforeCallback(d));
}

void OnDownloadProgress(const Json::Value& params) {
  auto it = g_downloads.find(params["guid"].asString());
  if (it == g_downloads.end()) return;
  // A reference of its own, since Notify may erase the map entry while d is still in use.
  std::shared_ptr<Download> d = it->second;
  d->total = static_cast<int64_t>(params["totalBytes"].asDouble());
  d->received = static_cast<int64_t>(params["receivedBytes"].asDouble());
  std::string state = params["state"].asString();
  if (state == "completed") {
    // Without a filePath in the event, the staged file is taken to be named by the guid in the
    // downloads folder.
    std::string staged = params["filePath"].isString() ? params["filePath"].asString()
                                                       : (Ctx() ? Ctx()->downloads_dir + "/" + d->guid : "");
    if (!d->decided) {
      // The handler has not said yet where the file goes (or that it goes nowhere).
      d->finished = true;
      d->staged = staged;
      return;
    }
    Settle(d, staged);
    return;
  }
  if (state == "canceled") d->canceled = true;
  Notify(d);
}

namespace {

void Notify(const std::shared_ptr<Download>& d) {
  CefRefPtr<BrowserImpl> b = d->browser;
  if (b && b->IsValid() && b->GetClient()) {
    if (auto h = b->GetClient()->GetDownloadHandler()) h->OnDownloadUpdated(b.get(), new ItemImpl(d), new ItemCallback(d));
  }
  if (d->complete || d->canceled) g_downloads.erase(d->guid);
}

}  // namespace

}  // namespace cefimpl
