/*
 * Runs a title bar's tabs, window buttons and user area on top of PelmUI controls. Init has to
 * come first: it looks up the controls and image ids, paints the look and subscribes to events.
 * Tabs are clones of a template control, except the task list, whose controls belong to the
 * layout; m_tabs ties a tab's COM identity to its page id and key. Clicks arrive in
 * OnControlMessage, are turned back into a page, change the selection or remove the tab, and are
 * reported to the owner window by message. The selected page's key decides between the dark and
 * the light look.
 */
#include "MainWndTitleLayer.h"

#include <algorithm>
#include <vector>

#include "SendDataToCorvel.h"
#include "UserInfo.h"
#include "WebPageItem.h"

using ATL::CComPtr;
using namespace PelmUI;

namespace {

enum : WORD {
  kBackground = 1010,
  kContainer = 1020,
  kLimit = 1030,
  kCloseButton = 1031,
  kMaximizeButton = 1032,
  kMinimizeButton = 1033,
  kExtraButton = 1035,
  kUserArea = 1037,
  kLoginText = 1038,
  kAvatar = 1039,
  kTabAlias = 1040,
  kPageArea = 1050,
  kBadge = 1070,
  kTaskListTab = 1071,
  kTaskListLook = 1072,
  kTaskListLogo = 1073,
  kUserButton = 1075,
  kTemplate = 1080,
  kTabTitle = 1082,
  kTabClose = 1083,
  kTabSeparator = 1084,
  kHomeIcon = 1085,
};

// InitControls fills the id map from this list, so an image has to be named here before ImageId
// can find it; an unlisted name gives 0.
const char* const kImageNames[] = {
    "IDI_TAB_CLOSE",   "IDI_TAB_CLOSE_BLACK", "IDI_TAB_BK",          "IDI_TAB_BK_EDITOR",
    "IDI_TASKLIST_LOGO", "IDI_TASKLIST_LOGO_1", "IDI_USER_VIP",      "IDI_USER_NO_VIP",
    "IDI_SYS_MAX",     "IDI_SYS_MAX_BLACK",   "IDI_SYS_MIN",         "IDI_SYS_MIN_BLACK",
    "IDI_FLOATIPNG",   "IDI_FLOATIPNG_BLACK", "IDI_HOME_PAGE",       "IDI_HOME_PAGE_BLACK",
};

// The largest picture file shown as the user's avatar.
constexpr uint64_t kMaxAvatarBytes = 16u << 20;

// Null in, or an interface the object lacks, gives a null pointer, so callers test the result
// instead of an HRESULT. The reference that QueryInterface adds is released by the returned
// CComPtr.
template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> out;
  if (object) object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&out));
  return out;
}

template <class I>
CComPtr<I> Fetch(Ipelm_control* root, WORD id) {
  CComPtr<Ipelm_control> control = SkinHelper::GetControl(root, id);
  return As<I>(control);
}

void Show(IUnknown* object, bool visible) {
  if (CComPtr<Ipelm_control> c = As<Ipelm_control>(object))
    c->ModifyStyle(visible ? WS_VISIBLE : 0, visible ? 0 : WS_VISIBLE);
}

void Redraw(IUnknown* object) {
  if (CComPtr<Ipelm_control> c = As<Ipelm_control>(object)) c->Redraw(TRUE);
}

// A null control gives the rectangle 0,0,0,0. The close-button test in OnTabClick relies on this:
// no x is both >= 0 and < 0, so a tab without that button is not closed by a click.
RECT RectOf(Ipelm_control* control) {
  RECT r{0, 0, 0, 0};
  if (control) control->GetRect(&r);
  return r;
}

// A picture the bar may show: a file (not a folder, a device or a pipe, which
// have no size here) of a sensible size; the page names it.
bool IsPictureFile(const CString& path) {
  if (path.IsEmpty()) return false;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  // Both halves are needed: high 1 and low 5 make 4294967301 bytes, over the limit of 16777216,
  // while the low half alone would read as 5 and pass.
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && size > 0 && size <= kMaxAvatarBytes;
}

}  // namespace

