/*
 * Binds eight functions to the main frame's window and turns their calls into process messages for
 * the browser side. A single handler object serves them all and tells them apart by name. Where a
 * function checks its argument count, a mismatch sends nothing but still counts as handled. The
 * order and kinds of the list entries form a contract with
 * CChromeHandler::OnProcessMessageReceived, which reads them by index.
 */
#include "ChromeAppRender.h"

#include "include/cef_process_message.h"
#include "xLogger.h"

namespace {

CxLogger* Log() { return CxLogger::Instance(); }

// The argument's string value, empty for another kind.
CefString Str(const CefV8ValueList& a, size_t i) {
  return a[i]->IsString() ? a[i]->GetStringValue() : CefString();
}
// The argument's integer value, 0 for another kind (a fraction is no integer).
int Int(const CefV8ValueList& a, size_t i) { return a[i]->IsInt() ? a[i]->GetIntValue() : 0; }

enum Kind { S, I };

}  // namespace

// Each name needs its own branch in Execute, which otherwise returns false for it; a ninth name
// also changes the array size here and in the header.
const char16_t* const CChromeAppRender::kFunctions[8] = {
    u"LoadComplete", u"invokeLm",   u"RecordPlayHistory", u"SetWndInfo",
    u"SetPopupTitle", u"CloseWindow", u"OnSetting",        u"CallPCClientMethod"};

CChromeAppRender::CChromeAppRender(CRenderProcess* process)
    : CApplicationReference(process), m_handler(new CChromeJsHandler(process)) {}

void CChromeAppRender::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefV8Context> context) {
  Log()->Log(TESSARA_LOG_TAG, u"%s isMain:%d", u"CChromeAppRender::OnContextCreated",
             frame->IsMain() ? 1 : 0);
  // Subframes get neither the functions nor the document message.
  if (!frame->IsMain()) return;
  CefRefPtr<CefV8Value> window = context->GetGlobal();
  for (const char16_t* name : kFunctions)
    window->SetValue(name, CefV8Value::CreateFunction(name, m_handler.get()),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  // Same name and layout as the message LoadComplete sends, so the browser side treats both alike.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("OnDocumentComplete");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetSize(2);
  args->SetInt(0, browser->GetIdentifier());
  args->SetString(1, frame->GetURL());
  frame->SendProcessMessage(PID_BROWSER, message);
}

bool CChromeJsHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>,
                               const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                               CefString&) {
  Log()->Log(TESSARA_LOG_TAG, u"%s name:%s", u"CChromeJsHandler::Execute", name.c_str());
  // The calling frame is not passed in, so it is reached through the V8 context, which is current
  // only during the call.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  const size_t n = arguments.size();
  CefRefPtr<CefProcessMessage> message;
  // Fills the message's list by index from the arguments, each read as its kind.
  auto fill = [&](std::initializer_list<Kind> kinds) {
    // The lambda captures message by reference, so it must be created before fill is called. The
    // list of kinds must not be longer than the arguments, which the count checks below ensure.
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetSize(kinds.size());
    size_t i = 0;
    for (Kind k : kinds) {
      if (k == S)
        list->SetString(i, Str(arguments, i));
      else
        list->SetInt(i, Int(arguments, i));
      ++i;
    }
  };
  if (name == "LoadComplete") {
    message = CefProcessMessage::Create("OnDocumentComplete");
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    list->SetSize(2);
    list->SetInt(0, browser ? browser->GetIdentifier() : 0);
    list->SetString(1, browser ? browser->GetMainFrame()->GetURL() : CefString());
  } else if (name == "invokeLm") {
    // The first argument only selects the query and is not sent: ("getclientsize", 800, 600) goes
    // out as 800, 600.
    if (n == 3 && Str(arguments, 0) == "getclientsize") {
      message = CefProcessMessage::Create("invokeLm");
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      list->SetSize(2);
      list->SetInt(0, Int(arguments, 1));
      list->SetInt(1, Int(arguments, 2));
    }
  } else if (name == "RecordPlayHistory") {
    if (n == 8) {
      message = CefProcessMessage::Create("RecordPlayHistory");
      fill({S, S, I, I, S, S, S, S});
    }
  } else if (name == "SetWndInfo") {
    if (n == 6) {
      message = CefProcessMessage::Create("SetWndInfo");
      fill({I, I, I, I, I, I});
    }
  } else if (name == "SetPopupTitle") {
    if (n == 8) {
      message = CefProcessMessage::Create("SetPopupTitle");
      fill({S, I, S, I, I, S, I, I});
    }
  } else if (name == "CloseWindow" || name == "OnSetting") {
    if (n == 0) message = CefProcessMessage::Create(name);
  } else if (name == "CallPCClientMethod") {
    // An empty text or a value that is no string is dropped here rather than sent as empty text.
    if (n == 1 && !Str(arguments, 0).empty()) {
      message = CefProcessMessage::Create("CallPCClientMethod");
      fill({S});
    }
  } else {
    return false;
  }
  // After a failed count check message is still null, so the page's call ends quietly.
  if (message && context) context->GetFrame()->SendProcessMessage(PID_BROWSER, message);
  return true;
}
