/*
 * Turns Set-Cookie style texts into CefCookie records, and gathers the cookies CEF visits into one
 * answer text. Parse splits a text at semicolons and hands an expiry date to ParseExpiration,
 * which sorts tokens into date parts mainly by their shape. The visitor works apart from that:
 * Visit extends m_cookies cookie by cookie and sends it after the last one, while the destructor
 * covers the case where no text was gathered. Both answer through Reply, whose m_answered flag
 * keeps the destructor from answering again.
 */
#include "CookieAccess.h"

#include <string>

#include "AnsiText.h"
#include "MarshalData.h"
#include "xLogger.h"

namespace {

constexpr int kMaxToken = 63;

// The colon is no delimiter, so "07:28:00" stays one token, while the hyphen is one and splits
// "21-Oct-2015" into three.
bool IsDateDelimiter(WCHAR c) {
  if (c == u'\t' || c == u' ') return true;
  if (c == u':') return false;
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Stops at the first non-digit and gives 0 when there is no digit. The callers pass at most five
// characters, so the int cannot overflow.
int Decimal(const CString& t) {
  int v = 0;
  for (int i = 0; i < t.GetLength() && IsDigit(t[i]); ++i) v = v * 10 + (t[i] - u'0');
  return v;
}

// ReadTime: "h:m:s" with one or two digits each.
bool ReadTime(const CString& t, int& h, int& m, int& s) {
  int* parts[3] = {&h, &m, &s};
  int i = 0;
  for (int p = 0; p < 3; ++p) {
    // From the second part on a colon must come first, and i++ steps over it. "7:5:09" gives 7, 5
    // and 9; "123:4:5" fails, since its third digit stands where the colon must be.
    if (p && (i >= t.GetLength() || t[i++] != u':')) return false;
    int digits = 0, v = 0;
    while (i < t.GetLength() && IsDigit(t[i]) && digits < 2) v = v * 10 + (t[i++] - u'0'), ++digits;
    if (!digits) return false;
    *parts[p] = v;
  }
  return true;
}

}  // namespace

cef_time_t CChromeCookieParser::ParseExpiration(const CString& text) {
  CxLogger::Instance()->Log(TESSARA_LOG_TAG, u"CChromeCookieParser::ParseExpiration, %s\n",
                            text.GetString());
  cef_time_t t{};
  if (text.IsEmpty()) return t;
  static const char16_t* kDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  static const char16_t* kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                      u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  // Each flag closes its part once filled, so the first match wins and later ones are ignored.
  bool weekday = false, month = false, day = false, year = false, time = false;
  int start = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (!IsDateDelimiter(text[i])) continue;
    const CString token = text.Mid(start, i - start);
    start = i + 1;
    if (token.IsEmpty() || token.GetLength() > kMaxToken) continue;
    if (IsLetter(token[0])) {
      for (int d = 0; d < 7 && !weekday; ++d)
        if (token.CompareNoCase(kDays[d]) == 0) t.day_of_week = d, weekday = true;
      for (int m = 0; m < 12 && !month; ++m)
        if (token.CompareNoCase(kMonths[m]) == 0) t.month = m + 1, month = true;
    } else if (IsDigit(token[0])) {
      if (token.Find(u':') < 0) {
        // The day is tried before the year: "21 Oct 15 " gives day 21 and year 15, while in "2015
        // Oct 21 " the four digits are too long for a day and become the year.
        if (!day && token.GetLength() <= 2) {
          t.day_of_month = Decimal(token);
          day = true;
        } else if (!year && token.GetLength() <= 5) {
          int y = Decimal(token);
          // Two-digit years are widened: 94 becomes 1994 and 15 becomes 2015, while 2015 itself
          // stays as it is.
          if (y >= 69 && y <= 99) y += 1900;
          else if (y >= 0 && y <= 68) y += 2000;
          t.year = y;
          year = true;
        }
      } else if (!time) {
        int h = 0, m = 0, s = 0;
        if (ReadTime(token, h, m, s)) {
          t.hour = h;
          t.minute = m;
          t.second = s;
          time = true;
        }
      }
    }
  }
  return t;
}