// The look of one tab in the bar's current mode.
struct CMainWndTitleLayer::TabLook {
  int dark;
  int background, backgroundEditor, close, closeBlack;
  // Borrowed, not owned: ApplyTabLook builds this struct, applies it and drops it while its own
  // caller keeps the tab alive.
  Ipelm_control* tab;

  void Apply() const {
    if (!tab) return;
    tab->SetBackgroundImage(dark ? backgroundEditor : background);
    if (CComPtr<Ipelm_control> title = SkinHelper::GetControl(tab, kTabTitle))
      SkinHelper::SetControlFont(title, dark ? u"white_9_ffffff" : u"black_1d2129_9");
    if (CComPtr<Ipelm_control> separator = SkinHelper::GetControl(tab, kTabSeparator))
      SkinHelper::SetControlResource(separator, dark ? u"panel_gray_86909c" : u"panel_gray_d5d5d5");
    if (CComPtr<Ipelm_button> button = Fetch<Ipelm_button>(tab, kTabClose))
      button->SetImage(dark ? closeBlack : close);
  }
};

CMainWndTitleLayer::CMainWndTitleLayer() = default;

CMainWndTitleLayer::~CMainWndTitleLayer() {
  // Events are unhooked first, so that no control calls in while the map and the members are being
  // taken down.
  UnadviseAll();
  m_tabs.clear();
}

void CMainWndTitleLayer::UnadviseAll() { m_adviser.Unadvise(); }

int CMainWndTitleLayer::ImageId(const char* name) const {
  auto it = m_imageIds.find(name);
  return it == m_imageIds.end() ? 0 : it->second;
}

// COM guarantees a stable pointer for IUnknown alone, so two interface pointers of one object may
// differ and are compared through it. Null equals nothing, not even another null, so a home tab
// that was not yet inserted matches no control.
bool CMainWndTitleLayer::IsSame(IUnknown* a, IUnknown* b) const {
  if (!a || !b) return false;
  CComPtr<IUnknown> ia = As<IUnknown>(a), ib = As<IUnknown>(b);
  return ia && ia == ib;
}

int CMainWndTitleLayer::Init(HWND owner, Ipelm_resources* resources, Ipelm_control* root) {
  m_owner = owner;
  m_resources = resources;
  m_root = root;
  // Must precede ApplyLook, which reads the image ids and control pointers collected here.
  InitControls();
  // The layout's own colours are neither look: start in the light one, the
  // mode the bar starts in.
  ApplyLook();
  IUnknown* sink = static_cast<IDispatch*>(static_cast<ATL::_IDispEvent*>(this));
  for (IUnknown* control : std::vector<IUnknown*>{m_container, m_taskListTab, m_userArea, m_minimize,
                                                  m_maximize, m_close, m_extraButton, m_userButton})
    if (control) m_adviser.Advise(control, sink);
  return 1;
}

