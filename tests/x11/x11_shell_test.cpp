// The clipboard with another program (xclip), files dropped by an XDND
// source of the test, and the notification-area icon in a tray of the test.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "x11_session.h"
#include "x11_test_window.h"

namespace x11test {
namespace {

std::string Utf8(const std::u16string& s) { return win32::Utf16ToUtf8(s); }

// A client of the display of the test's own: the drop source, the tray.
struct Client {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  // The first screen of the connection setup is the one used for the root window, the visual and
  // the coordinates below.
  Client() {
    c = xcb_connect(DisplayName().c_str(), nullptr);
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  }
  ~Client() { xcb_disconnect(c); }
  // Asks with only_if_exists at 0, so a name the server does not know yet is created instead of
  // answered with none. A failed request gives atom 0, and free takes the null reply without harm.
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  // A parent of 0 stands for the root window. A window left unmapped can still own a selection and
  // receive client messages, which is why the drop source does not ask for mapping.
  uint32_t Window(int x, int y, int w, int h, uint32_t parent = 0, bool map = false) {
    uint32_t id = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent ? parent : screen->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, mask);
    if (map) xcb_map_window(c, id);
    xcb_flush(c);
    return id;
  }
  // `to` is the window the event is delivered to, while `window` is only the field inside the
  // event. With the empty default mask the server hands the event to the client that created `to`,
  // whatever that client selected. The list may hold at most five values, the size of data32;
  // values not given stay zero.
  void Message(uint32_t to, uint32_t window, xcb_atom_t type, std::initializer_list<uint32_t> l,
               uint32_t mask = XCB_EVENT_MASK_NO_EVENT) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    int i = 0;
    for (uint32_t v : l) ev.data.data32[i++] = v;
    xcb_send_event(c, 0, to, mask, reinterpret_cast<const char*>(&ev));
    // xcb buffers requests, so without the flush a caller that then polls for an answer could wait
    // for a message that never left.
    xcb_flush(c);
  }
  // Next: the next event that `want` takes, while the test's messages are
  // handled; null after the time-out. The caller frees it.
  xcb_generic_event_t* Next(const std::function<bool(xcb_generic_event_t*)>& want,
                            int timeoutMs = 5000) {
    // Polls instead of blocking, because the windows under test belong to this thread and answer
    // only while Pump runs their messages. Events that `want` refuses are freed and lost, so
    // callers have to wait for answers in the order in which they come.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
        if (want(ev)) return ev;
        free(ev);
      }
      Pump(2);
    }
    return nullptr;
  }
  // Reads up to 64 units of 32 bits, of whatever type. A missing property has format 0 and so
  // gives an empty list, as does a failed request. The value length is in bytes, hence the
  // division by 4.
  std::vector<uint32_t> Cardinals(uint32_t window, xcb_atom_t prop) {
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (p && p->format == 32) {
      auto* v = static_cast<uint32_t*>(xcb_get_property_value(p));
      out.assign(v, v + xcb_get_property_value_length(p) / 4);
    }
    free(p);
    return out;
  }
  // Translating a root point to the root itself leaves it unchanged, but the reply also names the
  // mapped child of the root that contains it, or 0 where there is none.
  uint32_t TopAt(int x, int y) {
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, screen->root, screen->root, x, y), nullptr);
    uint32_t w = t ? t->child : 0;
    free(t);
    return w;
  }
};

