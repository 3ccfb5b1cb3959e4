/*
 * Turns the command line into browser options and copies them into CEF's settings structures on
 * request. The constructor settles the options in a fixed order: off-screen rendering first,
 * because it overrules the Chrome runtime and Views, and the colours last, because they depend on
 * Views and transparent painting. A few switches, such as touch-events and cache-path, are looked
 * up when asked for, which is why the command line object is kept. The render process and the
 * adapter delegate are plain pointers that are stored and handed back, not owned.
 */
#include "main_context_impl.h"

#include <cctype>
#include <cstdlib>

#include "win32.h"
#include "xLogger.h"

namespace client {

// Never made in this host; the type exists so the context can own one.
class RootWindowManager {};

namespace {

// Start pages when the command line names none.
const char kDefaultUrl[] = "https://www.example.com";
// Replaces the start page only for a Views window with hide-frame and no url switch.
const char kDraggableUrl[] = "http://tests/draggable";

// Written where the browser's own logging would write them.
void LogLine(const char* severity, const char* text) {
  // %hs marks narrow strings inside the wide format. The text is passed as an argument, so a
  // percent sign in it is not read as a format.
  CxLogger::Instance()->Log(TESSARA_LOG_TAG, u"%hs: %hs", severity, text);
}

// Skips leading spaces, takes one optional sign and stops at the first character that is not a
// digit: "60fps" gives 60, while "abc" and an empty text give 0.
int ReadSignedDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Steps past the sign as it reads it; a plus sign is consumed too but leaves negative false.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + (text[i] - '0');
    // Clamping after every digit keeps v small enough for the next multiplication, however long
    // the text is. The largest magnitude is 2147483647, so the negated value also fits an int.
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

MainContextImpl::MainContextImpl(CefRefPtr<CefCommandLine> command_line,
                                 bool terminate_when_all_windows_closed)
    : command_line_(command_line),
      terminate_when_all_windows_closed_(terminate_when_all_windows_closed) {
  if (command_line_->HasSwitch("url")) main_url_ = command_line_->GetSwitchValue("url").ToString();
  // Also covers a url switch given without a value.
  if (main_url_.empty()) main_url_ = kDefaultUrl;

  use_windowless_rendering_ = command_line_->HasSwitch("off-screen-rendering-enabled");
  bool transparent_painting = false;
  if (use_windowless_rendering_) {
    if (command_line_->HasSwitch("off-screen-frame-rate"))
      windowless_frame_rate_ =
          ReadSignedDecimal(command_line_->GetSwitchValue("off-screen-frame-rate").ToString());
    transparent_painting = command_line_->HasSwitch("transparent-painting-enabled");
    shared_texture_enabled_ = command_line_->HasSwitch("shared-texture-enabled");
    external_begin_frame_enabled_ = command_line_->HasSwitch("external-begin-frame-enabled");
  }
  // Catches a missing, unreadable, zero or negative rate: "-5" becomes 30, or 60 with shared
  // textures. Without off-screen rendering the rate is 30, since the switches above were not read.
  if (windowless_frame_rate_ <= 0) windowless_frame_rate_ = shared_texture_enabled_ ? 60 : 30;

  use_chrome_runtime_ = command_line_->HasSwitch("enable-chrome-runtime");
  // Off-screen rendering wins over both conflicting switches; the program logs the conflict and
  // carries on.
  if (use_windowless_rendering_ && use_chrome_runtime_) {
    LogLine("ERROR", "Windowless rendering is not supported with the Chrome runtime.");
    use_chrome_runtime_ = false;
  }
  use_views_ = command_line_->HasSwitch("use-views");
  if (use_windowless_rendering_ && use_views_) {
    LogLine("ERROR", "Windowless rendering is not supported by the Views framework.");
    use_views_ = false;
  }
  // Must follow the off-screen checks: they have cleared the runtime flag by then, so Views cannot
  // be turned back on for off-screen rendering.
  if (use_chrome_runtime_ && !use_views_ && !command_line_->HasSwitch("use-native")) {
    LogLine("WARNING", "Chrome runtime defaults to the Views framework.");
    use_views_ = true;
  }
  // Asks for the switch itself because main_url_ already holds the default page by now.
  if (use_views_ && command_line_->HasSwitch("hide-frame") && !command_line_->HasSwitch("url"))
    main_url_ = kDraggableUrl;

  if (command_line_->HasSwitch("background-color"))
    background_color_ = ParseColor(command_line_->GetSwitchValue("background-color").ToString());
  // Zero stands for no colour, from a missing switch or an unknown name. Windows without Views
  // then get opaque white, while Views keeps the zero.
  if (background_color_ == 0 && !use_views_) background_color_ = 0xFFFFFFFFu;
  // With transparent painting this stays 0, which the Populate methods take as "leave the setting
  // alone"; GetBackgroundColor still reports the chosen colour.
  if (!transparent_painting) browser_background_color_ = background_color_;
}

// Defined here because the unique_ptr needs the complete RootWindowManager type to delete it.
MainContextImpl::~MainContextImpl() { root_window_manager_.reset(); }

cef_color_t MainContextImpl::ParseColor(const std::string& color) {
  std::string c;
  // Lowers ASCII letters only, so the result does not depend on the locale: "ReD" becomes "red"
  // and gives 0xFFFF0000.
  for (char ch : color) c += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  if (c == "black") return 0xFF000000u;
  if (c == "blue") return 0xFF0000FFu;
  if (c == "green") return 0xFF00FF00u;
  if (c == "red") return 0xFFFF0000u;
  if (c == "white") return 0xFFFFFFFFu;
  return 0;
}

// When the working directory cannot be read, the result is the bare relative name "console.log".
std::string MainContextImpl::GetConsoleLogPath() { return GetAppWorkingDirectory() + "console.log"; }

std::string MainContextImpl::GetDownloadPath(const std::string& file_name) {
  WCHAR folder[MAX_PATH] = {};
  // The create flag makes the documents folder if it is missing; on failure the caller gets an
  // empty path.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, folder)))
    return std::string();
  return win32::Utf16ToUtf8(folder) + "\\" + file_name;
}

std::string MainContextImpl::GetAppWorkingDirectory() {
  WCHAR folder[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
  // The call returns 0 on failure and the needed size when the buffer is too small; both yield an
  // empty string.
  if (n == 0 || n >= MAX_PATH) return std::string();
  return win32::Utf16ToUtf8(folder) + "\\";
}

std::string MainContextImpl::GetMainURL() { return main_url_; }
cef_color_t MainContextImpl::GetBackgroundColor() { return background_color_; }
bool MainContextImpl::UseChromeRuntime() { return use_chrome_runtime_; }
bool MainContextImpl::UseViews() { return use_views_; }
bool MainContextImpl::UseWindowlessRendering() { return use_windowless_rendering_; }

bool MainContextImpl::TouchEventsEnabled() {
  // Only the exact value "enabled" counts; a bare switch or another value gives false.
  return command_line_->GetSwitchValue("touch-events") == "enabled";
}

bool MainContextImpl::UseDefaultPopup() {
  return !use_windowless_rendering_ && command_line_->HasSwitch("use-default-popup");
}

void MainContextImpl::PopulateSettings(CefSettings* settings) {
  settings->multi_threaded_message_loop = command_line_->HasSwitch("multi-threaded-message-loop");
  // The external pump is considered only when CEF does not run its loop on a separate thread.
  if (!settings->multi_threaded_message_loop)
    settings->external_message_pump = command_line_->HasSwitch("external-message-pump");
  if (use_chrome_runtime_) settings->chrome_runtime = true;
  CefString(&settings->cache_path) = command_line_->GetSwitchValue("cache-path");
  if (use_windowless_rendering_) settings->windowless_rendering_enabled = true;
  if (browser_background_color_ != 0) settings->background_color = browser_background_color_;
  if (command_line_->HasSwitch("lang"))
    CefString(&settings->accept_language_list) = command_line_->GetSwitchValue("lang");
}

void MainContextImpl::PopulateBrowserSettings(CefBrowserSettings* settings) {
  settings->windowless_frame_rate = windowless_frame_rate_;
  if (browser_background_color_ != 0) settings->background_color = browser_background_color_;
  if (use_chrome_runtime_ && command_line_->HasSwitch("hide-chrome-status-bubble"))
    settings->chrome_status_bubble = STATE_DISABLED;
}

void MainContextImpl::PopulateOsrSettings(OsrRendererSettings* settings) {
  settings->show_update_rect = command_line_->HasSwitch("show-update-rect");
  settings->shared_texture_enabled = shared_texture_enabled_;
  settings->external_begin_frame_enabled = external_begin_frame_enabled_;
  settings->begin_frame_rate = windowless_frame_rate_;
  if (browser_background_color_ != 0) settings->background_color = browser_background_color_;
}

RootWindowManager* MainContextImpl::GetRootWindowManager() { return root_window_manager_.get(); }
void MainContextImpl::ReleaseRootWindowManager() { root_window_manager_.reset(); }
CRenderProcess* MainContextImpl::GetRenderProcess() { return render_process_; }
void MainContextImpl::SetRenderProcess(CRenderProcess* process) { render_process_ = process; }
IClientHandlerAdapterDelegate* MainContextImpl::GetAdapterDelegate() { return adapter_delegate_; }
void MainContextImpl::SetAdapterDelegate(IClientHandlerAdapterDelegate* delegate) {
  adapter_delegate_ = delegate;
}

}  // namespace client