void CMainWndTitleLayer::InitControls() {
  for (const char* name : kImageNames) {
    const std::u16string wide = win32::Utf8ToUtf16(name);
    m_imageIds[name] = m_resources ? m_resources->GetImageId(wide.c_str()) : 0;
  }
  m_userArea = SkinHelper::GetControl(m_root, kUserArea);
  m_loginText = Fetch<Ipelm_text>(m_root, kLoginText);
  if (m_loginText) m_loginText->SetCursor(IDC_HAND);
  m_avatar = Fetch<Ipelm_image>(m_root, kAvatar);
  if (m_avatar) m_avatar->SetCursor(IDC_HAND);
  m_badge = Fetch<Ipelm_image>(m_root, kBadge);
  if (m_badge) {
    // Hidden until UpdateUserState finds a signed-in user; the same goes for the user button
    // below.
    Show(m_badge, false);
    m_badge->SetCursor(IDC_HAND);
  }
  m_userButton = Fetch<Ipelm_button>(m_root, kUserButton);
  if (m_userButton) {
    Show(m_userButton, false);
    m_userButton->SetCursor(IDC_HAND);
  }
  m_background = SkinHelper::GetControl(m_root, kBackground);
  m_taskListTab = SkinHelper::GetControl(m_root, kTaskListTab);
  m_taskListLook = SkinHelper::GetControl(m_root, kTaskListLook);
  m_taskListLogo = SkinHelper::GetControl(m_root, kTaskListLogo);
  m_limit = SkinHelper::GetControl(m_root, kLimit);
  m_template = SkinHelper::GetControl(m_root, kTemplate);
  m_pageArea = SkinHelper::GetControl(m_root, kPageArea);
  // Without a template no tab can be cloned, and setup ends here; the container and the window
  // buttons then stay null, which the later methods test for.
  if (!m_template) return;
  const RECT t = RectOf(m_template);
  m_templateWidth = t.right - t.left;
  m_container = SkinHelper::GetControl(m_root, kContainer);
  if (!m_container) return;
  m_container->ModifyStyle(0x10, 0);
  m_minimize = Fetch<Ipelm_button>(m_root, kMinimizeButton);
  m_maximize = Fetch<Ipelm_button>(m_root, kMaximizeButton);
  m_close = Fetch<Ipelm_button>(m_root, kCloseButton);
  m_extraButton = Fetch<Ipelm_button>(m_root, kExtraButton);
}

// Builds a tab by reading the template's markup as text and creating a new control from it, then
// copies the template's rectangle and properties. The caller still has to make it visible, add it
// to the container and register it with AddTab.
HRESULT CMainWndTitleLayer::CloneTab(CComPtr<Ipelm_control>& tab) {
  if (!m_template || !PelmHost::App()) return E_POINTER;
  CComPtr<Ipelm_markup> node;
  HRESULT hr = m_template->GetMarkupNode(&node);
  // Success without an object is turned into an error too, so callers can rely on FAILED alone.
  if (FAILED(hr) || !node) return FAILED(hr) ? hr : E_POINTER;
  BSTR markup = nullptr;
  hr = node->GetText(&markup);
  if (FAILED(hr) || !markup) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  const RECT place = RectOf(m_template);
  hr = PelmHost::App()->CreateControl(CLSID_pelm_control, __uuidof(Ipelm_control), markup,
                                      reinterpret_cast<void**>(&tab));
  // Freed before the result is looked at, so the failure path does not leak the string.
  SysFreeString(markup);
  if (FAILED(hr) || !tab) return FAILED(hr) ? hr : E_FAIL;
  tab->SetRect(&place, FALSE);
  // Begin and End must stay paired around the property copy, with the saved object handed back to
  // End. A failed copy is not reported: the tab is still returned with S_OK.
  CComPtr<IUnknown> saved = SkinHelper::BeginResourceScope(m_resources);
  CComPtr<IUnknown> properties;
  if (SUCCEEDED(m_template->GetProperties(&properties, 0)) && properties)
    tab->PutProperties(properties, 0);
  SkinHelper::EndResourceScope(saved);
  return S_OK;
}

void CMainWndTitleLayer::SetTabTitle(Ipelm_control* tab, const CString& title) {
  if (CComPtr<Ipelm_text> text = Fetch<Ipelm_text>(tab, kTabTitle)) {
    text->ModifyTextStyle(0x4020, 0);
    text->SetText(title);
  }
}

// Stores the page's id and key rather than the page pointer, so the mapping does not depend on the
// page object's lifetime. The map key is the IUnknown identity, which lets PageOf find the tab
// from whatever interface an event delivers. Registering the same tab again replaces its entry.
void CMainWndTitleLayer::AddTab(Ipelm_control* tab, const WebPageItem* page) {
  TabEntry entry;
  entry.tab = tab;
  entry.page.id = page->id;
  entry.page.key = page->key;
  CComPtr<IUnknown> identity = As<IUnknown>(tab);
  m_tabs[identity] = entry;
}

