// The skinned-UI library through its slots, started by InitPelmUI from the
// program's folder: every layout builds with the controls the windows use,
// controls change, events reach an advised sink, and the message boxes
// answer the button that ended them. No display: input is sent to the host
// window as the layer would post it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cutils.h"
#include "MessageBoxDlg.h"
#include "PelmHost.h"
#include "atlwin.h"
#include "pelm_recording_sink.h"

using ATL::CComPtr;
using namespace PelmUI;

namespace {

// The mouse messages as the window layer posts them.
constexpr UINT kMouseMove = 0x0200, kButtonDown = 0x0201, kButtonUp = 0x0202, kMouseLeave = 0x02A3;

// The map is empty, so this class answers no message itself; it only supplies a window for
// LoadSkinLayout to build in.
class Host : public ATL::CWindowImpl<Host> {
 public:
  BEGIN_MSG_MAP(Host)
  END_MSG_MAP()
};

// Runs the start-up once for the whole program, before the first test. The result is kept rather
// than asserted here, so the fixture and the message box test each check it themselves.
struct Started : ::testing::Environment {
  void SetUp() override { ok = InitPelmUI(); }
  bool ok = false;
};
// Registered while globals are initialised, ahead of the test run. The framework takes ownership
// and deletes the object, so this pointer is only for reading ok.
Started* g_started = static_cast<Started*>(::testing::AddGlobalTestEnvironment(new Started));

// Control ids grouped by the interface each must answer. A width of 0 means the layout's size is
// not checked, as for WebPageWnd.xml.
struct Layout {
  const char16_t* file;
  int width, height;
  std::vector<WORD> buttons, texts, images, controls;
};

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> all = {
      {u"MainWnd.xml", 1280, 800, {1031, 1032, 1033, 1035, 1075, 1083}, {1038, 1082}, {1039, 1070},
       {1010, 1020, 1030, 1037, 1050, 1071, 1072, 1073, 1080, 1084, 1085}},
      {u"WebPageWnd.xml", 0, 0, {}, {}, {}, {1201}},
      {u"TrayMenu.xml", 140, 76, {}, {}, {}, {1310, 1320}},
      {u"OkCancelWnd.xml", 400, 200, {1702, 1711, 1712}, {}, {}, {}},
      {u"MsgBoxDlg.xml", 400, 200, {1702, 1711, 1712}, {1713}, {}, {}},
      {u"SettingWnd.xml", 520, 420, {1412, 1441, 1442, 1421, 1422, 1601, 1423}, {1433, 1431, 1426, 1603, 1429},
       {1432, 1483, 1434}, {1450, 1451, 1453, 1455, 1457}},
      {u"UpdateWnd.xml", 440, 280, {1602, 1624, 1634, 1644}, {1642, 1623, 1643, 1654, 1632, 1633, 1655}, {},
       {1610, 1620, 1630, 1650, 1640, 1651}},
      {u"AboutWnd.xml", 360, 220, {2412}, {2623}, {}, {}},
      {u"WebCommonWnd.xml", 800, 560, {1512}, {1511}, {}, {1520}},
  };
  return all;
}

// False both when the id is not in the tree and when the control is there but lacks the interface,
// so one call checks presence and kind.
template <class I>
bool Answers(Ipelm_control* root, WORD id) {
  CComPtr<Ipelm_control> c = SkinHelper::GetControl(root, id);
  CComPtr<I> i;
  if (c) c->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&i));
  return i != nullptr;
}

