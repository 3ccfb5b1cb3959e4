// C++ wrappers of CEF's records: zeroed on construction, their texts freed
// on destruction and copied deeply.
#pragma once

#include <ctime>

#include "include/internal/cef_types.h"

// Gives the C types their C++ names and derives classes from the records, so a wrapper can be
// passed wherever its record is expected. Records with texts go through CefStructBase, which ties
// zeroing, deep copy and freeing to construction, assignment and destruction. Rectangles, points,
// key events and other records without texts copy as plain values. The time classes convert
// through the C functions and keep no state beyond the record.
typedef cef_thread_id_t CefThreadId;
typedef cef_process_id_t CefProcessId;
typedef cef_value_type_t CefValueType;
typedef cef_transition_type_t CefTransitionType;
typedef cef_window_open_disposition_t CefWindowOpenDisposition;
typedef cef_drag_operations_mask_t CefDragOperationsMask;
typedef cef_termination_status_t CefTerminationStatus;
typedef cef_errorcode_t CefErrorCode;
typedef cef_event_flags_t CefEventFlags;
typedef cef_window_handle_t CefWindowHandle;
typedef cef_event_handle_t CefEventHandle;
typedef cef_log_severity_t CefLogSeverity;
typedef cef_uri_unescape_rule_t CefURIUnescapeRule;

// Copies and frees the text fields of the records below.
void cef_internal_copy_settings(const cef_settings_t* src, cef_settings_t* dst);
void cef_internal_clear_settings(cef_settings_t* s);
void cef_internal_copy_browser_settings(const cef_browser_settings_t* src, cef_browser_settings_t* dst);
void cef_internal_clear_browser_settings(cef_browser_settings_t* s);
void cef_internal_copy_context_settings(const cef_request_context_settings_t* src,
                                        cef_request_context_settings_t* dst);
void cef_internal_clear_context_settings(cef_request_context_settings_t* s);
void cef_internal_copy_cookie(const cef_cookie_t* src, cef_cookie_t* dst);
void cef_internal_clear_cookie(cef_cookie_t* c);
void cef_internal_copy_urlparts(const cef_urlparts_t* src, cef_urlparts_t* dst);
void cef_internal_clear_urlparts(cef_urlparts_t* p);
void cef_internal_copy_window_info(const cef_window_info_t* src, cef_window_info_t* dst);
void cef_internal_clear_window_info(cef_window_info_t* w);

// CefStructBase: a record of type T with its size set and its texts owned.
template <class T, void (*Copy)(const T*, T*), void (*Clear)(T*)>
class CefStructBase : public T {
 public:
  CefStructBase() { Init(); }
  CefStructBase(const CefStructBase& r) {
    // Zeroes the fields first, so that Copy meets null text pointers in its destination and not
    // uninitialised ones.
    Init();
    Copy(&r, this);
  }
  CefStructBase(const T& r) {
    Init();
    Copy(&r, this);
  }
  ~CefStructBase() { Clear(this); }
  // The cast selects the overload for T below; without it this operator would call itself
  // endlessly.
  CefStructBase& operator=(const CefStructBase& r) { return *this = static_cast<const T&>(r); }
  CefStructBase& operator=(const T& r) {
    // Copying a record onto itself could free a text while it is still the source, so that case
    // does nothing.
    if (&r != this) Copy(&r, this);
    return *this;
  }
  // Reset: back to the zeroed record.
  void Reset() {
    // Clear must come first, because Init overwrites the text pointers and their memory could no
    // longer be freed.
    Clear(this);
    Init();
  }

 private:
  void Init();
};

// Tells at compile time whether T has a size member. For such a T the first test overload is
// viable and beats the ellipsis, returning char; otherwise its return type fails to form and the
// int overload remains. So value is true for cef_settings_t and false for cef_cookie_t.
template <typename T>
struct CefHasSize {
  template <typename U>
  static auto test(U* u) -> decltype(u->size, char());
  template <typename U>
  static int test(...);
  static constexpr bool value = sizeof(test<T>(nullptr)) == sizeof(char);
};

template <class T, void (*Copy)(const T*, T*), void (*Clear)(T*)>
void CefStructBase<T, Copy, Clear>::Init() {
  // Works on the base part only, so the assignment below is the record's own plain one and not the
  // wrapper's operator=, which would call Copy.
  T* t = this;
  *t = T{};
  // The branch is dropped at compile time for records without the member; an ordinary if would not
  // compile for cef_cookie_t.
  if constexpr (CefHasSize<T>::value) t->size = sizeof(T);
}

typedef CefStructBase<cef_settings_t, cef_internal_copy_settings, cef_internal_clear_settings>
    CefSettings;
typedef CefStructBase<cef_browser_settings_t, cef_internal_copy_browser_settings,
                      cef_internal_clear_browser_settings>
    CefBrowserSettings;
typedef CefStructBase<cef_request_context_settings_t, cef_internal_copy_context_settings,
                      cef_internal_clear_context_settings>
    CefRequestContextSettings;
