// One page of the main window with its browser view; the same record is the
// page request that creates it ("InsertTab", the home and task-list pages),
// in which id and view are not set by the requester.
#pragma once

#include "win32.h"

class MainBrowser;

struct WebPageItem {
  WebPageItem() = default;
  // Copies a request's texts and numbers; the copy never owns the view.
  WebPageItem(const WebPageItem& other);
  WebPageItem& operator=(const WebPageItem&) = delete;
  // Destroys the view (browser control, window, object) when it owns one.
  ~WebPageItem();

  int id = 0;
  CString url;
  CString title;
  int reserved = 0;    // 1 in the home page's request; read by nothing
  int standalone = 0;  // non-zero: the task-list page, kept apart from the tabs
  CString key;
  MainBrowser* view = nullptr;  // owned
};