void CMainWndTitleLayer::InsertTab(const WebPageItem* page) {
  if (!page) return;
  // The task list already has its tab in the layout, so it is mapped to the page and nothing is
  // cloned or laid out.
  if (!page->key.IsEmpty() && page->key == u"tasklist") {
    if (m_taskListTab) AddTab(m_taskListTab, page);
    return;
  }
  if (!m_container) return;
  CComPtr<Ipelm_control> tab;
  // A failed clone leaves the bar and the map as they were.
  if (FAILED(CloneTab(tab))) return;
  SetTabTitle(tab, page->title);
  tab->ModifyStyle(WS_VISIBLE, 0);
  const RECT place = RectOf(m_template);
  m_container->AppendChild(tab);
  // Placed again now that it has its container (places are kept relative to it).
  tab->SetRect(&place, FALSE);
  m_container->Relayout();
  LayoutTabs();
  AddTab(tab, page);
}

void CMainWndTitleLayer::InsertHomeTab(const WebPageItem* page) {
  if (!page || !m_container) return;
  CComPtr<Ipelm_control> tab;
  if (FAILED(CloneTab(tab))) return;
  SetTabTitle(tab, page->title);
  Show(SkinHelper::GetControl(tab, kTabClose), false);
  Show(SkinHelper::GetControl(tab, kHomeIcon), true);
  tab->ModifyStyle(WS_VISIBLE, 0);
  // Set before the two calls that read it: ApplyHomeIcon looks for the icon inside m_homeTab, and
  // LayoutTabs gives this tab the first place and a fixed width.
  m_homeTab = tab;
  // The icon's picture is the bar's current look (the template has none).
  ApplyHomeIcon();
  const RECT place = RectOf(m_template);
  m_container->AppendChild(tab);
  tab->SetRect(&place, FALSE);
  m_container->Relayout();
  m_container->Redraw(TRUE);
  LayoutTabs();
  AddTab(tab, page);
}

void CMainWndTitleLayer::LayoutTabs() {
  if (!m_container) return;
  const int n = m_container->GetChildCount();
  const RECT limitRect = RectOf(m_limit), container = RectOf(m_container), templ = RectOf(m_template);
  const int templateWidth = templ.right - templ.left;
  const int limit = limitRect.left - PelmScale(8);
  const int home = PelmScale(40);
  if (m_homeTab) {
    RECT r = RectOf(m_homeTab);
    r.left = container.left;
    r.right = container.left + home;
    m_homeTab->SetRect(&r, TRUE);
  }
  // The tabs after the home tab share the room up to the limit evenly, but grow no wider than the
  // template. At a scale of 1, with container left 100, limit 800 and template width 200, five
  // children give (800 - 100 - 40) / 4 = 165 each; three give 330, cut to 200. With one child or
  // none the division by zero is avoided, and a negative share becomes 0.
  const int share = n <= 1 ? templateWidth : (limit - container.left - home) / (n - 1);
  const int width = std::max(0, std::min(share, templateWidth));
  CComPtr<Ipelm_control> first;
  m_container->GetChild(0, &first);
  // The loop below starts at 1 and takes child 0 to be the home tab, so the home tab has to be
  // moved there first.
  if (first && m_homeTab && !IsSame(first, m_homeTab)) m_container->ReorderChildren(first, m_homeTab);
  int x = home;
  for (int i = 1; i < n; ++i) {
    CComPtr<Ipelm_control> child;
    if (FAILED(m_container->GetChild(i, &child)) || !child) continue;
    RECT r = RectOf(child);
    r.left = container.left + x;
    r.right = container.left + x + width;
    child->SetRect(&r, TRUE);
    x += width;
  }
  RECT c = container;
  // Narrowed tabs fill the container up to the limit; otherwise it ends at its last tab, in the
  // example with three children at 2 * 200 + 100 + 40 = 540.
  c.right = width < templateWidth ? limit : (n - 1) * width + container.left + home;
  m_container->SetRect(&c, TRUE);
  m_container->Relayout();
  m_container->Redraw(TRUE);
}

void CMainWndTitleLayer::SelectTab(const WebPageItem* page) {
  // No page means the task list, which SelectPage marks as selected when given null.
  if (!page) {
    SelectPage(nullptr);
    return;
  }
  PageRef ref;
  ref.id = page->id;
  ref.key = page->key;
  SelectPage(&ref);
}

