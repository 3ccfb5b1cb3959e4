// The page call dispatch: a page's JSON call for a view id goes to the view
// that registered for it, or is answered here with an error code; and the
// answer path by which a JSON result reaches a page callback.
#pragma once

#include <json/json.h>

#include <map>

#include "win32.h"

class CChildProcessHost;

// A receiver of page calls (a view).
class CIPCMessageHandler {
 public:
  virtual ~CIPCMessageHandler() = default;
  // OnIPCMethodCall: true when the receiver has taken the call.
  virtual bool OnIPCMethodCall(const Json::Value& call) = 0;
};

class CIPCMessageHandlerMgr {
 public:
  // Codes of the answers' "err".
  enum { kErrNone = 0, kErrNoView = 1, kErrBadCall = 2 };

  // GetInstance: the one dispatcher, made on first use.
  static CIPCMessageHandlerMgr* GetInstance();

  // ExecuteMethodCall: dispatches one page call of the view (UI thread).
  void ExecuteMethodCall(DWORD viewId, const CString& callText);
  // CallJavascript: "%s(%s)" of the callback and the compact JSON, to the host's view.
  void CallJavascript(CChildProcessHost* host, const CString& callbackName, const Json::Value& result);
  // Register / Unregister: the handler of a view id (not owned); replaces an older one.
  void Register(DWORD viewId, CIPCMessageHandler* handler) { m_handlers[viewId] = handler; }
  void Unregister(DWORD viewId) { m_handlers.erase(viewId); }
  // FindHandler: the handler of the view id, or null.
  CIPCMessageHandler* FindHandler(DWORD viewId) const;

  // ParseMethodCall: true when the text is a JSON object with a non-empty "method" text.
  static bool ParseMethodCall(const CString& callText, Json::Value& call);

 private:
  CIPCMessageHandlerMgr() = default;
  bool ExecuteBuiltinMethod(DWORD viewId, const Json::Value& call, int& code);
  void ReplyToPage(DWORD viewId, const Json::Value& call, Json::Value result);

  std::map<DWORD, CIPCMessageHandler*> m_handlers;
};
