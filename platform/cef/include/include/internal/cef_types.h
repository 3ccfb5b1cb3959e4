// CEF's plain types: enumerations and the C records behind the wrappers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/internal/cef_string.h"
#include "win32/base.h"

// Defines the plain vocabulary shared with CEF: packed colours, enumerations, and records without
// constructors or destructors. Texts inside the records are cef_string_t, a pointer with its own
// dtor, so assigning a record directly shares the text; the wrapper classes add deep copies and
// freeing. Yes-or-no fields are ints, and settings that also need "not chosen" use cef_state_t.
// Times come either exploded or as a microsecond count, with functions to convert between the two.
typedef uint32_t cef_color_t;
typedef HWND cef_window_handle_t;
// Only declared here, which is enough for the pointer type below; code that reads the message
// needs the platform's full definition.
struct MSG;
typedef MSG* cef_event_handle_t;

#define CefColorGetA(color) (((color) >> 24) & 0xFF)
#define CefColorGetR(color) (((color) >> 16) & 0xFF)
#define CefColorGetG(color) (((color) >> 8) & 0xFF)
#define CefColorGetB(color) (((color) >> 0) & 0xFF)
// Packs alpha into the top byte, then red, green and blue: (255, 16, 32, 48) gives 0xFF102030,
// from which CefColorGetR takes 16. Channels are not masked, so each must be 0 to 255; a larger
// one spills into its neighbour.
#define CefColorSetARGB(a, r, g, b)                                            \
  static_cast<cef_color_t>((static_cast<unsigned>(a) << 24) |                  \
                           (static_cast<unsigned>(r) << 16) |                  \
                           (static_cast<unsigned>(g) << 8) | static_cast<unsigned>(b))

typedef enum {
  TID_UI,
  TID_FILE_BACKGROUND,
  // Shares the value 1 with TID_FILE_BACKGROUND, so a switch cannot list both, and numbering goes
  // on at 2 with TID_FILE_USER_VISIBLE.
  TID_FILE = TID_FILE_BACKGROUND,
  TID_FILE_USER_VISIBLE,
  TID_FILE_USER_BLOCKING,
  TID_PROCESS_LAUNCHER,
  TID_IO,
  TID_RENDERER,
} cef_thread_id_t;

typedef enum { PID_BROWSER, PID_RENDERER } cef_process_id_t;

// The default is 0, so a zeroed settings record expresses no choice.
typedef enum { STATE_DEFAULT = 0, STATE_ENABLED, STATE_DISABLED } cef_state_t;

typedef enum {
  LOGSEVERITY_DEFAULT,
  LOGSEVERITY_VERBOSE,
  LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO,
  LOGSEVERITY_WARNING,
  LOGSEVERITY_ERROR,
  LOGSEVERITY_FATAL,
  // Lies above the real levels, which end at LOGSEVERITY_FATAL with 5, so as a minimum level it
  // admits none of them.
  LOGSEVERITY_DISABLE = 99
} cef_log_severity_t;

typedef enum {
  // Differs from VTYPE_NULL: this means there is no value, as for a list index past the end, while
  // VTYPE_NULL is a value that is present and null.
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
} cef_value_type_t;

