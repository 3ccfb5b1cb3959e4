// Downloads started by pages.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_download_item.h"

class CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
 public:
  // Continue: the download goes on into download_path (the suggested name in
  // the downloads folder when empty). Released without it, the download is cancelled.
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

class CefDownloadItemCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Cancel() = 0;
};

class CefDownloadHandler : public virtual CefBaseRefCounted {
 public:
  // OnBeforeDownload: a download is about to start; it starts only through the callback.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
  // OnDownloadUpdated: progress, completion or cancellation.
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                 CefRefPtr<CefDownloadItemCallback> callback) {}
};
