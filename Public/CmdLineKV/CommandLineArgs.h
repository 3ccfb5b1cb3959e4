// A command-line text as an ordered list of key/value pairs and back: tokens
// split at the separator outside quotes, a token split at its first equals
// sign into a lower-cased key and a value; other tokens are key-less values.
#pragma once

#include <cstdarg>
#include <vector>

#include "win32.h"

class CommandLineArgs {
 public:
  // The constructor's defaults.
  static constexpr const WCHAR* kSeparator = u" ";
  static constexpr const WCHAR* kQuote = u"\"";
  static constexpr const WCHAR* kEquals = u"=";

  // Parses the text with the defaults; a null text leaves the object empty.
  explicit CommandLineArgs(LPCWSTR text = nullptr);

  // Tokenize: stores the text and replaces all pairs by the parsed ones;
  // returns the number of pairs. Clears the out-of-date mark.
  int Tokenize(LPCWSTR text, LPCWSTR quote, LPCWSTR equals, LPCWSTR separator);
  // SplitToken: the key (lower-cased, may be empty) and value of one token.
  static void SplitToken(const CString& token, LPCWSTR quote, LPCWSTR equals, LPCWSTR separator,
                         CString& key, CString& value);
  // JoinPair: the token text of one pair; a value holding the separator is quoted.
  static CString JoinPair(const CString& key, const CString& value, LPCWSTR quote, LPCWSTR equals,
                          LPCWSTR separator);
  // BuildText: when forced or out of date, the text becomes the joined pairs
  // separated by the separator; returns the text. Clears the mark.
  const CString& BuildText(bool force = false, LPCWSTR quote = kQuote, LPCWSTR equals = kEquals,
                           LPCWSTR separator = kSeparator);
  // GetText: the stored text.
  const CString& GetText() const { return m_text; }
  // IsOutOfDate: whether the pairs changed since the text was last made.
  bool IsOutOfDate() const { return m_outOfDate; }

  // Find: the index of the first pair with the lower-cased key, or -1.
  int Find(LPCWSTR key) const;
  bool HasKey(LPCWSTR key) const { return Find(key) != -1; }
  // ContainsKey: as HasKey, but marks the text out of date when found.
  bool ContainsKey(LPCWSTR key);
  // GetValue: the value of the first pair with the key; empty for an empty or missing key.
  CString GetValue(LPCWSTR key) const;
  // GetValue: empties value; true with the value when the key is non-empty and found.
  bool GetValue(LPCWSTR key, CString& value) const;
  // SetValue: replaces the first pair's value, or appends {lower-cased key,
  // value}; returns the pair's index.
  int SetValue(LPCWSTR key, LPCWSTR value);
  // SetValueFormat: SetValue with a value formatted by the wide printf rules.
  int SetValueFormat(LPCWSTR key, LPCWSTR format, ...);

  int GetCount() const { return static_cast<int>(m_pairs.size()); }
  // GetAt: false past the end; else copies the pair.
  bool GetAt(int index, CString& key, CString& value) const;
  // SetAt: replaces the pair (key lower-cased), or appends past the end; returns the index.
  int SetAt(int index, LPCWSTR key, LPCWSTR value);
  // GetKeyAt / GetValueAt: empty past the end.
  CString GetKeyAt(int index) const;
  CString GetValueAt(int index) const;
  // SetKeyAt (key kept as given) / SetValueAt: false past the end.
  bool SetKeyAt(int index, LPCWSTR key);
  bool SetValueAt(int index, LPCWSTR value);

  // AddValue: the index of the key-less pair with this value, appended when missing.
  int AddValue(LPCWSTR value);
  // HasValue: a key-less pair has exactly this value.
  bool HasValue(LPCWSTR value) const;
  // RemoveValue: removes that key-less pair; true when one was removed.
  bool RemoveValue(LPCWSTR value);
  // ContainsValue: any pair has exactly this value.
  bool ContainsValue(LPCWSTR value) const;
  // InsertValueAt: a key-less pair at the index (at the end when past it).
  void InsertValueAt(int index, LPCWSTR value);
  // PrependValue: the text without one enclosing quote on each side, as a
  // key-less pair at index 0; false when nothing is left to insert.
  bool PrependValue(LPCWSTR text, LPCWSTR quote = kQuote);
  // GetProgramPath: without join the first pair's value when it has no key;
  // with join the first run of leading key-less values, joined by the
  // separator, that names an existing file (not a folder); else empty.
  CString GetProgramPath(bool join = false, LPCWSTR separator = kSeparator) const;

  // RemoveAt: false past the end.
  bool RemoveAt(int index);
  void RemoveAll();
  // RemoveDuplicates: keeps the first pair of the key (every key when empty)
  // and removes the later ones; key-less pairs stay. Returns how many went.
  int RemoveDuplicates(LPCWSTR key = nullptr);

 private:
  struct Pair {
    CString key;
    CString value;
  };
  static CString LowerKey(LPCWSTR key);

  CString m_text;
  std::vector<Pair> m_pairs;
  bool m_outOfDate = false;
};