// The top bit of response_type marks events made by SendEvent, as client messages are; without the
// mask the comparison would fail for them.
bool IsClient(xcb_generic_event_t* ev, xcb_atom_t type) {
  return (ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
         reinterpret_cast<xcb_client_message_event_t*>(ev)->type == type;
}

// An XDND source of the test: drags over the points and drops the list.
struct Source {
  Client c;
  xcb_atom_t aware, enter, position, status, drop, finished, selection, uriList, copy;
  uint32_t window;
  // The selection is owned before any drag starts, because the server sends the target's request
  // for the list to the owner's window.
  Source() {
    aware = c.Atom("XdndAware"), enter = c.Atom("XdndEnter"), position = c.Atom("XdndPosition");
    status = c.Atom("XdndStatus"), drop = c.Atom("XdndDrop"), finished = c.Atom("XdndFinished");
    selection = c.Atom("XdndSelection"), uriList = c.Atom("text/uri-list");
    copy = c.Atom("XdndActionCopy");
    window = c.Window(0, 0, 1, 1);
    xcb_set_selection_owner(c.c, window, selection, XCB_CURRENT_TIME);
  }
  // Over: the target's answer to a position (-1: none came), and the window it names.
  int Over(uint32_t top, int x, int y, uint32_t* named) {
    // XDND packs the root coordinates into one word, x in the high 16 bits and y in the low: (120,
    // 100) becomes 120 * 65536 + 100 = 7864420. On a time-out `named` is left as it was.
    c.Message(top, top, position,
              {window, 0, static_cast<uint32_t>(x << 16 | y), XCB_CURRENT_TIME, copy});
    xcb_generic_event_t* ev = c.Next([&](xcb_generic_event_t* e) { return IsClient(e, status); });
    if (!ev) return -1;
    auto* st = reinterpret_cast<xcb_client_message_event_t*>(ev);
    *named = st->data.data32[0];
    // Only bit 0 says whether the drop would be accepted; the other bits of the word carry further
    // flags.
    const int accepted = static_cast<int>(st->data.data32[1] & 1);
    free(ev);
    return accepted;
  }
  // Drop: drops, serves the list and returns XdndFinished's accepted flag (-1: none).
  int Drop(uint32_t top, const std::string& list) {
    c.Message(top, top, drop, {window, 0, XCB_CURRENT_TIME, 0, 0});
    // The target converts the selection to get the list, which reaches this client as a
    // SelectionRequest.
    xcb_generic_event_t* ev = c.Next(
        [](xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_SELECTION_REQUEST; });
    if (!ev) return -1;
    auto* req = reinterpret_cast<xcb_selection_request_event_t*>(ev);
    // EXPECT rather than ASSERT, since the fatal macros return without a value and cannot stand in
    // a function returning int.
    EXPECT_EQ(req->target, uriList);
    // The property has to be written before the notify goes out, because the requestor reads it as
    // soon as it is told.
    xcb_change_property(c.c, XCB_PROP_MODE_REPLACE, req->requestor, req->property, uriList, 8,
                        list.size(), list.data());
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.requestor = req->requestor;
    n.selection = req->selection;
    n.target = req->target;
    n.property = req->property;
    xcb_send_event(c.c, 0, req->requestor, 0, reinterpret_cast<const char*>(&n));
    xcb_flush(c.c);
    free(ev);
    ev = c.Next([&](xcb_generic_event_t* e) { return IsClient(e, finished); });
    if (!ev) return -1;
    const int accepted =
        static_cast<int>(reinterpret_cast<xcb_client_message_event_t*>(ev)->data.data32[1]);
    free(ev);
    return accepted;
  }
};

class X11Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDisplay());
    // The window covers (100, 80) to (400, 280) on the screen; the drop tests derive their points
    // from this. The Clear below drops the messages of its creation, so the counts start at zero.
    hwnd_ = MakeWindow(&look_, WS_POPUP | WS_VISIBLE, 100, 80, 300, 200);
    ASSERT_TRUE(hwnd_);
    Pump(100);
    Clear();
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    Pump(20);
  }
  // The window keeps a pointer to this, so it lives in the fixture and outlasts the window that
  // TearDown destroys.
  Look look_;
  HWND hwnd_ = nullptr;
};

