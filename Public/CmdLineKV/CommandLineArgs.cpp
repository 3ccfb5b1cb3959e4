/*
 * Splits a command line into an ordered list of key and value pairs, lets callers look up and edit
 * them, and joins them into text again. A token without an equals mark becomes a value with an
 * empty key, so program path, plain arguments and key=value options share one list in their order.
 * Tokenize cuts the tokens and gives each to SplitToken; BuildText goes the other way through
 * JoinPair. The text is kept beside the list, with a flag that makes BuildText build it anew.
 */
#include "CommandLineArgs.h"

#include <algorithm>
#include <string>

namespace {

int Len(LPCWSTR s) { return s ? lstrlenW(s) : 0; }

bool StartsAt(const CString& text, int pos, LPCWSTR what, int whatLen) {
  if (whatLen == 0 || pos + whatLen > text.GetLength()) return false;
  return text.Str().compare(static_cast<size_t>(pos), static_cast<size_t>(whatLen), what) == 0;
}

bool IsOneOf(WCHAR c, LPCWSTR set) {
  for (; set && *set; ++set)
    if (*set == c) return true;
  return false;
}

}  // namespace

CommandLineArgs::CommandLineArgs(LPCWSTR text) {
  if (text) Tokenize(text, kQuote, kEquals, kSeparator);
}

CString CommandLineArgs::LowerKey(LPCWSTR key) {
  CString k(key ? key : u"");
  k.MakeLower();
  return k;
}

int CommandLineArgs::Tokenize(LPCWSTR text, LPCWSTR quote, LPCWSTR equals, LPCWSTR separator) {
  m_text = text ? text : u"";
  const int quoteLen = Len(quote);
  const int sepLen = Len(separator);
  const CString sep(separator ? separator : u"");

  enum Kind { kSep, kQuoteMark };
  struct Mark {
    Kind kind;
    int pos;
  };
  std::vector<Mark> marks;
  for (int pos = 0; pos < m_text.GetLength(); ++pos) {
    if (StartsAt(m_text, pos, separator, sepLen))
      marks.push_back({kSep, pos});
    else if (StartsAt(m_text, pos, quote, quoteLen))
      marks.push_back({kQuoteMark, pos});
  }

  std::vector<CString> tokens;
  // Empty runs between repeated separators are dropped, so two spaces between a and b still give
  // two tokens.
  auto take = [&](int from, int to) {
    if (to <= from) return;
    CString token = m_text.Mid(from, to - from);
    if (!token.IsEmpty() && token.CompareNoCase(sep) != 0) tokens.push_back(token);
  };
  int start = 0;
  bool inQuotes = false;
  for (const Mark& m : marks) {
    if (m.kind == kQuoteMark) {
      if (inQuotes) {
        // A closing quote ends the token at once, with the quote included. In k="a b" c the space
        // inside is skipped, the token k="a b" is cut at position 7, and c follows.
        take(start, m.pos + quoteLen);
        start = m.pos + quoteLen;
        inQuotes = false;
      } else {
        inQuotes = true;
      }
    } else if (!inQuotes) {
      take(start, m.pos);
      start = m.pos + sepLen;
    }
  }
  // With an unclosed quote, everything from the start of its token to the end of the text is one
  // token.
  take(start, m_text.GetLength());

  m_pairs.clear();
  // The stored text still matches the list here, so BuildText without force returns the caller's
  // own text unchanged.
  m_outOfDate = false;
  for (const CString& token : tokens) {
    Pair p;
    SplitToken(token, quote, equals, separator, p.key, p.value);
    // SplitToken leaves the quotes on a keyless token, so they come off here; a quoted value with
    // a key has lost them already.
    if (p.key.IsEmpty() && quoteLen > 0) p.value.Trim(quote);
    m_pairs.push_back(p);
  }
  return GetCount();
}

void CommandLineArgs::SplitToken(const CString& token, LPCWSTR quote, LPCWSTR equals,
                                 LPCWSTR separator, CString& key, CString& value) {
  key.Empty();
  value.Empty();
  const int n = token.GetLength();
  if (n == 0) return;
  // A token quoted as a whole is a plain value, even with an equals mark inside: "a=b" gets no
  // key.
  if (token[0] == u'"' && token[n - 1] == u'"') {
    value = token;
    return;
  }
  // The first equals mark divides the token, so k=a=b has key k and value a=b.
  const int eq = Len(equals) ? token.Find(equals) : -1;
  if (eq < 0) {
    value = token;
    return;
  }
  key = token.Left(eq);
  key.MakeLower();
  const CString rest = token.Mid(eq + Len(equals));
  if (rest.IsEmpty() || rest == CString(separator ? separator : u"")) return;
  if (key.IsEmpty()) return;
  if (IsOneOf(rest[0], quote)) {
    const int from = Len(quote);
    int end = from;
    while (end < rest.GetLength() && !IsOneOf(rest[end], quote)) ++end;
    if (from < rest.GetLength()) value = rest.Mid(from, end - from);
    return;
  }
  const int sep = Len(separator) ? rest.Find(separator) : -1;
  value = sep < 0 ? rest : rest.Left(sep);
}