void CMainWndTitleLayer::SelectPage(const PageRef* page) {
  // The mode is settled before any tab is painted, because ApplyTabLook reads m_darkMode. A key
  // that holds "editor" at any position means dark; no page means light.
  SetDarkMode(page && page->key.Find(u"editor") >= 0 ? 1 : 0);
  CComPtr<Ipelm_control> selected;
  if (page)
    for (auto& kv : m_tabs)
      if (kv.second.page.id == page->id) selected = kv.second.tab;
  if (m_container) {
    const int n = m_container->GetChildCount();
    const int selectedIndex = selected ? selected->GetIndex() : -1;
    for (int i = 0; i < n; ++i) {
      CComPtr<Ipelm_control> child;
      if (FAILED(m_container->GetChild(i, &child)) || !child) continue;
      bool separator = true;
      if (selected && IsSame(child, selected)) {
        if (CComPtr<Ipelm_control> title = SkinHelper::GetControl(child, kTabTitle))
          SkinHelper::SetControlFont(title, m_darkMode ? u"white_9_ffffff" : u"black_1d2129_9");
        child->ModifyState(kStateSelected, 0, TRUE);
        separator = false;
      } else if (selected) {
        child->ModifyState(0, kStateSelected, TRUE);
        // No separator on the tab just before the selected one or on the last; the selected tab
        // hides its own above. With five tabs and index 2 selected, tabs 0 and 3 keep theirs.
        separator = !(i + 1 == selectedIndex || i == n - 1);
      } else {
        child->ModifyState(0, kStateSelected, TRUE);
        separator = i != n - 1;
      }
      ApplyTabLook(child);
      Show(SkinHelper::GetControl(child, kTabSeparator), separator);
    }
  }
  m_taskListSelected = !page || page->key == u"tasklist" ? 1 : 0;
  if (m_taskListLook) {
    const DWORD selectedBit = kStateSelected;
    m_taskListLook->ModifyState(m_taskListSelected ? selectedBit : 0, m_taskListSelected ? 0 : selectedBit,
                                TRUE);
    ApplyTabLook(m_taskListLook);
  }
  // For the task list this remembers the look control, not the tab that m_tabs holds. For a page
  // without a tab it becomes null, and RestoreSelectedTab then does nothing.
  m_selectedTab = m_taskListSelected ? m_taskListLook : selected;
  if (m_container) m_container->Redraw(TRUE);
}

void CMainWndTitleLayer::ApplyHomeIcon() {
  if (CComPtr<Ipelm_control> icon = SkinHelper::GetControl(m_homeTab, kHomeIcon))
    icon->SetBackgroundImage(ImageId(m_darkMode ? "IDI_HOME_PAGE_BLACK" : "IDI_HOME_PAGE"));
}

void CMainWndTitleLayer::ApplyTabLook(Ipelm_control* tab) {
  const TabLook look{m_darkMode,          ImageId("IDI_TAB_BK"),          ImageId("IDI_TAB_BK_EDITOR"),
                     ImageId("IDI_TAB_CLOSE"), ImageId("IDI_TAB_CLOSE_BLACK"), tab};
  look.Apply();
}

void CMainWndTitleLayer::SetDarkMode(int dark) {
  // An unchanged mode skips the repaint of the whole bar; SelectPage still applies the look to its
  // tabs itself.
  if (dark == m_darkMode) return;
  m_darkMode = dark;
  ApplyLook();
}