TEST_F(X11Shell, ClipboardRoundTripWithAnotherProgram) {
  const std::u16string ours = u"h\u00e9llo \u4e16\u754c from the layer";
  ASSERT_TRUE(OpenClipboard(hwnd_));
  ASSERT_TRUE(EmptyClipboard());
  // The size is in bytes and includes the terminating null: 23 UTF-16 units give (23 + 1) * 2 =
  // 48.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (ours.size() + 1) * 2);
  std::memcpy(GlobalLock(block), ours.c_str(), (ours.size() + 1) * 2);
  GlobalUnlock(block);
  // On success the clipboard owns the block, so the test neither frees it nor touches it again.
  ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  ASSERT_TRUE(CloseClipboard());
  std::string out;
  ASSERT_EQ(
      x11test::Run({"xclip", "-display", DisplayName(), "-selection", "clipboard", "-o"}, &out), 0);
  EXPECT_EQ(out, Utf8(ours));
  out.clear();
  ASSERT_EQ(x11test::Run({"xclip", "-display", DisplayName(), "-selection", "clipboard", "-o", "-t",
                          "TARGETS"},
                         &out),
            0);
  EXPECT_NE(out.find("UTF8_STRING"), std::string::npos) << out;

  // CF_TEXT holds UTF-8 bytes.
  const std::string bytes = "zid:7\nmid:\xC3\xA9\nver:1.2.3.4";
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // A GMEM_FIXED handle is itself the pointer, so this block is filled without GlobalLock.
  HGLOBAL text = GlobalAlloc(GMEM_FIXED, bytes.size() + 1);
  std::memcpy(text, bytes.c_str(), bytes.size() + 1);
  ASSERT_EQ(SetClipboardData(CF_TEXT, text), text);
  ASSERT_TRUE(CloseClipboard());
  out.clear();
  ASSERT_EQ(
      x11test::Run({"xclip", "-display", DisplayName(), "-selection", "clipboard", "-o"}, &out), 0);
  EXPECT_EQ(out, bytes);

  // Another program's text, read back in both formats.
  const std::string theirs = "from xclip \xE2\x80\x94 \xC3\xBCn\xC3\xAF \xF0\x9F\x98\x80";
  const std::string file = TempDir() + "/clip.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before xclip
  // opens it.
  std::ofstream(file) << theirs;
  // With -quiet xclip stays in the foreground, so the process stopped at the end is the one that
  // owns the selection.
  const int xclip =
      Spawn({"xclip", "-display", DisplayName(), "-quiet", "-selection", "clipboard", "-i", file});
  ASSERT_GT(xclip, 0);
  // xclip takes the selection some time after it was started, so the clipboard is read again until
  // its text appears. It is closed after each successful open, also when the text differs, so that
  // the next try can open it.
  EXPECT_TRUE(PumpUntil([&] {
    if (!OpenClipboard(nullptr)) return false;
    HANDLE h = GetClipboardData(CF_TEXT);
    const bool same = h && std::string(static_cast<const char*>(GlobalLock(h))) == theirs;
    CloseClipboard();
    return same;
  }));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  // The last character lies outside the 16-bit range, so the comparison also covers a surrogate
  // pair (D83D DE00).
  ASSERT_TRUE(h);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(h))),
            win32::Utf8ToUtf16(theirs));
  CloseClipboard();
  Stop(xclip);
}

