// Where a browser's pixels go: the one place that knows how a page is shown.
// Headless: the page renders off-screen in chromium, sized and shown as its
// window says. Windowed: the same, with its frames painted into the browser
// window and the window's mouse forwarded to the page.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "win32.h"

namespace cefimpl {

class ViewOutput {
 public:
  virtual ~ViewOutput() = default;
  // Resize: the browser window's client size changed.
  virtual void Resize(int width, int height) = 0;
  // Show: the page becomes visible (document.hidden false) or hidden.
  virtual void Show(bool visible) = 0;
  // Event: each protocol event of the page's session.
  virtual void Event(const std::string& /*method*/, const Json::Value& /*params*/) {}
  // Message: a message of the browser window; true when the output handled
  // it, with the window procedure's result in *result.
  virtual bool Message(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*result*/) { return false; }
};

// MakeHeadlessOutput: the output of the page target in the protocol session.
std::unique_ptr<ViewOutput> MakeHeadlessOutput(const std::string& targetId, const std::string& session, int width,
                                               int height);
// MakeWindowedOutput: an output painting into hwnd; null when the window is
// not on a display (then the headless output is the one).
std::unique_ptr<ViewOutput> MakeWindowedOutput(HWND hwnd, const std::string& targetId, const std::string& session,
                                               int width, int height);

}  // namespace cefimpl
