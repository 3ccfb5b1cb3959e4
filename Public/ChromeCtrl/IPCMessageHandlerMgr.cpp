/*
 * Takes a page's JSON call from text to answer. The text is parsed, offered to the handler
 * registered for the view id, then to the built-in methods, and the first that takes it ends the
 * dispatch; otherwise an error code goes back. Answers leave as a script that calls the page's
 * named callback, and are dropped when the view has no host or the call names no callback. The
 * handler map has no lock, so registration and dispatch belong on one thread.
 */
#include "IPCMessageHandlerMgr.h"

#include "ChildProcessHost.h"
#include "ChildProcessHostManager.h"
#include "CxLogger.h"
#include "JsonHelper.h"
#include "TextConvert.h"

namespace {

// The readers and writer the page calls were first written with (lenient
// reader with comments, compact writer with a final line feed).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool ReadLenient(const std::string& text, Json::Value& value) {
  Json::Reader reader;
  return reader.parse(text, value, false);
}

std::string WriteCompact(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}
#pragma GCC diagnostic pop

}  // namespace

CIPCMessageHandlerMgr* CIPCMessageHandlerMgr::GetInstance() {
  static CIPCMessageHandlerMgr manager;
  return &manager;
}

CIPCMessageHandler* CIPCMessageHandlerMgr::FindHandler(DWORD viewId) const {
  auto it = m_handlers.find(viewId);
  return it == m_handlers.end() ? nullptr : it->second;
}

bool CIPCMessageHandlerMgr::ParseMethodCall(const CString& callText, Json::Value& call) {
  call = Json::Value();
  const CStringA utf8 = CStringToUtf8(callText);
  const bool read = ReadLenient(utf8.Str(), call);
  if (!read || !call.isObject()) return false;
  CString method;
  return JsonHelper::GetString(call["method"], method) && !method.IsEmpty();
}

void CIPCMessageHandlerMgr::ExecuteMethodCall(DWORD viewId, const CString& callText) {
  CXLOG(1, u"%s viewid:%d method:%s", u"CIPCMessageHandlerMgr::ExecuteMethodCall",
        static_cast<int>(viewId), callText.GetString());
  Json::Value call;
  if (!ParseMethodCall(callText, call)) {
    // A text that is no JSON object gets no answer, since ReplyToPage finds no callback in it; an
    // object without a method but with a callback gets err 2.
    Json::Value result(Json::objectValue);
    result["err"] = kErrBadCall;
    ReplyToPage(viewId, call, result);
    return;
  }
  CIPCMessageHandler* handler = FindHandler(viewId);
  // A handler that returns true must send any answer itself, for nothing more is sent from here.
  if (handler && handler->OnIPCMethodCall(call)) return;
  // An unknown method leaves this code untouched, so the page gets err 1 even when a handler
  // exists but declined the call.
  int code = kErrNoView;
  if (ExecuteBuiltinMethod(viewId, call, code)) return;
  Json::Value result(Json::objectValue);
  result["err"] = code;
  ReplyToPage(viewId, call, result);
}

bool CIPCMessageHandlerMgr::ExecuteBuiltinMethod(DWORD viewId, const Json::Value& call, int& code) {
  CString method;
  if (!JsonHelper::GetString(call["method"], method) || method.IsEmpty()) {
    code = kErrBadCall;
    return false;
  }
  if (method != u"OpenUrl") return false;
  Json::Value result(Json::objectValue);
  result["err"] = kErrNone;
  result["result"]["suc"] = 0;
  ReplyToPage(viewId, call, result);
  return true;
}

void CIPCMessageHandlerMgr::ReplyToPage(DWORD viewId, const Json::Value& call, Json::Value result) {
  CChildProcessHost* host = CChildProcessHostManager::GetInstance()->FindHost(viewId);
  if (!host || !call.isObject()) return;
  CString callback;
  if (!JsonHelper::GetString(call["callbackName"], callback) || callback.IsEmpty()) return;
  if (call.isMember("method") && !call["method"].isNull()) result["method"] = call["method"];
  if (call.isMember("params") && !call["params"].isNull()) result["params"] = call["params"];
  CallJavascript(host, callback, result);
}

void CIPCMessageHandlerMgr::CallJavascript(CChildProcessHost* host, const CString& callbackName,
                                           const Json::Value& result) {
  if (!host) return;
  const CString text = Utf8ToCString(CStringA(WriteCompact(result).c_str()));
  CString script;
  // The writer's line feed stays inside the parentheses: callback cb with err 1 for method X gives
  // cb({"err":1,"method":"X"} and a line feed before the closing parenthesis.
  script.Format(u"%s(%s)", callbackName.GetString(), text.GetString());
  host->SendScript(script);
  CXLOG(1, u"%s javascript:%s", u"CIPCMessageHandlerMgr::CallJavascript", script.GetString());
}
