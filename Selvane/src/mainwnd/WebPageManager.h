// The main window's web pages: the tab pages in creation order and the one
// task-list page kept apart, each with its own browser view in the page
// area. One page is current (its view shown, every other hidden). UI thread only.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>

#include "WebPageItem.h"
#include "atlbase.h"
#include "pelm.h"

class WebPageManager {
 public:
  // baseUrl: the address of a request without one; parent: the window of
  // every view; pageArea: the control whose rectangle the views fill (counted here).
  WebPageManager(const CString& baseUrl, HWND parent, PelmUI::Ipelm_control* pageArea);
  // Destroys every page (views included) and releases the page area.
  ~WebPageManager();
  WebPageManager(const WebPageManager&) = delete;
  WebPageManager& operator=(const WebPageManager&) = delete;

  // CreatePage: a new page for the request, owned by the manager (not made
  // current); null when a tab page has the request's key (that page is then
  // current and its id written into the request), or when there is no page
  // area to place a view in.
  WebPageItem* CreatePage(WebPageItem& request);
  // SwitchPage: makes the page with that id current; an id no page has hides every view.
  void SwitchPage(int id);
  // FocusPage: makes the page with that key current ("tasklist" the task-list page).
  void FocusPage(const CString& key);
  // NotifyAllPages / NotifyCurrentPage: the page event "_<name>Callback_listener"
  // with the data text, to every page or the current one; nothing when either is empty.
  void NotifyAllPages(const CString& name, const CString& data);
  void NotifyCurrentPage(const CString& name, const CString& data);
  // ReportPageSwitch: the statistics event "page_switch_c" for a switch from oldId to newId.
  void ReportPageSwitch(int newId, int oldId, const CString& text);
  // PageSwitchValues: what ReportPageSwitch records: (current_page, last_page).
  std::pair<CString, CString> PageSwitchValues(int newId, int oldId, const CString& text) const;

  // PageRect: the page area's rectangle less 2 pixels left, right and bottom;
  // false without a page area.
  bool PageRect(RECT* rect) const;
  // RemovePage: takes the page with that id out of the list and destroys it; false when none has it.
  bool RemovePage(int id);
  // FindPage: the tab page with that id, or null.
  WebPageItem* FindPage(int id) const;

  const std::list<std::unique_ptr<WebPageItem>>& Pages() const { return pages; }
  WebPageItem* TaskListPage() const { return taskListPage.get(); }
  const CString& BaseUrl() const { return baseUrl; }
  int CurrentId() const { return currentId; }
  int NextId() const { return nextId; }

  // BackgroundFor: the view's background panel for an address.
  static CString BackgroundFor(const CString& url);

 private:
  void ShowPage(WebPageItem* page, int show);

  CString baseUrl;
  std::list<std::unique_ptr<WebPageItem>> pages;
  HWND parentWnd = nullptr;
  int nextId = 0;
  int currentId = -1;
  ATL::CComPtr<PelmUI::Ipelm_control> pageArea;
  std::unique_ptr<WebPageItem> taskListPage;
};
