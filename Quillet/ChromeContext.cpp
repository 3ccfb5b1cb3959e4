/*
 * Turns the view context into JSON text and back; Parse starts from the record's defaults and
 * overwrites only the fields whose key has the expected type.
 */
#include "ChromeContext.h"

#include "AnsiText.h"

// The activable and fastDocument flags are not written, so parsing this text again yields true for
// both.
CString CChromeContext::ToJson() const {
  Json::Value root(Json::objectValue);
  root["browserid"] = browserId;
  root["cookieid"] = std::string(WideToAnsi(cookieId).GetString());
  root["browsermode"] = browserMode;
  root["target"] = std::string(WideToAnsi(target).GetString());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
  const std::string text = writer.write(root);
#pragma GCC diagnostic pop
  return AnsiToWide(CStringA(text));
}

CChromeContext CChromeContext::Parse(const CString& context) {
  CChromeContext c;
  Json::Value root;
  if (!ParseStrictObject(context, root)) return c;
  // Indexing a missing key gives a null value, which the typed readers refuse.
  JsonInt32(root["browserid"], c.browserId);
  JsonString(root["cookieid"], c.cookieId);
  JsonInt32(root["browsermode"], c.browserMode);
  int flag = 0;
  if (JsonInt32(root["activable"], flag)) c.activable = flag != 0;
  JsonString(root["target"], c.target);
  if (JsonInt32(root["fastdocument"], flag)) c.fastDocument = flag != 0;
  return c;
}