// Network error codes reported to load handlers (net's numbering).
typedef enum {
  // Zero is success and the codes below are negative, so a positive number matches nothing here.
  ERR_NONE = 0,
  // Means the operation has not finished yet, not that it failed.
  ERR_IO_PENDING = -1,
  ERR_FAILED = -2,
  // Also reported when a navigation is cancelled or replaced by another, so load handlers commonly
  // show no error page for it.
  ERR_ABORTED = -3,
  ERR_INVALID_ARGUMENT = -4,
  ERR_INVALID_HANDLE = -5,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_FILE_TOO_BIG = -8,
  ERR_UNEXPECTED = -9,
  ERR_ACCESS_DENIED = -10,
  ERR_NOT_IMPLEMENTED = -11,
  ERR_INSUFFICIENT_RESOURCES = -12,
  ERR_OUT_OF_MEMORY = -13,
  ERR_BLOCKED_BY_CLIENT = -20,
  ERR_BLOCKED_BY_RESPONSE = -27,
  ERR_CONNECTION_CLOSED = -100,
  ERR_CONNECTION_RESET = -101,
  ERR_CONNECTION_REFUSED = -102,
  ERR_CONNECTION_ABORTED = -103,
  ERR_CONNECTION_FAILED = -104,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_INTERNET_DISCONNECTED = -106,
  ERR_SSL_PROTOCOL_ERROR = -107,
  ERR_ADDRESS_INVALID = -108,
  ERR_ADDRESS_UNREACHABLE = -109,
  ERR_TUNNEL_CONNECTION_FAILED = -111,
  ERR_CONNECTION_TIMED_OUT = -118,
  ERR_CERT_COMMON_NAME_INVALID = -200,
  ERR_CERT_DATE_INVALID = -201,
  ERR_CERT_AUTHORITY_INVALID = -202,
  ERR_INVALID_URL = -300,
  ERR_DISALLOWED_URL_SCHEME = -301,
  ERR_UNKNOWN_URL_SCHEME = -302,
  ERR_TOO_MANY_REDIRECTS = -310,
  ERR_UNSAFE_REDIRECT = -311,
  ERR_UNSAFE_PORT = -312,
  ERR_INVALID_RESPONSE = -320,
  ERR_EMPTY_RESPONSE = -324,
  ERR_INVALID_HTTP_RESPONSE = -370,
} cef_errorcode_t;

typedef enum {
  TT_LINK = 0,
  TT_EXPLICIT = 1,
  TT_AUTO_SUBFRAME = 3,
  TT_MANUAL_SUBFRAME = 4,
  TT_FORM_SUBMIT = 7,
  TT_RELOAD = 8,
  // The low byte holds one source and the higher bits hold flags, so mask before comparing:
  // 0x01000001 & 0xFF is 1, TT_EXPLICIT, with TT_FORWARD_BACK_FLAG set beside it.
  TT_SOURCE_MASK = 0xFF,
  TT_BLOCKED_FLAG = 0x00800000,
  TT_FORWARD_BACK_FLAG = 0x01000000,
  TT_DIRECT_LOAD_FLAG = 0x02000000,
} cef_transition_type_t;

typedef enum {
  WOD_UNKNOWN,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
  WOD_SAVE_TO_DISK,
  WOD_OFF_THE_RECORD,
  WOD_IGNORE_ACTION,
} cef_window_open_disposition_t;

typedef enum {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR
} cef_key_event_type_t;

// Single bits, combined with | in the modifiers field of cef_key_event_t: Shift with Control is 2
// | 4 = 6. Test one with &, since lock keys and mouse buttons may be set as well.
typedef enum {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
  EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
  EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
  EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
  EVENTFLAG_COMMAND_DOWN = 1 << 7,
  EVENTFLAG_NUM_LOCK_ON = 1 << 8,
  EVENTFLAG_IS_KEY_PAD = 1 << 9,
  EVENTFLAG_IS_LEFT = 1 << 10,
  EVENTFLAG_IS_RIGHT = 1 << 11,
  EVENTFLAG_ALTGR_DOWN = 1 << 12,
  EVENTFLAG_IS_REPEAT = 1 << 13,
} cef_event_flags_t;

typedef enum {
  DRAG_OPERATION_NONE = 0,
  DRAG_OPERATION_COPY = 1,
  DRAG_OPERATION_LINK = 2,
  DRAG_OPERATION_GENERIC = 4,
  DRAG_OPERATION_PRIVATE = 8,
  DRAG_OPERATION_MOVE = 16,
  DRAG_OPERATION_DELETE = 32,
  // Sets all 32 bits, not just the named ones, which add up to 63. Test a mask with & and not by
  // equality.
  DRAG_OPERATION_EVERY = 0xFFFFFFFF
} cef_drag_operations_mask_t;

