/*
 * Cuts a command line into (key, value) pairs and can write them back as text. The constructor
 * stores the text and runs Tokenize, which marks delimiters and quotes, cuts the tokens and lets
 * SplitToken divide each one. The marks passed to Tokenize stay in members, because SplitToken and
 * BuildText read them later.
 */
#include "CommandLineArgs.h"

namespace {

bool StartsAt(const CString& text, int at, const CString& what) {
  // Near the end of the text Mid returns fewer characters, so a partial match compares unequal; an
  // empty mark never matches.
  return !what.IsEmpty() && text.Mid(at, what.GetLength()) == what;
}

}  // namespace

CommandLineArgs::CommandLineArgs(const char16_t* commandLine) {
  if (commandLine == nullptr) return;
  text_ = commandLine;
  Tokenize(text_, CString(u"\""), CString(u"="), CString(u" "));
}

bool CommandLineArgs::IsQuote(char16_t c) const { return quotes_.Find(c) >= 0; }

int CommandLineArgs::Tokenize(const CString& text, const CString& quotes, const CString& separator,
                              const CString& delimiter) {
  quotes_ = quotes;
  separator_ = separator;
  delimiter_ = delimiter;

  // Marks in text order: a delimiter where one begins, else a quote.
  struct Mark {
    int at;
    bool delimiter;
  };
  std::vector<Mark> marks;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (StartsAt(text, i, delimiter))
      marks.push_back({i, true});
    else if (StartsAt(text, i, quotes))
      marks.push_back({i, false});
  }

  // With the default marks, app.exe a="x y" gives the tokens app.exe and a="x y": the blank
  // between the quotes is passed over, and the closing quote ends the token.
  std::vector<CString> tokens;
  bool inQuotes = false;
  int start = 0;
  for (const Mark& m : marks) {
    if (m.at < start) continue;  // inside a delimiter or quote already consumed
    if (m.delimiter) {
      if (inQuotes) continue;
      tokens.push_back(text.Mid(start, m.at - start));
      start = m.at + delimiter.GetLength();
    } else if (!inQuotes) {
      inQuotes = true;
    } else {
      tokens.push_back(text.Mid(start, m.at + quotes.GetLength() - start));
      inQuotes = false;
      start = m.at + quotes.GetLength();
    }
  }
  // An unclosed quote leaves the rest of the text, blanks included, as one token.
  if (start < text.GetLength()) tokens.push_back(text.Mid(start));

  pairs_.clear();
  for (const CString& token : tokens) {
    // Two blanks in a row, or a blank right after a closing quote, produce an empty token that
    // must not become a pair.
    if (token.IsEmpty() || token == delimiter) continue;
    CString key, value;
    SplitToken(token, key, value);
    if (key.IsEmpty()) value.Trim(quotes_.GetString());
    pairs_.emplace_back(key, value);
  }
  changed_ = false;
  return static_cast<int>(pairs_.size());
}

void CommandLineArgs::SplitToken(const CString& token, CString& key, CString& value) const {
  key.Empty();
  value.Empty();
  const int n = token.GetLength();
  // A token quoted as a whole, such as a program path, may contain the separator and must not be
  // split at it; Tokenize trims the quotes afterwards.
  if (n > 0 && IsQuote(token[0]) && IsQuote(token[n - 1])) {
    value = token;
    return;
  }
  const int sep = separator_.IsEmpty() ? -1 : token.Find(separator_.GetString());
  if (sep < 0) {
    value = token;
    return;
  }
  key = token.Left(sep);
  // Keys are lowered but bare switches keep their case, and Find compares exactly, so it needs a
  // lower-case key.
  if (!caseSensitive_) key.MakeLower();
  const int valueAt = sep + separator_.GetLength();
  const CString rest = token.Mid(valueAt);
  if (rest.IsEmpty() || rest == delimiter_ || key.IsEmpty()) return;
  if (IsQuote(rest[0])) {
    const CString inner = rest.Mid(1);
    const int end = inner.FindOneOf(quotes_.GetString());
    value = end < 0 ? inner : inner.Left(end);
  } else {
    const int end = delimiter_.IsEmpty() ? -1 : rest.Find(delimiter_.GetString());
    value = end < 0 ? rest : rest.Left(end);
  }
}

int CommandLineArgs::Find(const CString& key, const CString& value) const {
  for (size_t i = 0; i < pairs_.size(); ++i)
    if (pairs_[i].second == value && pairs_[i].first == key) return static_cast<int>(i);
  return -1;
}

CString CommandLineArgs::Quoted(const CString& value) const {
  // The check for empty quotes_ also protects the access to its first character below.
  if (delimiter_.IsEmpty() || value.Find(delimiter_.GetString()) < 0 || quotes_.IsEmpty())
    return value;
  const CString q(quotes_[0]);
  return q + value + q;
}

CString CommandLineArgs::BuildText() const {
  CString out;
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (i > 0) out += delimiter_;
    const auto& p = pairs_[i];
    if (p.first.IsEmpty()) {
      out += Quoted(p.second);
    } else {
      out += p.first + separator_;
      if (!p.second.IsEmpty()) out += Quoted(p.second);
    }
  }
  return out;
}

CString CommandLineArgs::GetText() const { return changed_ ? BuildText() : text_; }