void CMainWndTitleLayer::ApplyLook() {
  const bool dark = m_darkMode != 0;
  if (m_container) {
    const int n = m_container->GetChildCount();
    for (int i = 0; i < n; ++i) {
      CComPtr<Ipelm_control> child;
      if (SUCCEEDED(m_container->GetChild(i, &child)) && child) ApplyTabLook(child);
    }
  }
  if (m_homeTab) {
    ApplyTabLook(m_homeTab);
    ApplyHomeIcon();
  }
  ApplyTabLook(m_taskListLook);
  const char16_t* panel = dark ? u"panel_black_090d1c" : u"panel_gray_e6e8e9";
  for (Ipelm_control* c : {m_taskListTab.p, m_background.p}) {
    if (!c) continue;
    SkinHelper::SetControlResource(c, panel);
    c->Redraw(TRUE);
  }
  if (m_maximize) m_maximize->SetImage(ImageId(dark ? "IDI_SYS_MAX_BLACK" : "IDI_SYS_MAX"));
  if (m_minimize) m_minimize->SetImage(ImageId(dark ? "IDI_SYS_MIN_BLACK" : "IDI_SYS_MIN"));
  if (m_userButton) m_userButton->SetImage(ImageId(dark ? "IDI_FLOATIPNG_BLACK" : "IDI_FLOATIPNG"));
  if (m_pageArea) {
    SkinHelper::SetControlResource(m_pageArea, panel);
    m_pageArea->Redraw(TRUE);
  }
}

HRESULT CMainWndTitleLayer::OnControlMessage(UINT message, UINT wParam, UINT, IDispatch* sender) {
  // The high word is the notification code, 0 for a click, and the low word the control id. A
  // wParam of 1031 therefore is a click on kCloseButton.
  if (message != WM_COMMAND || HIWORD(wParam) != 0) return 0;
  switch (LOWORD(wParam)) {
    // Tabs are created from the template's markup, so clicks under the template's id are handled
    // as tab clicks; the sender tells which tab it was.
    case kTemplate:
    case kTabAlias:
    case kTaskListTab:
      return OnTabClick(sender) ? 1 : 0;
    case kUserArea:
    case kUserButton:
      PostMessageW(m_owner, kUserClicked, static_cast<WPARAM>(m_userStatus), 1);
      return 0;
    case kCloseButton:
    case kMaximizeButton:
    case kMinimizeButton:
    case kExtraButton:
      // Posted, not sent, so this handler returns before the owner acts on the button. The owner
      // tells the buttons apart by the control id in wParam.
      PostMessageW(m_owner, kWindowButton, LOWORD(wParam), 0);
      return 1;
    default:
      return 0;
  }
}

// The result points into m_tabs and dies with its entry; callers copy it before they remove a tab
// or send the owner a message. Null means the control is not registered.
const CMainWndTitleLayer::PageRef* CMainWndTitleLayer::PageOf(Ipelm_control* tab) const {
  CComPtr<IUnknown> identity = As<IUnknown>(tab);
  auto it = m_tabs.find(identity);
  return it == m_tabs.end() ? nullptr : &it->second.page;
}

bool CMainWndTitleLayer::OnTabClick(IDispatch* sender) {
  CComPtr<Ipelm_control> control = As<Ipelm_control>(sender);
  if (!control) return false;
  const bool taskList = IsSame(control, m_taskListLook) || IsSame(control, m_taskListTab);
  if (!taskList) {
    const RECT close = RectOf(SkinHelper::GetControl(control, kTabClose));
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // GetCursorPos gives screen coordinates; they are converted to the owner's client area before
    // being compared with the button's rectangle, whose right and bottom edges do not count as
    // inside.
    ScreenToClient(m_owner, &cursor);
    const bool onClose = cursor.x >= close.left && cursor.x < close.right && cursor.y >= close.top &&
                         cursor.y < close.bottom;
    // A click at that spot on the home tab falls through and selects it, since the home tab cannot
    // be closed here.
    if (onClose && !IsSame(control, m_homeTab)) {
      const PageRef* found = PageOf(control);
      if (!found) return false;
      // A copy is needed because RemoveTab erases the entry that found points to, while the id is
      // still used afterwards. The owner is told once the tab has left both the map and the
      // layout.
      const PageRef page = *found;
      RemoveTab(page);
      SendMessageW(m_owner, kTabClosed, static_cast<WPARAM>(page.id), 1);
      return true;
    }
  }
  if (taskList) {
    const PageRef* mapped = PageOf(m_taskListTab);
    const PageRef copy = mapped ? *mapped : PageRef();
    // An unmapped task list passes null, which SelectPage also treats as the task list.
    SelectPage(mapped ? &copy : nullptr);
    SendMessageW(m_owner, kTaskListClicked, 0, 1);
    return true;
  }
  const PageRef* found = PageOf(control);
  if (!found) return false;
  const PageRef page = *found;
  SelectPage(&page);
  SendMessageW(m_owner, kTabClicked, static_cast<WPARAM>(page.id), 1);
  return true;
}