typedef enum {
  TS_ABNORMAL_TERMINATION,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
  TS_PROCESS_OOM,
} cef_termination_status_t;

// Rules are bits to be joined: UU_NORMAL | UU_SPACES is 3. Decoding path separators or special
// characters can change how a URL splits, hence their separate bits.
typedef enum {
  UU_NONE = 0,
  UU_NORMAL = 1 << 0,
  UU_SPACES = 1 << 1,
  UU_PATH_SEPARATORS = 1 << 2,
  UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS = 1 << 3,
  UU_REPLACE_PLUS_WITH_SPACE = 1 << 4,
} cef_uri_unescape_rule_t;

// The bits take abilities away: 0 leaves a property writable, enumerable and deletable.
typedef enum {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2
} cef_v8_propertyattribute_t;

typedef enum {
  CEF_COOKIE_SAME_SITE_UNSPECIFIED,
  CEF_COOKIE_SAME_SITE_NO_RESTRICTION,
  CEF_COOKIE_SAME_SITE_LAX_MODE,
  CEF_COOKIE_SAME_SITE_STRICT_MODE,
} cef_cookie_same_site_t;

typedef enum {
  CEF_COOKIE_PRIORITY_LOW = -1,
  // Medium is 0, between low and high, so a zeroed cookie record gets the middle priority.
  CEF_COOKIE_PRIORITY_MEDIUM = 0,
  CEF_COOKIE_PRIORITY_HIGH = 1,
} cef_cookie_priority_t;

// Context-menu command ids handled by the browser itself.
typedef enum {
  MENU_ID_BACK = 100,
  MENU_ID_FORWARD = 101,
  MENU_ID_RELOAD = 102,
  MENU_ID_RELOAD_NOCACHE = 103,
  MENU_ID_STOPLOAD = 104,
  MENU_ID_UNDO = 110,
  MENU_ID_REDO = 111,
  MENU_ID_CUT = 112,
  MENU_ID_COPY = 113,
  MENU_ID_PASTE = 114,
  MENU_ID_DELETE = 115,
  MENU_ID_SELECT_ALL = 116,
  MENU_ID_FIND = 130,
  MENU_ID_PRINT = 131,
  MENU_ID_VIEW_SOURCE = 132,
  // An application's own menu items take ids from here to MENU_ID_USER_LAST, which keeps them
  // apart from the browser's commands above.
  MENU_ID_USER_FIRST = 26500,
  MENU_ID_USER_LAST = 28500,
} cef_menu_id_t;

typedef struct _cef_rect_t {
  int x;
  int y;
  int width;
  int height;
} cef_rect_t;

typedef struct _cef_point_t {
  int x;
  int y;
} cef_point_t;

typedef struct _cef_size_t {
  int width;
  int height;
} cef_size_t;

typedef struct _cef_draggable_region_t {
  cef_rect_t bounds;
  int draggable;
} cef_draggable_region_t;

typedef struct _cef_main_args_t {
  HINSTANCE instance;
} cef_main_args_t;

typedef struct _cef_window_info_t {
  DWORD ex_style;
  cef_string_t window_name;
  DWORD style;
  cef_rect_t bounds;
  cef_window_handle_t parent_window;
  HMENU menu;
  int windowless_rendering_enabled;
  int shared_texture_enabled;
  int external_begin_frame_enabled;
  cef_window_handle_t window;
} cef_window_info_t;

