#include "x11_internal.h"
namespace win32 {
namespace x11 {
bool HandleSelectionEvent(xcb_generic_event_t*) { return false; }
bool HandleDndEvent(xcb_generic_event_t*) { return false; }
bool HandleTrayEvent(xcb_generic_event_t*) { return false; }
}  // namespace x11
}  // namespace win32
void DragAcceptFiles(HWND, BOOL) {}
