// A network request as a handler sees it.
#pragma once

#include <map>

#include "include/cef_base.h"

class CefRequest : public virtual CefBaseRefCounted {
 public:
  typedef std::multimap<CefString, CefString> HeaderMap;

  // Create: a new, writable request.
  static CefRefPtr<CefRequest> Create();
  // IsReadOnly: requests handed to handlers are read-only.
  virtual bool IsReadOnly() = 0;
  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;
  virtual CefString GetReferrerURL() = 0;
  // Headers, in the order of the map (by name).
  virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
  virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
  // GetHeaderByName: the first header of that name, compared without case.
  virtual CefString GetHeaderByName(const CefString& name) = 0;
  virtual void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) = 0;
  virtual uint64_t GetIdentifier() = 0;
};
