/*
 * Keeps the browser views of the main window and decides which one is seen. Tab pages live in a
 * list and the task-list page in its own pointer, but both take their ids from one counter, so an
 * id names a single page. Creating a page does not show it; a later switch by id or by key hides
 * the others and moves currentId, which also decides who gets the current-page notifications.
 * Switches are reported before currentId and the task list's visibility change, because the report
 * reads the old state.
 */
#include "WebPageManager.h"

#include "CxLogger.h"
#include "MainBrowser.h"
#include "SendDataToCorvel.h"
#include "TextConvert.h"

namespace {
const char16_t kTaskListKey[] = u"tasklist";
}  // namespace

WebPageManager::WebPageManager(const CString& base, HWND parent, PelmUI::Ipelm_control* area)
    : baseUrl(base), parentWnd(parent), pageArea(area) {}

WebPageManager::~WebPageManager() {
  pages.clear();
  pageArea.Release();
}

CString WebPageManager::BackgroundFor(const CString& url) {
  // The search is case-sensitive and covers the whole address, host name included.
  return url.Find(u"editor") >= 0 ? CString(u"panel_black_090d1c") : CString(u"panel_gray_e6e8e9");
}

bool WebPageManager::PageRect(RECT* rect) const {
  if (!pageArea || !rect) return false;
  RECT area{};
  if (FAILED(pageArea->GetRect(&area))) return false;
  area.left += 2;
  area.right -= 2;
  area.bottom -= 2;
  *rect = area;
  return true;
}

WebPageItem* WebPageManager::CreatePage(WebPageItem& request) {
  // A keyed request opens one tab at most. On a match the caller gets null and finds the existing
  // page's id in its request; null with the id untouched means there was no page area. The
  // task-list page is not searched.
  if (!request.key.IsEmpty()) {
    for (const auto& page : pages) {
      if (page->key.IsEmpty() || page->key != request.key) continue;
      request.id = page->id;
      SwitchPage(page->id);
      return nullptr;
    }
  }
  // A view needs its place in the page area.
  RECT rect{};
  if (!PageRect(&rect)) {
    CXLOG(3, u"no page area for %s", request.url.GetString());
    return nullptr;
  }
  if (request.url.IsEmpty()) request.url = baseUrl;

  auto* view = new MainBrowser;
  view->url = request.url;
  view->backgroundResource = BackgroundFor(request.url);
  std::unique_ptr<WebPageItem> page(new WebPageItem(request));
  page->view = view;
  page->id = nextId;
  view->pageId = nextId;
  // A failed view is only logged. The page is still stored and returned, so users of a page must
  // not assume that its view has a host.
  if (!view->CreateView(parentWnd, &rect)) CXLOG(3, u"page view not created: %s", request.url.GetString());

  view->url = request.url;
  if (view->host) view->host->Navigate(view->url);

  WebPageItem* made = page.get();
  // A standalone page replaces the task-list page held so far, which is destroyed by the
  // assignment.
  if (request.standalone)
    taskListPage = std::move(page);
  else
    pages.push_back(std::move(page));
  // Ids start at 0 and are never given out again, even after RemovePage, so an old id cannot reach
  // a newer page.
  ++nextId;
  return made;
}

void WebPageManager::ShowPage(WebPageItem* page, int show) {
  if (page && page->view) page->view->Show(show);
}

void WebPageManager::SwitchPage(int id) {
  WebPageItem* shown = nullptr;
  for (const auto& page : pages) {
    if (page->id != id) {
      ShowPage(page.get(), FALSE);
      continue;
    }
    // The report needs the old currentId and must see the task-list page still visible, so it
    // comes before both are changed.
    ReportPageSwitch(id, currentId, CString());
    currentId = id;
    shown = page.get();
  }
  // The chosen view is shown after the other tabs are hidden; with no match shown is null and
  // ShowPage does nothing. An unknown id leaves currentId as it was.
  ShowPage(shown, TRUE);
  if (taskListPage) {
    if (taskListPage->id == id) {
      currentId = id;
      ShowPage(taskListPage.get(), TRUE);
    } else {
      ShowPage(taskListPage.get(), FALSE);
    }
  }
}

