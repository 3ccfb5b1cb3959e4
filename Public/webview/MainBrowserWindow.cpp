// The window and tab commands: a pop-up web window, closing the window that
// shows the page, and bringing a page tab to the front. Each sends one
// message to the view's parent window and answers with its result.
#include "CommonNewWindow.h"
#include "JsonHelper.h"
#include "MainBrowser.h"
#include "PageCommandChecks.h"

namespace {

using pagecmd::ParamText;

int32_t Number(const Json::Value& params, const char* name) {
  int32_t value = 0;
  if (params.isObject()) JsonHelper::GetInt(params[name], value);
  return value;
}

constexpr int32_t kDefaultWidth = 800, kDefaultHeight = 600;

}  // namespace

void MainBrowser::OpenNewWindow(const Json::Value& params) {
  CommonNewWindow request;
  request.url = ParamText(params, "url");
  request.title = ParamText(params, "title");
  const int32_t width = Number(params, "width"), height = Number(params, "height");
  const bool sized = width != 0 && height != 0;
  request.width = sized ? width : kDefaultWidth;
  request.height = sized ? height : kDefaultHeight;
  AnswerResult(params, SendToParent(kOpenNewWindow, reinterpret_cast<WPARAM>(&request), 0));
}

void MainBrowser::AnswerResult(const Json::Value& params, LRESULT result) { Answer(params, result != 0 ? 0 : 1); }

void MainBrowser::CloseWindow(const Json::Value& params) {
  AnswerResult(params, SendToParent(kCloseWindow, 0, 0));
}

void MainBrowser::FocusTab(const Json::Value& params) {
  const CString id = ParamText(params, "id");
  AnswerResult(params, SendToParent(kFocusTab, reinterpret_cast<WPARAM>(id.GetString()), 0));
}