TEST_F(X11Shell, DroppedFilesArriveAsWmDropFiles) {
  HWND child = MakeWindow(&look_, WS_CHILD | WS_VISIBLE, 50, 40, 120, 100, hwnd_);
  ASSERT_TRUE(child);
  DragAcceptFiles(child, TRUE);
  Pump(100);
  Clear();
  Source src;
  const uint32_t top = src.c.TopAt(200, 150);
  ASSERT_NE(top, 0u);
  // The property has to be on the top-level window, though only the child asked for files.
  ASSERT_EQ(src.c.Cardinals(top, src.aware), std::vector<uint32_t>{5});
  // The top byte of the second word is the protocol version. Its bit 0 is clear, which says that
  // the types, three at most, are all in this message.
  src.c.Message(top, top, src.enter, {src.window, 5u << 24, src.uriList, 0, 0});
  // Over the parent (it takes no files), then over the child.
  uint32_t named = 0;
  EXPECT_EQ(src.Over(top, 120, 100, &named), 0);
  EXPECT_EQ(named, top);
  // The child starts at (150, 120) on the screen, so (180, 140) is its client point (30, 20), the
  // point DragQueryPoint has to give below.
  EXPECT_EQ(src.Over(top, 100 + 50 + 30, 80 + 40 + 20, &named), 1);
  EXPECT_EQ(named, top);
  // Four lines but two files: the comment and the http address are dropped, the localhost host is
  // removed and the percent escapes are decoded.
  const std::string list =
      "file:///tmp/drop%20dir/caf%C3%A9.mp4\r\n# a comment\r\nfile://localhost/tmp/b.png\r\n"
      "http://example.invalid/x\r\n";
  EXPECT_EQ(src.Drop(top, list), 1);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_DROPFILES, child) == 1; }));
  Rec r;
  Last(WM_DROPFILES, &r, child);
  // The window procedure only records the message, so the handle is still valid here and the test
  // has to release it with DragFinish.
  HDROP hdrop = reinterpret_cast<HDROP>(r.wp);
  ASSERT_EQ(DragQueryFileW(hdrop, 0xFFFFFFFFu, nullptr, 0), 2u);
  char16_t buf[MAX_PATH];
  // The length is in UTF-16 units without the null: %20 and the two bytes of %C3%A9 count as one
  // each.
  ASSERT_EQ(DragQueryFileW(hdrop, 0, buf, MAX_PATH), 22u);
  EXPECT_EQ(std::u16string(buf), u"/tmp/drop dir/caf\u00e9.mp4");
  DragQueryFileW(hdrop, 1, buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf), u"/tmp/b.png");
  // A buffer of 5 holds 4 characters, "/tmp", and the null.
  EXPECT_EQ(DragQueryFileW(hdrop, 1, buf, 5), 4u) << "cut to the buffer";
  POINT at;
  ASSERT_TRUE(DragQueryPoint(hdrop, &at));
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 20);
  DragFinish(hdrop);
  EXPECT_EQ(Count(WM_DROPFILES, hwnd_), 0);
  DestroyWindow(child);
}

TEST_F(X11Shell, FilesDroppedOnAChildOfAnotherProcessReachIt) {
  Peer peer;
  ASSERT_TRUE(StartPeer(&peer, {std::string(TYX_BIN_DIR) + "/x11_test_peer", "dropchild",
                                std::to_string(reinterpret_cast<uintptr_t>(hwnd_)), "100", "50",
                                "150", "100", "00ff00"}));
  // The peer prints this line after its window exists and accepts files, so nothing may be sent
  // before it is read.
  ASSERT_EQ(peer.ReadLine().compare(0, 6, "ready "), 0);
  Pump(200);
  Source src;
  const uint32_t top = src.c.TopAt(110, 90);
  ASSERT_EQ(src.c.Cardinals(top, src.aware), std::vector<uint32_t>{5}) << "set by the child";
  src.c.Message(top, top, src.enter, {src.window, 5u << 24, src.uriList, 0, 0});
  uint32_t named = 0;
  EXPECT_EQ(src.Over(top, 110, 90, &named), 0) << "the top-level window takes no files";
  // The child starts at (200, 130) on the screen, so (210, 150) is its point (10, 20), which the
  // peer prints with the drop.
  EXPECT_EQ(src.Over(top, 100 + 100 + 10, 80 + 50 + 20, &named), 1);
  EXPECT_EQ(named, top) << "the child answers for the top-level window";
  EXPECT_EQ(src.Drop(top, "file:///tmp/one.mov\r\nfile:///tmp/two%20x.mov\r\n"), 1);
  EXPECT_EQ(peer.ReadLine(), "drop 10,20 /tmp/one.mov|/tmp/two x.mov");
  EXPECT_EQ(Count(WM_DROPFILES), 0);
}