// Works like SwitchPage but finds the page by key, and only a move to the task list is reported. A
// key that no page has hides every view and keeps currentId.
void WebPageManager::FocusPage(const CString& key) {
  if (key.IsEmpty()) return;
  WebPageItem* shown = nullptr;
  for (const auto& page : pages) {
    if (!page->key.IsEmpty() && page->key == key) {
      currentId = page->id;
      shown = page.get();
    } else {
      ShowPage(page.get(), FALSE);
    }
  }
  ShowPage(shown, TRUE);
  if (taskListPage) {
    if (key == kTaskListKey) {
      ReportPageSwitch(taskListPage->id, currentId, taskListPage->key);
      currentId = taskListPage->id;
      ShowPage(taskListPage.get(), TRUE);
    } else {
      ShowPage(taskListPage.get(), FALSE);
    }
  }
}

// Ids are looked up among the tabs only, so the task-list page is recognised by its visibility.
// Going from it to a tab with key "a" finds no old tab, and since the list is still visible the
// result is ("a", "tasklist"). Going the other way, the new id matches no tab and the text
// argument supplies the current page.
std::pair<CString, CString> WebPageManager::PageSwitchValues(int newId, int oldId,
                                                             const CString& text) const {
  CString current, last;
  bool oldFound = false;
  for (const auto& page : pages) {
    if (oldId >= 0 && !oldFound && page->id == oldId) {
      last = page->key;
      oldFound = true;
    }
    if (newId >= 0 && page->id == newId) {
      current = page->key;
      // The search stops early only when the old page is already found; otherwise it may still lie
      // further on.
      if (oldFound) break;
    }
  }
  const bool taskListShown = taskListPage && taskListPage->view && taskListPage->view->wantedVisible == 1;
  if (current.IsEmpty()) {
    if (!text.IsEmpty())
      current = text;
    else if (taskListShown)
      current = kTaskListKey;
  }
  if (last.IsEmpty() && taskListShown) last = kTaskListKey;
  return {current, last};
}

void WebPageManager::ReportPageSwitch(int newId, int oldId, const CString& text) {
  const auto values = PageSwitchValues(newId, oldId, text);
  CSendDataToCorvel::GetInstance()->AddEvent(
      u"page_switch_c", {{"current_page", CStringToUtf8(values.first).Str()},
                         {"last_page", CStringToUtf8(values.second).Str()}});
}

void WebPageManager::NotifyAllPages(const CString& name, const CString& data) {
  if (name.IsEmpty() || data.IsEmpty()) return;
  CString listener;
  // The name "clickLogin" becomes "_clickLoginCallback_listener", the event name the page must
  // listen for.
  listener.Format(u"_%sCallback_listener", name.GetString());
  for (const auto& page : pages)
    if (page->view) page->view->NotifyWeb(listener, data);
  if (taskListPage && taskListPage->view) taskListPage->view->NotifyWeb(listener, data);
}

void WebPageManager::NotifyCurrentPage(const CString& name, const CString& data) {
  if (name.IsEmpty() || data.IsEmpty()) return;
  CString listener;
  listener.Format(u"_%sCallback_listener", name.GetString());
  for (const auto& page : pages) {
    if (page->id != currentId) continue;
    if (page->view) page->view->NotifyWeb(listener, data);
    break;
  }
  if (taskListPage && taskListPage->id == currentId && taskListPage->view)
    taskListPage->view->NotifyWeb(listener, data);
}

// Searches tab pages only and leaves currentId alone. After the current page is removed,
// NotifyCurrentPage reaches nobody until another page is made current.
bool WebPageManager::RemovePage(int id) {
  for (auto it = pages.begin(); it != pages.end(); ++it) {
    if ((*it)->id != id) continue;
    pages.erase(it);
    return true;
  }
  return false;
}

WebPageItem* WebPageManager::FindPage(int id) const {
  for (const auto& page : pages)
    if (page->id == id) return page.get();
  return nullptr;
}
