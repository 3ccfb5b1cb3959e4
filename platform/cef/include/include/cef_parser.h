// URL, URI, base64 and MIME helpers.
#pragma once

#include "include/cef_base.h"
#include "include/cef_values.h"

// CefParseURL: splits an absolute URL (scheme, user, password, host, port,
// path, query, fragment; origin and spec); false when it is not one.
bool CefParseURL(const CefString& url, CefURLParts& parts);
// CefCreateURL: joins the parts (spec when set); false without scheme or host.
bool CefCreateURL(const CefURLParts& parts, CefString& url);
// CefGetMimeType: the MIME type of a file extension (without the dot); empty when unknown.
CefString CefGetMimeType(const CefString& extension);
// CefBase64Encode / CefBase64Decode: standard alphabet with padding; decoding
// bad text gives null.
CefString CefBase64Encode(const void* data, size_t data_size);
CefRefPtr<CefBinaryValue> CefBase64Decode(const CefString& data);
// CefURIEncode: %XX-escapes every byte outside letters, digits and "-_.!~*'()"; spaces become "+" with use_plus.
CefString CefURIEncode(const CefString& text, bool use_plus);
// CefURIDecode: undoes %XX escapes as the rule allows (UU_NONE: none);
// convert_to_utf8 reads the bytes as UTF-8 (bad sequences stay escaped).
CefString CefURIDecode(const CefString& text, bool convert_to_utf8, cef_uri_unescape_rule_t unescape_rule);
