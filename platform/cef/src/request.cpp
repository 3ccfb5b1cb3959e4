// Requests and responses.
#include "include/cef_request.h"
#include "include/cef_response.h"
#include "request_impl.h"

namespace {

// Holds the data of HTTP requests and responses in plain fields, with header access that ignores
// ASCII case. The helpers scan the whole multimap because its own ordering compares names exactly.
// A request can be edited until Fill loads it and makes it read-only, while a response stays
// editable throughout.
std::u16string Lower(std::u16string s) {
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return s;
}

// Header maps: lookups by name ignore case, as HTTP does.
CefString FindHeader(const std::multimap<CefString, CefString>& m, const CefString& name) {
  std::u16string n = Lower(name.ToString16());
  for (auto& kv : m) {
    // With several headers of the same name, the first in map order is returned.
    if (Lower(kv.first.ToString16()) == n) return kv.second;
  }
  return CefString();
}

void SetHeader(std::multimap<CefString, CefString>& m, const CefString& name, const CefString& value, bool overwrite) {
  std::u16string n = Lower(name.ToString16());
  // Changes at most one entry. The first match keeps its stored spelling of the name and gets the
  // new value; further entries of that name stay as they are. Without overwrite, an existing
  // header wins.
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (Lower(it->first.ToString16()) == n) {
      if (!overwrite) return;
      it->second = value;
      return;
    }
  }
  m.emplace(name, value);
}

class RequestImpl : public cefimpl::RequestImpl {
 public:
  bool IsReadOnly() override { return read_only_; }
  CefString GetURL() override { return url_; }
  void SetURL(const CefString& url) override {
    // On a read-only request the setters do nothing and report nothing; callers can check
    // IsReadOnly beforehand.
    if (!read_only_) url_ = url;
  }
  CefString GetMethod() override { return method_; }
  void SetMethod(const CefString& method) override {
    if (!read_only_) method_ = method;
  }
  CefString GetReferrerURL() override { return referrer_; }
  void GetHeaderMap(HeaderMap& headerMap) override { headerMap = headers_; }
  void SetHeaderMap(const HeaderMap& headerMap) override {
    if (!read_only_) headers_ = headerMap;
  }
  CefString GetHeaderByName(const CefString& name) override { return FindHeader(headers_, name); }
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override {
    if (!read_only_) SetHeader(headers_, name, value, overwrite);
  }
  uint64_t GetIdentifier() override { return id_; }

  // Writes the fields directly instead of through the setters, so it also works on a request that
  // is already read-only. It is the one place that sets the referrer and the identifier.
  void Fill(const CefString& url, const CefString& method, const CefString& referrer, const HeaderMap& headers,
            uint64_t id) override {
    url_ = url;
    method_ = method;
    referrer_ = referrer;
    headers_ = headers;
    id_ = id;
    // Nothing clears this flag again, so after Fill the public setters have no effect for the rest
    // of the object's life.
    read_only_ = true;
  }

 private:
  bool read_only_ = false;
  CefString url_, method_ = "GET", referrer_;
  HeaderMap headers_;
  uint64_t id_ = 0;
  IMPLEMENT_REFCOUNTING(RequestImpl);
};

class ResponseImpl : public CefResponse {
 public:
  // No setter of this class checks a flag; each takes effect at once.
  bool IsReadOnly() override { return false; }
  cef_errorcode_t GetError() override { return error_; }
  void SetError(cef_errorcode_t error) override { error_ = error; }
  int GetStatus() override { return status_; }
  void SetStatus(int status) override { status_ = status; }
  CefString GetStatusText() override { return status_text_; }
  void SetStatusText(const CefString& statusText) override { status_text_ = statusText; }
  CefString GetMimeType() override { return mime_; }
  void SetMimeType(const CefString& mimeType) override { mime_ = mimeType; }
  CefString GetCharset() override { return charset_; }
  void SetCharset(const CefString& charset) override { charset_ = charset; }
  CefString GetHeaderByName(const CefString& name) override { return FindHeader(headers_, name); }
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override {
    SetHeader(headers_, name, value, overwrite);
  }
  void GetHeaderMap(HeaderMap& headerMap) override { headerMap = headers_; }
  void SetHeaderMap(const HeaderMap& headerMap) override { headers_ = headerMap; }
  CefString GetURL() override { return url_; }
  void SetURL(const CefString& url) override { url_ = url; }

 private:
  cef_errorcode_t error_ = ERR_NONE;
  int status_ = 0;
  CefString status_text_, mime_, charset_, url_;
  HeaderMap headers_;
  IMPLEMENT_REFCOUNTING(ResponseImpl);
};

}  // namespace

CefRefPtr<CefRequest> CefRequest::Create() { return new RequestImpl(); }
CefRefPtr<CefResponse> CefResponse::Create() { return new ResponseImpl(); }

namespace cefimpl {
// The leading colons matter: inside this namespace the plain name means the interface from the
// header, not the class defined above.
CefRefPtr<RequestImpl> NewRequest() { return new ::RequestImpl(); }
}  // namespace cefimpl
