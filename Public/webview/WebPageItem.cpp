/*
 * Copies page requests and takes down the view that a page owns.
 */
#include "WebPageItem.h"

#include "MainBrowser.h"

extern WTL::CAppModule _Module;

WebPageItem::WebPageItem(const WebPageItem& other)
    : id(other.id),
      url(other.url),
      title(other.title),
      reserved(other.reserved),
      standalone(other.standalone),
      key(other.key) {}

WebPageItem::~WebPageItem() {
  if (!view) return;
  // The loop keeps a bare pointer to the filter, so it goes before the view is deleted.
  if (WTL::CMessageLoop* loop = _Module.GetMessageLoop()) loop->RemoveMessageFilter(view);
  view->documentComplete = 0;
  view->DestroyChromeCtrl();
  if (view->m_hWnd && ::IsWindow(view->m_hWnd)) view->DestroyWindow();
  delete view;
  view = nullptr;
}
