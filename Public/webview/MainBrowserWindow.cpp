// The window and tab commands: a pop-up web window, closing the window that
// shows the page, and bringing a page tab to the front. Each sends one
// message to the view's parent window and answers with its result.
#include "JsonHelper.h"
#include "MainBrowser.h"

namespace {

CString Text(const Json::Value& params, const char* name) {
  CString text;
  if (params.isObject()) JsonHelper::GetString(params[name], text);
  return text;
}

}  // namespace

void MainBrowser::AnswerResult(const Json::Value& params, LRESULT result) { Answer(params, result != 0 ? 0 : 1); }

void MainBrowser::CloseWindow(const Json::Value& params) {
  AnswerResult(params, SendToParent(kCloseWindow, 0, 0));
}

void MainBrowser::FocusTab(const Json::Value& params) {
  const CString id = Text(params, "id");
  AnswerResult(params, SendToParent(kFocusTab, reinterpret_cast<WPARAM>(id.GetString()), 0));
}
