// Keys: XKB keymaps of the display, virtual-key codes and the text a key types.
// The XKB protocol header names a field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <mutex>

#include "win32/text.h"
#include "x11_internal.h"

namespace win32 {
namespace x11 {
namespace {

// Turns X key events into Windows virtual-key codes and typed text, and keeps the key states that
// GetKeyState reports. KeyboardInit ties the keyboard to the connection and loads a keymap with
// its state; while none is loaded, TranslateKey returns an empty KeyInfo. Later keyboard or map
// changes arrive through KeyboardXkbEvent, which reloads both. One mutex guards keymap and state,
// because TranslateKey changes the state in order to read it. Key states live apart in an array of
// atomics, written by SetKeyDown and read without that mutex.
struct Keyboard {
  std::mutex m;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  int32_t device = -1;
  Display* display = nullptr;
};

// The object is never deleted, so it stays valid for threads that still run while the process
// exits.
Keyboard& K() {
  static Keyboard* k = new Keyboard;
  return *k;
}

// One byte per virtual-key code: bit 0x80 is set while the key is down, bit 1 is its toggle state.
std::atomic<uint8_t> g_keys[256];

// The caller holds k.m, which is not recursive. The new keymap and state are both built before the
// old pair is released, so a failed load leaves the previous pair in use.
void LoadLocked(Keyboard& k) {
  Display* d = k.display;
  if (!d || k.device < 0) return;
  xkb_keymap* map =
      xkb_x11_keymap_new_from_device(k.context, d->c, k.device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!map) return;
  xkb_state* st = xkb_x11_state_new_from_device(map, d->c, k.device);
  // A keymap without a state is useless here, so the new one is dropped and the old pair stays.
  if (!st) {
    xkb_keymap_unref(map);
    return;
  }
  if (k.state) xkb_state_unref(k.state);
  if (k.keymap) xkb_keymap_unref(k.keymap);
  k.keymap = map;
  k.state = st;
}

struct VkEntry {
  uint32_t keysym;
  int vk;
  bool extended;
};

// Keys whose code does not follow from a printable character.
const VkEntry kVkTable[] = {
    {0xff08, VK_BACK, false},     {0xff09, VK_TAB, false},      {0xfe20, VK_TAB, false},
    {0xff0d, VK_RETURN, false},   {0xff1b, VK_ESCAPE, false},   {0xffff, VK_DELETE, true},
    {0xff50, VK_HOME, true},      {0xff51, VK_LEFT, true},      {0xff52, VK_UP, true},
    {0xff53, VK_RIGHT, true},     {0xff54, VK_DOWN, true},      {0xff55, VK_PRIOR, true},
    {0xff56, VK_NEXT, true},      {0xff57, VK_END, true},       {0xff63, VK_INSERT, true},
    {0xff13, VK_PAUSE, false},    {0xff61, VK_SNAPSHOT, true},  {0xff14, VK_SCROLL, false},
    {0xff7f, VK_NUMLOCK, true},   {0xffe5, VK_CAPITAL, false},  {0xffe1, VK_SHIFT, false},
    {0xffe2, VK_SHIFT, false},    {0xffe3, VK_CONTROL, false},  {0xffe4, VK_CONTROL, true},
    {0xffe9, VK_MENU, false},     {0xffea, VK_MENU, true},      {0xfe03, VK_MENU, true},
    {0xffeb, VK_LWIN, true},      {0xffec, VK_RWIN, true},      {0xff67, VK_APPS, true},
    {0xff8d, VK_RETURN, true},    {0xffaa, VK_MULTIPLY, false}, {0xffab, VK_ADD, false},
    {0xffad, VK_SUBTRACT, false}, {0xffae, VK_DECIMAL, false},  {0xffaf, VK_DIVIDE, true},
    {0xff95, VK_HOME, false},     {0xff96, VK_LEFT, false},     {0xff97, VK_UP, false},
    {0xff98, VK_RIGHT, false},    {0xff99, VK_DOWN, false},     {0xff9a, VK_PRIOR, false},
    {0xff9b, VK_NEXT, false},     {0xff9c, VK_END, false},      {0xff9d, 0x0C, false},
    {0xff9e, VK_INSERT, false},   {0xff9f, VK_DELETE, false},   {0x20, VK_SPACE, false},
    {';', VK_OEM_1, false},       {'=', VK_OEM_PLUS, false},    {',', VK_OEM_COMMA, false},
    {'-', VK_OEM_MINUS, false},   {'.', VK_OEM_PERIOD, false},  {'/', VK_OEM_2, false},
    {'`', VK_OEM_3, false},       {'[', VK_OEM_4, false},       {'\\', VK_OEM_5, false},
    {']', VK_OEM_6, false},       {'\'', VK_OEM_7, false},
};

constexpr int kVkPacket = 0xE7;

// Ranges that map by arithmetic come first, then the table. A letter gives its capital whatever
// its case: 'q' (0x71) becomes 0x51. A symbol found nowhere gives kVkPacket when the key types
// text, else 0.
void VkOf(uint32_t sym, bool hasText, KeyInfo* out) {
  if (sym >= 'a' && sym <= 'z') {
    out->vk = static_cast<int>('A' + (sym - 'a'));
    return;
  }
  if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) {
    out->vk = static_cast<int>(sym);
    return;
  }
  if (sym >= 0xffbe && sym <= 0xffd5) {  // F1..F24
    // The codes run in step with the keysyms: 0xffc0 - 0xffbe = 2, so the result is VK_F1 + 2,
    // which is F3.
    out->vk = VK_F1 + static_cast<int>(sym - 0xffbe);
    return;
  }
  if (sym >= 0xffb0 && sym <= 0xffb9) {  // keypad digits
    out->vk = VK_NUMPAD0 + static_cast<int>(sym - 0xffb0);
    return;
  }
  for (const VkEntry& e : kVkTable) {
    if (e.keysym == sym) {
      out->vk = e.vk;
      out->extended = e.extended;
      return;
    }
  }
  out->vk = hasText ? kVkPacket : 0;
}

}  // namespace

void KeyboardInit(Display* d) {
  Keyboard& k = K();
  std::lock_guard<std::mutex> lock(k.m);
  uint8_t firstEvent = 0;
  // Without XKB, k.display stays null, which turns every later KeyboardReload into a no-op.
  if (!xkb_x11_setup_xkb_extension(
          d->c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
    return;
  k.display = d;
  k.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  k.device = xkb_x11_get_core_keyboard_device_id(d->c);
  if (!k.context || k.device < 0) return;
  // Set only once a keyboard device is known; until then it keeps 0, the value for no XKB events.
  d->xkbEvent = firstEvent;
  // These are the two kinds KeyboardXkbEvent acts on; a kind added there must be selected here
  // too.
  const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                         XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                         XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                         XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events(d->c, static_cast<xcb_xkb_device_spec_t>(k.device), events, 0, events,
                        parts, parts, nullptr);
  // Held keys repeat as presses alone, as on Windows.
  xcb_xkb_per_client_flags(d->c, static_cast<xcb_xkb_device_spec_t>(k.device),
                           XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                           XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
  // Calls LoadLocked directly, since KeyboardReload would lock k.m a second time and deadlock.
  LoadLocked(k);
}

void KeyboardReload() {
  Keyboard& k = K();
  std::lock_guard<std::mutex> lock(k.m);
  LoadLocked(k);
}

void KeyboardXkbEvent(xcb_generic_event_t* ev) {
  // The XKB event kind sits in the second byte of every XKB event.
  const uint8_t kind = reinterpret_cast<const uint8_t*>(ev)[1];
  if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) KeyboardReload();
}

// The event's own modifier bits replace those in the shared state, so the result does not depend
// on earlier key events. Text is produced for presses only; a release carries just the code.
KeyInfo TranslateKey(uint8_t keycode, uint16_t state, bool press) {
  KeyInfo info;
  Keyboard& k = K();
  std::lock_guard<std::mutex> lock(k.m);
  if (!k.state) return info;
  // Caps Lock and Mod2 (usually Num Lock) are passed as locked, the other modifiers as held. Bits
  // 13 and 14 hold the layout group. For state 0x2011, locked is 0x10, held is 0x01 (Shift) and
  // the group is 1.
  const uint16_t locked = state & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
  xkb_state_update_mask(k.state, state & 0xFF & ~locked, 0, locked, 0, 0, (state >> 13) & 3);
  if (press) {
    char buf[64];
    int n = xkb_state_key_get_utf8(k.state, keycode, buf, sizeof buf);
    // The return value is the full length needed, so n at or above the buffer size means the text
    // was cut; it is then left out rather than passed on broken.
    if (n > 0 && static_cast<size_t>(n) < sizeof buf) info.text = Utf8ToUtf16(std::string(buf, n));
  }
  // The code comes from the key's first level (Shift+1 is still '1').
  const xkb_keysym_t* syms = nullptr;
  // Layout 0 is fixed as well as level 0, so switching to a second layout changes the text but not
  // the code. A key with no symbol there falls back to the one the current state selects.
  int count = xkb_keymap_key_get_syms_by_level(k.keymap, keycode, 0, 0, &syms);
  uint32_t sym = count > 0 ? syms[0] : xkb_state_key_get_one_sym(k.state, keycode);
  VkOf(sym, !info.text.empty(), &info);
  // xkbcommon gives Delete the character 0x7F, which must not reach the program as typed text.
  if (info.vk == VK_DELETE) info.text.clear();
  return info;
}

// Codes outside 1 to 255 are ignored, which also covers the 0 of an untranslated key. From 0, a
// press gives 0x81, a repeat leaves 0x81, and the release gives 0x01; the next press gives 0x80
// and its release 0.
void SetKeyDown(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  uint8_t v = g_keys[vk].load();
  // The test of the down bit keeps auto-repeat, which arrives as further presses, from flipping
  // the toggle again.
  if (down && !(v & 0x80)) v ^= 1;  // toggles flip on each press
  v = static_cast<uint8_t>(down ? (v | 0x80) : (v & ~0x80));
  g_keys[vk].store(v);
}

}  // namespace x11
}  // namespace win32

// Widens the stored byte to the Windows form: down moves to the top bit, so the result is negative
// while the key is held, and the toggle stays in bit 0. A stored 0x81 becomes 0x8001.
SHORT GetKeyState(int virtKey) {
  if (virtKey <= 0 || virtKey > 255) return 0;
  const uint8_t v = win32::x11::g_keys[virtKey].load();
  return static_cast<SHORT>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}