// The wrapper copies and frees the texts of this record through cef_internal_copy_settings and
// cef_internal_clear_settings. A new cef_string_t field needs handling in both, or its text is
// lost or leaked.
typedef struct _cef_settings_t {
  // Byte size of the record as the caller compiled it, filled in by CefStructBase::Init. It must
  // be set when the plain record is used without the wrapper.
  size_t size;
  int no_sandbox;
  cef_string_t browser_subprocess_path;
  int multi_threaded_message_loop;
  int external_message_pump;
  int windowless_rendering_enabled;
  int command_line_args_disabled;
  int chrome_runtime;
  cef_string_t cache_path;
  cef_string_t root_cache_path;
  int persist_session_cookies;
  int persist_user_preferences;
  cef_string_t user_agent;
  cef_string_t locale;
  cef_string_t log_file;
  cef_log_severity_t log_severity;
  cef_string_t resources_dir_path;
  cef_string_t locales_dir_path;
  int remote_debugging_port;
  cef_color_t background_color;
  cef_string_t accept_language_list;
} cef_settings_t;

typedef struct _cef_request_context_settings_t {
  size_t size;
  cef_string_t cache_path;
  int persist_session_cookies;
  int persist_user_preferences;
  cef_string_t accept_language_list;
} cef_request_context_settings_t;

typedef struct _cef_browser_settings_t {
  size_t size;
  int windowless_frame_rate;
  cef_string_t default_encoding;
  cef_state_t javascript;
  cef_state_t image_loading;
  cef_color_t background_color;
  cef_string_t accept_language_list;
  cef_state_t chrome_status_bubble;
} cef_browser_settings_t;

typedef struct _cef_urlparts_t {
  cef_string_t spec;
  cef_string_t scheme;
  cef_string_t username;
  cef_string_t password;
  cef_string_t host;
  cef_string_t port;
  cef_string_t origin;
  cef_string_t path;
  cef_string_t query;
  cef_string_t fragment;
} cef_urlparts_t;

// Exploded time in UTC.
typedef struct _cef_time_t {
  int year;
  // Counts from 1 for January, so a zeroed record names no real month.
  int month;
  int day_of_week;
  int day_of_month;
  int hour;
  int minute;
  int second;
  int millisecond;
} cef_time_t;

// Microseconds since 1601-01-01 00:00 UTC.
typedef struct _cef_basetime_t {
  // The Unix epoch lies 11,644,473,600 seconds after 1601, so 1970-01-01 00:00 UTC is
  // 11,644,473,600,000,000 here.
  int64_t val;
} cef_basetime_t;

typedef struct _cef_cookie_t {
  cef_string_t name;
  cef_string_t value;
  cef_string_t domain;
  cef_string_t path;
  int secure;
  int httponly;
  cef_basetime_t creation;
  cef_basetime_t last_access;
  // When 0, expires carries no meaning and the cookie lasts for the session. The flag is needed
  // because 0 in expires is itself a date in 1601.
  int has_expires;
  cef_basetime_t expires;
  cef_cookie_same_site_t same_site;
  cef_cookie_priority_t priority;
} cef_cookie_t;

typedef struct _cef_key_event_t {
  cef_key_event_type_t type;
  uint32_t modifiers;
  int windows_key_code;
  int native_key_code;
  int is_system_key;
  // Holds one UTF-16 unit, so a character outside the Basic Multilingual Plane does not fit in a
  // single event.
  char16 character;
  char16 unmodified_character;
  int focus_on_editable_field;
} cef_key_event_t;

typedef struct _cef_popup_features_t {
  int x;
  // Says whether x was given at all, which tells a requested position of 0 from none. The other
  // Set fields do the same for y, width and height.
  int xSet;
  int y;
  int ySet;
  int width;
  int widthSet;
  int height;
  int heightSet;
  int menuBarVisible;
  int statusBarVisible;
  int toolBarVisible;
  int scrollbarsVisible;
} cef_popup_features_t;

// cef_time_to_basetime / cef_time_from_basetime: 1 on success, 0 for an invalid time.
int cef_time_to_basetime(const cef_time_t* from, cef_basetime_t* to);
// The exploded form stops at milliseconds: of 1,234 microseconds, 234 have no field to go to, so a
// round trip need not return the same val.
int cef_time_from_basetime(const cef_basetime_t from, cef_time_t* to);
// cef_basetime_now: the current time.
cef_basetime_t cef_basetime_now();