CString CommandLineArgs::JoinPair(const CString& key, const CString& value, LPCWSTR quote,
                                  LPCWSTR equals, LPCWSTR separator) {
  // Quotes are added only where the separator would split the value on the next parse: k and a b
  // become k="a b", while k and ab become k=ab.
  const bool holdsSep = Len(separator) > 0 && value.Find(separator) >= 0;
  const CString q(quote ? quote : u"");
  CString v = holdsSep ? q + value + q : value;
  if (key.IsEmpty()) return v;
  if (value.IsEmpty()) return key + (equals ? equals : u"");
  return key + (equals ? equals : u"") + v;
}

const CString& CommandLineArgs::BuildText(bool force, LPCWSTR quote, LPCWSTR equals,
                                          LPCWSTR separator) {
  if (force || m_outOfDate) {
    CString text;
    for (size_t i = 0; i < m_pairs.size(); ++i) {
      if (i) text += separator ? separator : u"";
      text += JoinPair(m_pairs[i].key, m_pairs[i].value, quote, equals, separator);
    }
    m_text = text;
    m_outOfDate = false;
  }
  return m_text;
}

int CommandLineArgs::Find(LPCWSTR key) const {
  // The first match wins. A null or empty key matches the first keyless value, which is why
  // GetValue and SetValue test the key's length first.
  const CString k = LowerKey(key);
  for (size_t i = 0; i < m_pairs.size(); ++i)
    if (m_pairs[i].key == k) return static_cast<int>(i);
  return -1;
}

bool CommandLineArgs::ContainsKey(LPCWSTR key) {
  const bool found = Find(key) != -1;
  if (found) m_outOfDate = true;
  return found;
}

CString CommandLineArgs::GetValue(LPCWSTR key) const {
  CString value;
  GetValue(key, value);
  return value;
}

bool CommandLineArgs::GetValue(LPCWSTR key, CString& value) const {
  value.Empty();
  if (Len(key) == 0) return false;
  const int i = Find(key);
  if (i < 0) return false;
  value = m_pairs[i].value;
  return true;
}

int CommandLineArgs::SetValue(LPCWSTR key, LPCWSTR value) {
  m_outOfDate = true;
  // An empty key skips the search and appends a new keyless value; otherwise Find would pick the
  // first plain argument and it would be overwritten.
  const int i = Len(key) ? Find(key) : -1;
  if (i >= 0) {
    m_pairs[i].value = value ? value : u"";
    return i;
  }
  m_pairs.push_back({LowerKey(key), CString(value ? value : u"")});
  return GetCount() - 1;
}

int CommandLineArgs::SetValueFormat(LPCWSTR key, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const std::u16string value = win32::FormatWideV(format ? format : u"", args);
  va_end(args);
  return SetValue(key, value.c_str());
}

bool CommandLineArgs::GetAt(int index, CString& key, CString& value) const {
  if (index < 0 || index >= GetCount()) return false;
  key = m_pairs[index].key;
  value = m_pairs[index].value;
  return true;
}

int CommandLineArgs::SetAt(int index, LPCWSTR key, LPCWSTR value) {
  m_outOfDate = true;
  Pair p{LowerKey(key), CString(value ? value : u"")};
  // An index out of range appends instead of failing, so the returned index can differ from the
  // one given.
  if (index < 0 || index >= GetCount()) {
    m_pairs.push_back(p);
    return GetCount() - 1;
  }
  m_pairs[index] = p;
  return index;
}

CString CommandLineArgs::GetKeyAt(int index) const {
  return index >= 0 && index < GetCount() ? m_pairs[index].key : CString();
}

CString CommandLineArgs::GetValueAt(int index) const {
  return index >= 0 && index < GetCount() ? m_pairs[index].value : CString();
}