TEST_F(X11Shell, TrayIconDocksShowsAndTellsOfClicks) {
  std::vector<BYTE> magenta(16 * 16 * 4);
  for (size_t i = 0; i < magenta.size(); i += 4)
    magenta[i] = 255, magenta[i + 1] = 0, magenta[i + 2] = 255, magenta[i + 3] = 255;
  HICON icon = CreateIcon(nullptr, 16, 16, 1, 32, nullptr, magenta.data());
  ASSERT_TRUE(icon);
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd_;
  nid.uID = 7;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = WM_APP + 1;
  nid.hIcon = icon;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid)) << "no tray yet";

  Client tray;
  const xcb_atom_t selection = tray.Atom("_NET_SYSTEM_TRAY_S0"), manager = tray.Atom("MANAGER"),
                   opcode = tray.Atom("_NET_SYSTEM_TRAY_OPCODE"),
                   xembedInfo = tray.Atom("_XEMBED_INFO");
  const uint32_t box = tray.Window(600, 10, 48, 48, 0, true);
  // The selection is taken before the announcement, so that whoever hears of the new tray already
  // finds its owner.
  xcb_set_selection_owner(tray.c, box, selection, XCB_CURRENT_TIME);
  tray.Message(tray.screen->root, tray.screen->root, manager,
               {XCB_CURRENT_TIME, selection, box, 0, 0}, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  // Registering the same string gives the same number in each caller, so this is the message a
  // window gets when a tray appears.
  const UINT taskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
  ASSERT_TRUE(PumpUntil([&] { return Count(taskbarCreated, hwnd_) == 1; }));

  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid)) << "the id is taken";
  xcb_generic_event_t* ev = tray.Next([&](xcb_generic_event_t* e) { return IsClient(e, opcode); });
  ASSERT_TRUE(ev);
  auto* dock = reinterpret_cast<xcb_client_message_event_t*>(ev);
  EXPECT_EQ(dock->data.data32[1], 0u) << "SYSTEM_TRAY_REQUEST_DOCK";
  // The third word of a dock request names the window to embed.
  const uint32_t iconWindow = dock->data.data32[2];
  free(ev);
  EXPECT_EQ(tray.Cardinals(iconWindow, xembedInfo).size(), 2u);
  // Embedding, as a tray does it.
  xcb_reparent_window(tray.c, iconWindow, box, 12, 12);
  xcb_map_window(tray.c, iconWindow);
  xcb_flush(tray.c);
  Pump(300);
  Shot shot;
  ASSERT_TRUE(Screenshot(&shot, TempDir() + "/tray.png"));
  EXPECT_EQ(shot.At(600 + 12 + 2, 10 + 12 + 2), 0xff00ffu);
  // Offset 21 lies beyond the 16 pixels of the source picture, so this point passes only if the
  // icon is drawn enlarged.
  EXPECT_EQ(shot.At(600 + 12 + 21, 10 + 12 + 21), 0xff00ffu);

  Clear();
  // The point is 12 pixels into the icon both ways: 600 + 12 + 12 and 10 + 12 + 12.
  ASSERT_TRUE(Xdotool({"mousemove", "624", "34", "click", "1", "sleep", "0.6", "click", "3"}));
  std::vector<LPARAM> want = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                              WM_CONTEXTMENU};
  // The result is not checked, because a missing message shows up in the comparison of the two
  // lists, with its place in the order.
  PumpUntil([&] { return Count(WM_APP + 1, hwnd_) >= static_cast<int>(want.size()); });
  std::vector<LPARAM> got;
  for (const Rec& r : Log())
    if (r.msg == WM_APP + 1) {
      EXPECT_EQ(r.wp, 7u);
      got.push_back(r.lp);
    }
  EXPECT_EQ(got, want);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &nid));
  Pump(50);
  // Asking for a window that no longer exists is an X error, which comes back as a null reply.
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
      tray.c, xcb_get_window_attributes(tray.c, iconWindow), nullptr);
  EXPECT_EQ(a, nullptr) << "the icon window is gone";
  free(a);
  DestroyIcon(icon);
}

}  // namespace
}  // namespace x11test