CefCookie CChromeCookieParser::Parse(const CString& text) {
  CefCookie cookie;
  if (text.IsEmpty()) return cookie;
  int pos = 0;
  for (int index = 0;; ++index) {
    const int semi = text.Find(u';', pos);
    const CString piece = semi < 0 ? text.Mid(pos) : text.Mid(pos, semi - pos);
    if (piece.CompareNoCase(u"httponly") == 0) {
      cookie.httponly = 1;
    } else {
      // Just the first equals sign splits, so "a=b=c" has the key "a" and the value "b=c".
      const int eq = piece.Find(u'=');
      CString key = eq < 0 ? piece : piece.Left(eq);
      CString value = eq < 0 ? CString() : piece.Mid(eq + 1);
      key.Trim();
      value.Trim();
      if (index == 0) {
        CefString(&cookie.name) = key.Str();
        CefString(&cookie.value) = value.Str();
      } else if (key.CompareNoCase(u"path") == 0) {
        CefString(&cookie.path) = value.Str();
      } else if (key.CompareNoCase(u"domain") == 0) {
        CefString(&cookie.domain) = value.Str();
      } else if (key.CompareNoCase(u"expires") == 0) {
        cookie.has_expires = 1;
        const cef_time_t when = ParseExpiration(value);
        cef_basetime_t base{0};
        cef_time_to_basetime(&when, &base);
        cookie.expires = base;
      }
    }
    if (semi < 0) break;
    pos = semi + 1;
  }
  return cookie;
}

CChromeCookieVistor::CChromeCookieVistor(const CString& request, HWND applicationWindow)
    : m_request(request), m_application(applicationWindow) {}

CChromeCookieVistor::~CChromeCookieVistor() {
  // CEF makes no Visit call when there are no cookies, so the requester gets its empty answer from
  // here.
  if (m_cookies.IsEmpty() && !m_answered) Reply(false);
}

void CChromeCookieVistor::Reply(bool withData) {
  CWebNewWindowMarshalData record;
  record.Parse(m_request);
  if (!record.m_data || !record.m_size) return;
  m_answered = true;
  // The local keeps the bytes alive during the write. The added one sends the closing NUL too:
  // "a=1; b=2" goes out as 9 bytes.
  const CStringA ansi = WideToAnsi(m_cookies);
  CWebNewWindowMarshalData::WriteReplyToRequester(
      m_application, record.m_processId, record.m_data, record.m_size,
      withData ? reinterpret_cast<const BYTE*>(ansi.GetString()) : nullptr,
      withData ? static_cast<DWORD>(ansi.GetLength() + 1) : 0);
}

bool CChromeCookieVistor::Visit(const CefCookie& cookie, int count, int total,
                                bool& deleteCookie) {
  deleteCookie = false;
  const CString name(CefString(&cookie.name).ToString16());
  const CString value(CefString(&cookie.value).ToString16());
  const bool expired = cookie.has_expires && cookie.expires.val < cef_basetime_now().val;
  if (!name.IsEmpty() && !expired) {
    CString one;
    if (value.IsEmpty())
      one.Format(u"%s=", name.GetString());
    else
      one.Format(u"%s=%s", name.GetString(), value.GetString());
    if (!m_cookies.IsEmpty()) m_cookies += u" ";
    m_cookies += one + u";";
  }
  // count starts at 0, so this is the last cookie. Two cookies have built "a=1; b=2;" by now, and
  // the final semicolon is cut. If all were left out, an empty text is sent.
  if (count + 1 == total) {
    if (!m_cookies.IsEmpty() && m_cookies[m_cookies.GetLength() - 1] == u';')
      m_cookies.Truncate(m_cookies.GetLength() - 1);
    Reply(true);
  }
  return true;
}
