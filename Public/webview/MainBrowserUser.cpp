// The user record commands of a page view: the signed-in user kept in memory
// for the title bar, and the user file that remembers the user name.
#include "Cutils.h"
#include "CxLogger.h"
#include "JsonHelper.h"
#include "MainBrowser.h"
#include "PageCommandChecks.h"
#include "TextConvert.h"
#include "UserFile.h"
#include "UserInfo.h"

using pagecmd::ParamText;

void MainBrowser::UpdateUserInfo(const Json::Value& params) {
  int32_t status = 0;
  if (params.isObject()) JsonHelper::GetInt(params["status"], status);
  // Every member is replaced: one the page left out is cleared.
  UserInfo& info = UserInfoManager::GetInstance()->GetUserInfo();
  info.zid = ParamText(params, "zid");
  info.avatar = ParamText(params, "avatar");
  info.nickname = ParamText(params, "nickname");
  info.status = status;
  Answer(params, SendToParent(kUserInfoChanged, 0, 0) == 0 ? 1 : 0);
}

void MainBrowser::SetUserInfo(const Json::Value& params) {
  CXLOG(1, u"MainBrowser::SetUserInfo");
  Json::Value record(Json::objectValue);
  record["username"] =
      params.isObject() && params.isMember("username") ? params["username"] : Json::Value();
  record["m2"] = CStringToUtf8(Cutils::GetMachineId()).Str();
  CStringA text;
  JsonHelper::ToStyledString(record, text);
  if (!text.IsEmpty()) WriteUserFile(Cutils::GetUserDataFilePath(), text.Str());
}

void MainBrowser::GetUserInfo(const Json::Value& params) {
  CXLOG(1, u"MainBrowser::GetUserInfo");
  CString answer;
  std::string plain;
  if (ReadUserFile(Cutils::GetUserDataFilePath(), plain)) {
    // The text ends at its first NUL, as a C string does.
    const std::string text(plain.c_str());
    if (IsUserRecordText(text)) answer = Utf8ToUnicode(text.c_str());
  }
  const bool stored = !answer.IsEmpty();
  if (!stored) answer.Format(u"{m2:%s}", Cutils::GetMachineId().GetString());
  NotifyWeb(ParamText(params, "callbackName"), answer);
  // The record itself stays out of the log.
  CXLOG(1, u"%s: %s", u"MainBrowser::GetUserInfo", stored ? u"the stored record" : u"no stored record");
}