// Gives each test a fresh 400 x 300 host window. Load fills skin_ with the layout's parts, and Get
// then looks ids up from its root, so a test must call Load before Get.
class PelmSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_started->ok);
    RECT r{0, 0, 400, 300};
    host_.Create(nullptr, r, u"host", WS_POPUP, 0);
    ASSERT_TRUE(host_.m_hWnd);
  }
  void TearDown() override {
    if (host_.m_hWnd) host_.DestroyWindow();
  }
  void Load(const char16_t* file) { ASSERT_TRUE(LoadSkinLayout(host_.m_hWnd, file, true, &skin_)); }
  CComPtr<Ipelm_control> Get(WORD id) { return SkinHelper::GetControl(skin_.root, id); }
  // Sent, not posted: the window has dealt with the message when this returns, so events can be
  // checked on the next line. x and y are packed into the low and high words of lParam.
  void Mouse(UINT msg, int x, int y) { ::SendMessageW(host_.m_hWnd, msg, 0, MAKELONG(x, y)); }

  Host host_;
  SkinWindowParts skin_;
};

TEST_F(PelmSlots, StartUpLeavesTheProgramFolderCurrentAndScales) {
  char16_t cwd[4096];
  GetCurrentDirectoryW(4096, cwd);
  CString app = Cutils::GetAppPath();
  std::u16string a(static_cast<LPCWSTR>(app)), c(cwd);
  while (!a.empty() && (a.back() == u'\\' || a.back() == u'/')) a.pop_back();
  for (char16_t& ch : a)
    if (ch == u'\\') ch = u'/';
  EXPECT_EQ(c, a);
  EXPECT_EQ(PelmScale(40), 40);  // 96 DPI without a display
  EXPECT_NE(PelmHost::App(), nullptr);
  EXPECT_NE(PelmHost::Skin(), nullptr);
  EXPECT_NE(PelmHost::Scopes(), nullptr);
}

TEST_F(PelmSlots, EveryLayoutBuildsWithTheControlsItsWindowUses) {
  for (const Layout& l : Layouts()) {
    SCOPED_TRACE(win32::Utf16ToUtf8(l.file));
    // Declared inside the loop so that one layout's parts are released before the next is loaded
    // into the same host.
    SkinWindowParts parts;
    ASSERT_TRUE(LoadSkinLayout(host_.m_hWnd, l.file, false, &parts));
    RECT r{};
    parts.root->GetRect(&r);
    if (l.width) {
      EXPECT_EQ(r.right - r.left, l.width);
      EXPECT_EQ(r.bottom - r.top, l.height);
    }
    for (WORD id : l.buttons) EXPECT_TRUE(Answers<Ipelm_button>(parts.root, id)) << id;
    for (WORD id : l.texts) EXPECT_TRUE(Answers<Ipelm_text>(parts.root, id)) << id;
    for (WORD id : l.images) EXPECT_TRUE(Answers<Ipelm_image>(parts.root, id)) << id;
    for (WORD id : l.controls) EXPECT_TRUE(Answers<Ipelm_control>(parts.root, id)) << id;
    // An id that no layout uses gives null rather than a failure, which Answers also relies on.
    EXPECT_EQ(SkinHelper::GetControl(parts.root, 9999), nullptr);
  }
}