void CMainWndTitleLayer::RemoveTab(const PageRef& page) {
  for (auto it = m_tabs.begin(); it != m_tabs.end(); ++it) {
    if (it->second.page.id != page.id) continue;
    // The key is read for the event before the entry is erased.
    CSendDataToCorvel::GetInstance()->AddPageCloseEvent(it->second.page.key);
    // Holds the control past the erase, since it is still compared and taken out of the container.
    CComPtr<Ipelm_control> tab = it->second.tab;
    m_tabs.erase(it);
    // Otherwise RestoreSelectedTab would mark a control that is no longer in the bar.
    if (IsSame(tab, m_selectedTab)) m_selectedTab.Release();
    // The task-list tab belongs to the layout, so it loses its mapping but stays in place.
    if (m_container && !IsSame(tab, m_taskListTab)) {
      m_container->RemoveChild(tab);
      m_container->Relayout();
    }
    LayoutTabs();
    // The erased iterator must not be advanced, so the search ends at the first match.
    return;
  }
}

void CMainWndTitleLayer::UpdateUserState() {
  const UserInfo info = UserInfoManager::GetInstance()->GetUserInfo();
  m_userStatus = info.status;
  const bool signedIn = info.status != 0;
  bool hasAvatar = false;
  // The file is checked before the control is asked to load it; a failed check or load falls back
  // to the text, as for a signed-out user.
  if (signedIn && IsPictureFile(info.avatar) && m_avatar &&
      SUCCEEDED(m_avatar->SetImageFile(info.avatar))) {
    Redraw(m_avatar);
    Show(m_avatar, true);
    Show(m_loginText, false);
    Show(m_userButton, true);
    hasAvatar = true;
  } else {
    Show(m_avatar, false);
    Show(m_loginText, true);
    Show(m_userButton, false);
  }
  // Sign-in alone decides these two, whichever branch ran above: a signed-in user without a usable
  // picture gets the nickname as text together with the button and the badge.
  Show(m_userButton, signedIn);
  Show(m_badge, signedIn);
  if (signedIn && m_badge) m_badge->SetImage(ImageId(info.status == 2 ? "IDI_USER_VIP" : "IDI_USER_NO_VIP"));
  if (m_loginText) m_loginText->SetText(signedIn ? info.nickname.GetString() : u"登录");
  CSendDataToCorvel::GetInstance()->AddCategoryEvent(
      u"update_user_s", info.status > 0 ? u"1" : u"0",
      {{"userStatus", std::to_string(info.status)}, {"hasAvatar", hasAvatar ? "1" : "0"}});
  Redraw(m_userArea);
}

HRESULT CMainWndTitleLayer::OnControlStateChange(UINT newState, UINT oldState, IDispatch* sender) {
  if (m_userStatus == 0 || !IsSame(sender, m_userArea)) return 0;
  // The new state is tested first: a change that keeps the hover bit, such as one to another bit,
  // posts 1 again, while 0 is posted when the bit was set and is now gone. The owner has to accept
  // repeated 1s.
  if (newState & kStateHover)
    PostMessageW(m_owner, kUserHover, 1, 1);
  else if (oldState & kStateHover)
    PostMessageW(m_owner, kUserHover, 0, 1);
  return 0;
}

// Puts the selected state and look back on the remembered tab without touching the page mapping or
// telling the owner.
void CMainWndTitleLayer::RestoreSelectedTab() {
  if (!m_selectedTab) return;
  CComPtr<Ipelm_control> tab = m_taskListSelected ? m_taskListLook : m_selectedTab;
  if (tab) {
    tab->ModifyState(kStateSelected, 0, TRUE);
    ApplyTabLook(tab);
  }
  if (m_background) m_background->Redraw(TRUE);
}
