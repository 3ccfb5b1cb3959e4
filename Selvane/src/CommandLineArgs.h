// The program's own command line: tokens split at blanks outside double
// quotes, each token a key and a value split at its first "=".
#pragma once

#include <utility>
#include <vector>

#include "win32/cstring.h"

class CommandLineArgs {
 public:
  // Keeps the text and, when it is not null, tokenizes it with the double
  // quote, "=" and one blank.
  explicit CommandLineArgs(const char16_t* commandLine);

  // Tokenize: splits text into the pairs (replacing them); the number of pairs.
  int Tokenize(const CString& text, const CString& quotes, const CString& separator,
               const CString& delimiter);
  // Find: the index of the first pair with exactly this value and key
  // (a bare switch has an empty key), or -1.
  int Find(const CString& key, const CString& value) const;
  // GetText: the command line as received, or the rebuilt one once changed.
  CString GetText() const;
  // BuildText: the pairs written back as a command line.
  CString BuildText() const;
  // Pairs: the (key, value) pairs in token order.
  const std::vector<std::pair<CString, CString>>& Pairs() const { return pairs_; }

 private:
  // SplitToken: the key and value of one token.
  void SplitToken(const CString& token, CString& key, CString& value) const;
  bool IsQuote(char16_t c) const;
  CString Quoted(const CString& value) const;

  CString text_;
  std::vector<std::pair<CString, CString>> pairs_;
  CString quotes_, separator_, delimiter_;
  bool caseSensitive_ = false;
  bool changed_ = false;
};