TEST_F(PelmSlots, MissingOrMalformedLayoutFailsTheLoad) {
  // The broken files go into the themes folder because LoadSkinLayout is given bare file names.
  // The first is well-formed XML with a left edge that is not a number; the second never closes
  // its elements.
  const std::string dir = std::string(TYX_BIN_DIR) + "/themes/";
  FILE* f = std::fopen((dir + "pelm_test_broken.xml").c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs("<layout><panel id=\"1\" l=\"x\"/></layout>", f);
  std::fclose(f);
  f = std::fopen((dir + "pelm_test_unclosed.xml").c_str(), "w");
  std::fputs("<layout><panel>", f);
  std::fclose(f);
  for (const char16_t* name : {u"NoSuchWnd.xml", u"pelm_test_broken.xml", u"pelm_test_unclosed.xml"}) {
    // A new, empty parts for each name, so the null root below shows that a failed load leaves
    // nothing behind from this attempt.
    SkinWindowParts parts;
    EXPECT_FALSE(LoadSkinLayout(host_.m_hWnd, name, false, &parts));
    EXPECT_EQ(parts.root, nullptr);
  }
  std::remove((dir + "pelm_test_broken.xml").c_str());
  std::remove((dir + "pelm_test_unclosed.xml").c_str());
}

TEST_F(PelmSlots, TextsStylesStatesAndPlaces) {
  Load(u"MsgBoxDlg.xml");
  CComPtr<Ipelm_control> message = Get(1713);
  CComPtr<Ipelm_text> text;
  message->QueryInterface(__uuidof(Ipelm_text), reinterpret_cast<void**>(&text));
  ASSERT_TRUE(text);
  text->SetText(u"本地缓存已清空");
  // GetText hands over a string that the caller owns, hence the SysFreeString once it has been
  // compared.
  BSTR read = nullptr;
  ASSERT_EQ(text->GetText(&read), S_OK);
  EXPECT_EQ(std::u16string(read), u"本地缓存已清空");
  SysFreeString(read);

  CComPtr<Ipelm_control> cancel = Get(1712);
  EXPECT_TRUE(cancel->IsVisible());
  // The first argument holds the styles to add and the second those to remove, so this call hides
  // the button and the one after next shows it again.
  cancel->ModifyStyle(0, WS_VISIBLE);
  EXPECT_FALSE(cancel->IsVisible());
  cancel->ModifyStyle(WS_VISIBLE, 0);
  EXPECT_TRUE(cancel->IsVisible());

  // Places: OK sits 124 from the right and 52 from the bottom of 400 x 200.
  CComPtr<Ipelm_control> ok = Get(1711);
  RECT r{};
  // 400 - 124 = 276 and 200 - 52 = 148 give the top left corner; the button is 96 x 32, which puts
  // the other corner at 372, 180.
  ok->GetRect(&r);
  EXPECT_EQ(r.left, 276);
  EXPECT_EQ(r.top, 148);
  EXPECT_EQ(r.right, 372);
  EXPECT_EQ(r.bottom, 180);
  // A place set by hand survives its parent's relayout and moves with it.
  RECT moved{10, 150, 60, 170};
  ok->SetRect(&moved, TRUE);
  CComPtr<Ipelm_control> row = Get(1710);
  row->Relayout();
  ok->GetRect(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 60);
  // The row holds Cancel at index 0 and OK at 1. ReorderChildren puts its first argument before
  // its second, so OK moves to 0 and GetChild(0) must return the same control.
  EXPECT_EQ(row->GetChildCount(), 2);
  EXPECT_EQ(ok->GetIndex(), 1);
  EXPECT_EQ(row->ReorderChildren(ok, cancel), S_OK);
  EXPECT_EQ(ok->GetIndex(), 0);
  CComPtr<Ipelm_control> first;
  ASSERT_EQ(row->GetChild(0, &first), S_OK);
  EXPECT_EQ(first, ok);
  CComPtr<Ipelm_control> none;
  // Indexes run from 0 to 1 here, so 2 is the first one out of range.
  EXPECT_EQ(row->GetChild(2, &none), E_INVALIDARG);
  // A resized host places the root and everything below again.
  ::SetWindowPos(host_.m_hWnd, nullptr, 0, 0, 500, 260, SWP_NOMOVE | SWP_NOZORDER);
  ::SendMessageW(host_.m_hWnd, WM_SIZE, 0, MAKELONG(500, 260));
  // The close button keeps its width of 40 against the right edge, so in the wider host its left
  // edge is 500 - 40 = 460.
  RECT closeRect{};
  Get(1702)->GetRect(&closeRect);
  EXPECT_EQ(closeRect.left, 460);
  EXPECT_EQ(closeRect.right, 500);

  ok->ModifyState(kStateSelected, 0, TRUE);
  CComPtr<Ipelm_button> okButton;
  ok->QueryInterface(__uuidof(Ipelm_button), reinterpret_cast<void**>(&okButton));
  ASSERT_TRUE(okButton);
  EXPECT_EQ(okButton->SetImage(skin_.resources->GetImageId(u"IDI_CLOSE")), S_OK);
  EXPECT_NE(skin_.resources->GetImageId(u"IDI_TAB_CLOSE_BLACK"), 0);
  // Zero is the answer for a name the resources do not have, which is why the known name above is
  // checked against it.
  EXPECT_EQ(skin_.resources->GetImageId(u"IDI_NOT_THERE"), 0);
  // A text control is not a button, a button not an image.
  CComPtr<Ipelm_image> notImage = SkinHelper::QueryImage(ok);
  EXPECT_EQ(notImage, nullptr);
}

TEST_F(PelmSlots, TheDownloadProgressKeepsItsPositionInRange) {
  Load(u"UpdateWnd.xml");
  CComPtr<Ipelm_progress> bar;
  Get(1651)->QueryInterface(__uuidof(Ipelm_progress), reinterpret_cast<void**>(&bar));
  ASSERT_TRUE(bar);
  // Pairs of the position set and the position read back. Values outside 0 to 100 are pulled to
  // the nearer end, so 150 reads as 100 and -3 as 0, while SetPos still returns S_OK.
  const int table[][2] = {{0, 0}, {37, 37}, {100, 100}, {150, 100}, {-3, 0}};
  for (const auto& row : table) {
    EXPECT_EQ(bar->SetPos(row[0]), S_OK);
    EXPECT_EQ(bar->GetPos(), row[1]) << row[0];
  }
  CComPtr<Ipelm_progress> notBar;
  EXPECT_EQ(Get(1655)->QueryInterface(__uuidof(Ipelm_progress), reinterpret_cast<void**>(&notBar)), E_NOINTERFACE);
}

TEST_F(PelmSlots, TabTemplateClonesWithItsLookAndListsChange) {
  Load(u"MainWnd.xml");
  CComPtr<Ipelm_control> tmpl = Get(1080), container = Get(1020);
  // A clone is made in two steps: the template's markup text is given to CreateControl, which
  // builds the control and its children, and the look is then copied over as properties.
  CComPtr<Ipelm_markup> node;
  ASSERT_EQ(tmpl->GetMarkupNode(&node), S_OK);
  BSTR markup = nullptr;
  ASSERT_EQ(node->GetText(&markup), S_OK);
  CComPtr<Ipelm_control> tab;
  ASSERT_EQ(PelmHost::App()->CreateControl(CLSID_pelm_control, __uuidof(Ipelm_control), markup,
                                           reinterpret_cast<void**>(&tab)),
            S_OK);
  SysFreeString(markup);
  // What Begin returns has to be kept and given to EndResourceScope, so the two calls bracket the
  // copying of the look. The scope is read in between to show that one is in force.
  CComPtr<IUnknown> saved = SkinHelper::BeginResourceScope(skin_.resources);
  CComPtr<IUnknown> look;
  ASSERT_EQ(tmpl->GetProperties(&look, 0), S_OK);
  EXPECT_EQ(tab->PutProperties(look, 0), S_OK);
  CComPtr<IUnknown> scope;
  PelmHost::Scopes()->GetScope(0, &scope);
  EXPECT_TRUE(scope != nullptr);
  SkinHelper::EndResourceScope(saved);
  // The clone has the template's children and look; shown, appended, laid out.
  CComPtr<Ipelm_control> title = SkinHelper::GetControl(tab, 1082);
  ASSERT_TRUE(title);
  SkinHelper::SetControlFont(title, u"white_9_ffffff");
  SkinHelper::SetControlResource(SkinHelper::GetControl(tab, 1084), u"panel_gray_86909c");
  SkinHelper::SetControlResource(SkinHelper::GetControl(tab, 1084), u"panel_made_123456_4");
  tab->ModifyStyle(WS_VISIBLE, 0);
  // The template stands beside the container, which starts empty.
  EXPECT_EQ(container->GetChildCount(), 0);
  ASSERT_EQ(container->AppendChild(tab), S_OK);
  // The refused second append must leave the list as it was, so the count below is still 1.
  EXPECT_EQ(container->AppendChild(tab), E_INVALIDARG);  // it has a parent now
  EXPECT_EQ(container->GetChildCount(), 1);
  container->Relayout();
  RECT tr{}, cr{}, templ{};
  tab->GetRect(&tr);
  container->GetRect(&cr);
  tmpl->GetRect(&templ);
  // Laid out at the template's own offset, now from the container's edge.
  RECT bar{};
  Get(1010)->GetRect(&bar);
  // The parents differ, so absolute places cannot be compared. The template is measured from the
  // bar that holds it and the clone from the container, and the two distances must agree.
  EXPECT_EQ(tr.left - cr.left, templ.left - bar.left);
  EXPECT_EQ(tr.right - tr.left, 180);
  // Removal only detaches the tab: tab still holds a reference, so it can be asked for its index,
  // which is -1 without a parent.
  EXPECT_EQ(container->RemoveChild(tab), S_OK);
  EXPECT_EQ(container->GetChildCount(), 0);
  EXPECT_EQ(tab->GetIndex(), -1);
}

TEST_F(PelmSlots, ClickAndHoverReachTheAdvisedSink) {
  Load(u"TrayMenu.xml");
  RecordingSink sink;
  CAtlAdviser adviser;
  EXPECT_EQ(adviser.Advise(nullptr, sink.Unknown()), E_INVALIDARG);
  // One sink serves both items. State lines carry no id, so the order of the events is what tells
  // the items apart.
  ASSERT_EQ(adviser.Advise(Get(1310), sink.Unknown()), S_OK);
  ASSERT_EQ(adviser.Advise(Get(1320), sink.Unknown()), S_OK);
  EXPECT_EQ(adviser.Count(), 2u);
  // Over the first item (its caption included), then the second, then out.
  Mouse(kMouseMove, 30, 20);
  Mouse(kMouseMove, 20, 18);
  Mouse(kMouseMove, 30, 56);
  Mouse(kButtonDown, 30, 56);
  Mouse(kButtonUp, 30, 56);
  // Pressed on one item, released on the other: no click.
  Mouse(kButtonDown, 30, 56);
  Mouse(kButtonUp, 30, 20);
  ::SendMessageW(host_.m_hWnd, kMouseLeave, 0, 0);
  // The list is compared whole, so a stray event fails too. The second move stays on the first
  // item and adds nothing, and neither does a press. 273 is WM_COMMAND, with the control's id as
  // wParam. The press on 1320 released over 1310 changes the hover twice but brings no line
  // starting with 1.
  const std::vector<std::string> expected = {
      "2 4 0",                                      // 1310 hovered
      "2 0 4", "2 4 0",                             // 1310 left, 1320 hovered
      "1 273 1320 0",                               // click on 1320
      "2 0 4", "2 4 0",                             // pointer back on 1310
      "2 0 4"};                                     // and out of the window
  EXPECT_EQ(sink.events, expected);
  adviser.Unadvise();
  EXPECT_EQ(adviser.Count(), 0u);
  // Cleared so that the click below, which was reported earlier at this very spot, can show that
  // Unadvise silenced both items.
  sink.events.clear();
  Mouse(kButtonDown, 30, 56);
  Mouse(kButtonUp, 30, 56);
  EXPECT_TRUE(sink.events.empty());
}

// What the title bar relies on: it listens on the tab strip and hears its
// tabs, by their id, with the tab as the sender; the user area is one target.
TEST_F(PelmSlots, ClicksGoUpToTheContainersThatListen) {
  Load(u"MainWnd.xml");
  CComPtr<Ipelm_control> strip = Get(1020), tmpl = Get(1080);
  CComPtr<Ipelm_markup> node;
  tmpl->GetMarkupNode(&node);
  BSTR markup = nullptr;
  node->GetText(&markup);
  CComPtr<Ipelm_control> tab;
  PelmHost::App()->CreateControl(CLSID_pelm_control, __uuidof(Ipelm_control), markup, reinterpret_cast<void**>(&tab));
  SysFreeString(markup);
  ASSERT_TRUE(tab);
  tab->ModifyStyle(WS_VISIBLE, 0);
  strip->AppendChild(tab);
  strip->Relayout();
  // Where the title bar lays its first tab: the strip's left edge.
  RECT stripRect{};
  strip->GetRect(&stripRect);
  // 180 is the width the template gives its clones, so the children keep their normal places
  // inside the tab.
  RECT place{stripRect.left, stripRect.top, stripRect.left + 180, stripRect.bottom};
  tab->SetRect(&place, TRUE);
  // The sink map names a virtual method, so events arrive in this override, which notes the sender
  // and passes the rest on. The pointers are stored without a reference; tab keeps the two
  // compared below alive.
  struct Sender : RecordingSink {
    HRESULT __stdcall OnControlMessage(UINT message, UINT wParam, UINT lParam, IDispatch* sender) override {
      senders.push_back(sender);
      return RecordingSink::OnControlMessage(message, wParam, lParam, sender);
    }
    std::vector<IDispatch*> senders;
  } sink;
  CAtlAdviser adviser;
  ASSERT_EQ(adviser.Advise(strip, sink.Unknown()), S_OK);
  ASSERT_EQ(adviser.Advise(Get(1037), sink.Unknown()), S_OK);
  RECT t{}, close{};
  tab->GetRect(&t);
  SkinHelper::GetControl(tab, 1083)->GetRect(&close);
  // Press and release fall on one point, because a release over another control would not count as
  // a click.
  auto click = [&](int x, int y) {
    Mouse(kMouseMove, x, y);
    Mouse(kButtonDown, x, y);
    Mouse(kButtonUp, x, y);
  };
  click(t.left + 20, (t.top + t.bottom) / 2);                         // the tab
  // The close button takes no mouse: the tab is clicked and looks at the spot.
  click((close.left + close.right) / 2, (close.top + close.bottom) / 2);
  RECT user{};
  Get(1039)->GetRect(&user);
  click(user.left + 5, user.top + 20);                                  // the avatar inside the user area
  // Hovering brings state lines as well; they are dropped because only the clicks matter here.
  std::vector<std::string> clicks;
  for (const std::string& e : sink.events)
    if (e[0] == '1') clicks.push_back(e);
  // The second click lies on close button 1083 yet reports tab 1080, and the one inside image 1039
  // reports the user area 1037.
  EXPECT_EQ(clicks, (std::vector<std::string>{"1 273 1080 0", "1 273 1080 0", "1 273 1037 0"}));
  ASSERT_EQ(sink.senders.size(), 3u);
  // One COM object can give a different pointer for each interface. Only the pointers got by
  // asking for IUnknown can be compared to tell whether two are the same object.
  CComPtr<IUnknown> first, second, tabIdentity;
  sink.senders[0]->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&first));
  sink.senders[1]->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&second));
  tab->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&tabIdentity));
  EXPECT_EQ(first, tabIdentity);
  EXPECT_EQ(second, tabIdentity);
}