typedef CefStructBase<cef_cookie_t, cef_internal_copy_cookie, cef_internal_clear_cookie> CefCookie;
typedef CefStructBase<cef_urlparts_t, cef_internal_copy_urlparts, cef_internal_clear_urlparts>
    CefURLParts;

class CefRect : public cef_rect_t {
 public:
  CefRect() : cef_rect_t{0, 0, 0, 0} {}
  CefRect(const cef_rect_t& r) : cef_rect_t(r) {}
  CefRect(int x, int y, int width, int height) : cef_rect_t{x, y, width, height} {}
  void Set(int x_, int y_, int w, int h) {
    x = x_;
    y = y_;
    width = w;
    height = h;
  }
  // Negative sizes count as empty too: 10 by -1 is empty, as is 0 by 10.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};
// Takes the base records, so a CefRect and a cef_rect_t compare with each other. Two empty
// rectangles at different positions are unequal.
inline bool operator==(const cef_rect_t& a, const cef_rect_t& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class CefPoint : public cef_point_t {
 public:
  CefPoint() : cef_point_t{0, 0} {}
  CefPoint(int x, int y) : cef_point_t{x, y} {}
  CefPoint(const cef_point_t& p) : cef_point_t(p) {}
};

class CefSize : public cef_size_t {
 public:
  CefSize() : cef_size_t{0, 0} {}
  CefSize(int w, int h) : cef_size_t{w, h} {}
};

class CefDraggableRegion : public cef_draggable_region_t {
 public:
  CefDraggableRegion() : cef_draggable_region_t{{0, 0, 0, 0}, 0} {}
  CefDraggableRegion(const cef_rect_t& b, bool d) : cef_draggable_region_t{b, d} {}
};

class CefKeyEvent : public cef_key_event_t {
 public:
  // Zeroing leaves type at KEYEVENT_RAWKEYDOWN, whose value is 0, so set type for any other event.
  CefKeyEvent() : cef_key_event_t{} {}
};

class CefPopupFeatures : public cef_popup_features_t {
 public:
  CefPopupFeatures() : cef_popup_features_t{} {
    // The bars start out visible, while the Set flags stay 0, meaning no position or size was
    // requested.
    menuBarVisible = statusBarVisible = toolBarVisible = scrollbarsVisible = 1;
  }
};

// CefTime: exploded UTC time with conversions.
class CefTime : public cef_time_t {
 public:
  // Starts with month and day 0, which is no real date; fill it with Now, SetTimeT or SetDoubleT
  // before converting.
  CefTime() : cef_time_t{} {}
  CefTime(const cef_time_t& r) : cef_time_t(r) {}
  // SetTimeT / GetTimeT: seconds since 1970.
  void SetTimeT(time_t t);
  // The result counts whole seconds, so the millisecond field has no place in it; GetDoubleT can
  // carry the fraction.
  time_t GetTimeT() const;
  // SetDoubleT / GetDoubleT: seconds since 1970 with fractions.
  void SetDoubleT(double t);
  double GetDoubleT() const;
  // Now: the current time.
  void Now();
};

// CefBaseTime: microseconds since 1601-01-01 UTC.
class CefBaseTime : public cef_basetime_t {
 public:
  // Zero is the start of 1601, not the current time and not 1970.
  CefBaseTime() : cef_basetime_t{0} {}
  CefBaseTime(const cef_basetime_t& r) : cef_basetime_t(r) {}
  static CefBaseTime Now() { return CefBaseTime(cef_basetime_now()); }
  // Conversion from and to exploded time (false for an invalid time).
  bool SetTime(const cef_time_t& t) { return cef_time_to_basetime(&t, this) != 0; }
  bool GetTime(cef_time_t& t) const { return cef_time_from_basetime(*this, &t) != 0; }
  // Lets times be compared and subtracted as numbers: two times 3 seconds apart differ by
  // 3,000,000.
  operator int64_t() const { return val; }
};

// The platform's window description and process arguments.
class CefWindowInfo : public CefStructBase<cef_window_info_t, cef_internal_copy_window_info,
                                           cef_internal_clear_window_info> {
 public:
  // SetAsChild: a child window of parent at bounds (parent's client coordinates).
  void SetAsChild(cef_window_handle_t parent, const CefRect& windowBounds);
  // SetAsPopup: a top-level window titled windowName, owned by parent.
  void SetAsPopup(cef_window_handle_t parent, const CefString& windowName);
  // SetAsWindowless: off-screen rendering with parent as the owner.
  void SetAsWindowless(cef_window_handle_t parent);
};

class CefMainArgs : public cef_main_args_t {
 public:
  CefMainArgs() : cef_main_args_t{nullptr} {}
  // Explicit, so a bare instance handle does not turn into arguments unnoticed.
  explicit CefMainArgs(HINSTANCE hInstance) : cef_main_args_t{hInstance} {}
};
