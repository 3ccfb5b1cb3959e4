// The page side: the eight page functions on every main frame's window, and
// the process messages they send to the browser side.
#pragma once

#include "Application.h"
#include "include/cef_app.h"
#include "include/cef_v8.h"

class CRenderProcess;

class CChromeJsHandler : public CefV8Handler, public CApplicationReference<CRenderProcess> {
 public:
  explicit CChromeJsHandler(CRenderProcess* process) : CApplicationReference(process) {}
  // Execute: true for the eight names (the call returns undefined), false otherwise.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(CChromeJsHandler);
};

class CChromeAppRender : public CefApp,
                         public CefRenderProcessHandler,
                         public CApplicationReference<CRenderProcess> {
 public:
  // The page functions' names, in the order they are bound.
  static const char16_t* const kFunctions[8];

  explicit CChromeAppRender(CRenderProcess* process);
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;

 private:
  CefRefPtr<CChromeJsHandler> m_handler;
  IMPLEMENT_REFCOUNTING(CChromeAppRender);
};

// The application of auxiliary processes: nothing of its own.
class CChromeAppAssist : public CefApp {
 private:
  IMPLEMENT_REFCOUNTING(CChromeAppAssist);
};