TEST_F(PelmSlots, ControlAtCursorIsTheDeepestUnderThePointer) {
  Load(u"MainWnd.xml");
  // At this point no child lies over the bar, so the bar itself is the deepest control; the later
  // point, 10 from the right edge of 1280, is on button 1031.
  Mouse(kMouseMove, 300, 10);
  CComPtr<Ipelm_control> at;
  ASSERT_EQ(skin_.window->GetControlAtCursor(&at), S_OK);
  EXPECT_EQ(at, Get(1010));
  // Let go before the next call writes into the pointer, which would otherwise lose the reference
  // it holds.
  at.Release();
  Mouse(kMouseMove, 1270, 20);
  skin_.window->GetControlAtCursor(&at);
  EXPECT_EQ(at, Get(1031));
}

// ---- message boxes ----------------------------------------------------------------

// Once the dialog's modal loop runs: calls the handler directly when asked
// to, then clicks the points of its 400 x 200 layout in order.
class Clicker : public ATL::CWindowImpl<Clicker> {
 public:
  BEGIN_MSG_MAP(Clicker)
  MESSAGE_HANDLER(WM_USER + 7, OnClick)
  END_MSG_MAP()
  LRESULT OnClick(UINT, WPARAM, LPARAM, BOOL&) {
    // dialog points at the box's own window handle and is read only now, because the box has no
    // window yet when the message is posted. Without a window nothing is clicked.
    if (!*dialog) return 0;
    if (before) before();
    for (const POINT& p : points) {
      ::SendMessageW(*dialog, kMouseMove, 0, MAKELONG(p.x, p.y));
      ::SendMessageW(*dialog, kButtonDown, 0, MAKELONG(p.x, p.y));
      ::SendMessageW(*dialog, kButtonUp, 0, MAKELONG(p.x, p.y));
    }
    return 0;
  }
  HWND* dialog = nullptr;
  std::vector<POINT> points;
  std::function<void()> before;
};

