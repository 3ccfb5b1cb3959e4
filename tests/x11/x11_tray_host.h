// A tray manager of a test on its display: owns the system-tray selection,
// announces itself and embeds the icons that ask to dock.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "x11_session.h"

namespace x11test {

// TestTray: a tray box at the top of the screen; icons dock at (12, 12) in it.
struct TestTray {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_atom_t selection = 0, manager = 0, opcode = 0;
  uint32_t box = 0;
  std::vector<uint32_t> docked;

  TestTray() {
    c = xcb_connect(DisplayName().c_str(), nullptr);
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    selection = Atom("_NET_SYSTEM_TRAY_S0"), manager = Atom("MANAGER");
    opcode = Atom("_NET_SYSTEM_TRAY_OPCODE");
  }
  ~TestTray() {
    if (box) xcb_destroy_window(c, box);
    xcb_flush(c);
    xcb_disconnect(c);
  }
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  // Start: a new tray box at (x, 0) takes the selection and tells everyone.
  void Start(int x) {
    if (box) xcb_destroy_window(c, box);
    box = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, box, screen->root, x, 0, 48, 48, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, mask);
    xcb_map_window(c, box);
    xcb_set_selection_owner(c, box, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = screen->root;
    ev.type = manager;
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = selection;
    ev.data.data32[2] = box;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
  }
  // Serve: embeds the icons that asked to dock until `done` or the time-out.
  bool Serve(const std::function<bool()>& done, int timeoutMs = 5000) {
    return PumpUntil(
        [&] {
          while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
            if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE && m->type == opcode && m->data.data32[1] == 0) {
              const uint32_t icon = m->data.data32[2];
              docked.push_back(icon);
              xcb_reparent_window(c, icon, box, 12, 12);
              xcb_map_window(c, icon);
              xcb_flush(c);
            }
            free(ev);
          }
          return done();
        },
        timeoutMs);
  }
  bool Exists(uint32_t window) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool there = a != nullptr;
    free(a);
    return there;
  }
};

}  // namespace x11test