bool CommandLineArgs::SetKeyAt(int index, LPCWSTR key) {
  if (index < 0 || index >= GetCount()) return false;
  m_pairs[index].key = key ? key : u"";
  return true;
}

bool CommandLineArgs::SetValueAt(int index, LPCWSTR value) {
  if (index < 0 || index >= GetCount()) return false;
  m_pairs[index].value = value ? value : u"";
  return true;
}

int CommandLineArgs::AddValue(LPCWSTR value) {
  const CString v(value ? value : u"");
  for (size_t i = 0; i < m_pairs.size(); ++i)
    if (m_pairs[i].key.IsEmpty() && m_pairs[i].value == v) return static_cast<int>(i);
  m_pairs.push_back({CString(), v});
  return GetCount() - 1;
}

bool CommandLineArgs::HasValue(LPCWSTR value) const {
  const CString v(value ? value : u"");
  for (const Pair& p : m_pairs)
    if (p.key.IsEmpty() && p.value == v) return true;
  return false;
}

bool CommandLineArgs::RemoveValue(LPCWSTR value) {
  const CString v(value ? value : u"");
  for (size_t i = 0; i < m_pairs.size(); ++i) {
    if (m_pairs[i].key.IsEmpty() && m_pairs[i].value == v) {
      m_pairs.erase(m_pairs.begin() + static_cast<long>(i));
      m_outOfDate = true;
      return true;
    }
  }
  return false;
}

bool CommandLineArgs::ContainsValue(LPCWSTR value) const {
  const CString v(value ? value : u"");
  // Values that belong to a key count here as well, unlike in HasValue.
  for (const Pair& p : m_pairs)
    if (p.value == v) return true;
  return false;
}

void CommandLineArgs::InsertValueAt(int index, LPCWSTR value) {
  // The index is clamped: in a list of three, -1 inserts at the front and 99 at the end.
  const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), m_pairs.size());
  m_pairs.insert(m_pairs.begin() + static_cast<long>(at), Pair{CString(), CString(value ? value : u"")});
}

bool CommandLineArgs::PrependValue(LPCWSTR text, LPCWSTR quote) {
  CString v(text ? text : u"");
  const int q = Len(quote);
  // The length test keeps a single quote mark from counting as both the opening and the closing
  // one.
  if (q > 0 && v.GetLength() >= 2 * q && StartsAt(v, 0, quote, q) &&
      StartsAt(v, v.GetLength() - q, quote, q))
    v = v.Mid(q, v.GetLength() - 2 * q);
  if (v.IsEmpty()) return false;
  m_pairs.insert(m_pairs.begin(), Pair{CString(), v});
  return true;
}

CString CommandLineArgs::GetProgramPath(bool join, LPCWSTR separator) const {
  if (!join) return !m_pairs.empty() && m_pairs[0].key.IsEmpty() ? m_pairs[0].value : CString();
  CString joined;
  // An unquoted path with spaces is cut into several keyless tokens, so they are joined one by one
  // until a file exists: with a space as separator, C:\My App\a.exe is tried as C:\My, then as
  // C:\My App\a.exe. A pair with a key ends the search.
  for (size_t i = 0; i < m_pairs.size() && m_pairs[i].key.IsEmpty(); ++i) {
    if (i) joined += separator ? separator : u"";
    joined += m_pairs[i].value;
    const DWORD attrs = GetFileAttributesW(joined);
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return joined;
  }
  return CString();
}

bool CommandLineArgs::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return false;
  m_pairs.erase(m_pairs.begin() + index);
  m_outOfDate = true;
  return true;
}

void CommandLineArgs::RemoveAll() {
  m_pairs.clear();
  m_outOfDate = true;
}

int CommandLineArgs::RemoveDuplicates(LPCWSTR key) {
  // With an empty key every key is checked for duplicates; keyless values are never removed.
  const CString only = LowerKey(key);
  std::vector<CString> seen;
  int removed = 0;
  for (size_t i = 0; i < m_pairs.size();) {
    const CString& k = m_pairs[i].key;
    const bool considered = !k.IsEmpty() && (only.IsEmpty() || k == only);
    bool duplicate = false;
    if (considered) {
      for (const CString& s : seen)
        if (s == k) duplicate = true;
      if (!duplicate) seen.push_back(k);
    }
    // The first pair of each key stays: a=1 b=2 a=3 becomes a=1 b=2 and returns 1. After an erase
    // i stays put, because the next pair has moved into its place.
    if (duplicate) {
      m_pairs.erase(m_pairs.begin() + static_cast<long>(i));
      m_outOfDate = true;
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}