// Middles of the buttons: OK spans 276 to 372 and 148 to 180, hence 324, 164. The close button is
// 40 wide at the right edge of 400, hence 380.
constexpr POINT kOk{324, 164}, kCancel{220, 164}, kClose{380, 20};

// A result of 1 means OK and 0 means cancelled or closed. With an empty cancelText a message box
// hides Cancel, so a click at its place does nothing and the next click decides.
struct BoxCase {
  const char* name;
  bool okCancel;
  std::u16string cancelText;
  std::vector<POINT> clicks;
  INT_PTR result;
  bool notifyFirst;  // an OK event with notification code 1 comes first
};

TEST(PelmMessageBoxes, TheButtonClickedIsTheAnswer) {
  ASSERT_TRUE(g_started->ok);
  const std::vector<BoxCase> cases = {
      {"msgbox ok", false, u"取消", {kOk}, 1, false},
      {"msgbox cancel", false, u"取消", {kCancel}, 0, false},
      {"msgbox close", false, u"", {kClose}, 0, false},
      {"msgbox hidden cancel takes no click", false, u"", {kCancel, kOk}, 1, false},
      {"msgbox notification code 1 ignored", false, u"取消", {kCancel}, 0, true},
      {"okcancel ok", true, u"", {kOk}, 1, false},
      {"okcancel cancel", true, u"", {kCancel}, 0, false},
      {"okcancel close", true, u"", {kClose}, 0, false},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clicker parent;
    RECT r{0, 0, 800, 600};
    parent.Create(nullptr, r, u"parent", WS_POPUP, 0);
    parent.points = c.clicks;
    // Neither answer a box can give, so a result that was never set cannot pass for one.
    INT_PTR result = -5;
    ::PostMessageW(parent.m_hWnd, WM_USER + 7, 0, 0);
    // DoModal blocks until the box ends, so the clicks have to be queued beforehand as a posted
    // message, which the modal loop then delivers to parent.
    if (c.okCancel) {
      COkCancelDlg dlg;
      // This points into dlg, which lives only in this branch, so it may be used only while
      // DoModal runs.
      parent.dialog = &dlg.m_hWnd;
      result = dlg.DoModal(parent.m_hWnd);
    } else {
      CMsgBoxDlg dlg;
      dlg.m_message = u"是否确认清空本地缓存文件？";
      dlg.m_okText = u"确定";
      dlg.m_cancelText = c.cancelText;
      parent.dialog = &dlg.m_hWnd;
      // The high word of wParam is the notification code, here 1 with OK's id. Taken for a click
      // it would end the box with 1; the row expects the 0 of the Cancel click that follows.
      if (c.notifyFirst) parent.before = [&dlg] { dlg.OnControlMessage(WM_COMMAND, MAKELONG(1711, 1), 0, nullptr); };
      result = dlg.DoModal(parent.m_hWnd);
    }
    EXPECT_EQ(result, c.result);
    parent.DestroyWindow();
  }
}

}  // namespace
