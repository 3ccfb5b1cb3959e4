// A frame of a browser: the main frame or an iframe.
#pragma once

#include "include/cef_base.h"
#include "include/cef_process_message.h"

class CefBrowser;
class CefV8Context;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  // IsValid: false once the frame is gone.
  virtual bool IsValid() = 0;
  // Editing commands, run in the frame as if the user chose them.
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void Delete() = 0;
  virtual void SelectAll() = 0;
  // ViewSource: opens the frame's source in a new browser page.
  virtual void ViewSource() = 0;
  // LoadURL: navigates the frame.
  virtual void LoadURL(const CefString& url) = 0;
  // ExecuteJavaScript: runs code in the frame's page, asynchronously;
  // script_url and start_line name the code in error reports.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  virtual CefString GetName() = 0;
  // GetIdentifier: unique in the process, stable for the frame's life.
  virtual int64_t GetIdentifier() = 0;
  // GetParent: the parent frame, null for the main frame.
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // GetV8Context: the frame's current script context (page side only), or null.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
  // SendProcessMessage: from the browser side to PID_RENDERER (the page
  // side's OnProcessMessageReceived) or from the page side to PID_BROWSER
  // (the client's); delivered later on the UI thread. The message becomes read-only.
  virtual void SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};
