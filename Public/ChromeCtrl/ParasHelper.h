// One IPC message: a name, an optional id and parameter texts, and the
// length-prefixed text form in which it travels.
#pragma once

#include <vector>

#include "win32.h"

class CParasHelper {
 public:
  // An empty message: no name, id 0, no parameters.
  CParasHelper();
  // Copies the name, stores the id and appends each parameter text that
  // follows, up to a null pointer (which ends the list).
  CParasHelper(LPCTSTR name, LONGLONG id, ...);
  // Builds the message from a received text form (see Parse).
  explicit CParasHelper(const CString& text);
  virtual ~CParasHelper() = default;

  // AddParam: appends a copy of the text.
  void AddParam(const CString& text);
  // GetParam: the parameter at the index, or the empty text when out of range.
  CString GetParam(int index) const;
  // GetParamCount: the number of parameters.
  int GetParamCount() const { return static_cast<int>(m_params.size()); }

  // ToString: the text form; empty when the message cannot be represented
  // (a name over 255 units, a parameter or the whole rest over 0xFFFFFF).
  CString ToString() const;
  // Parse: replaces the contents with what a text form holds; never fails,
  // an inconsistent field ends the parsing and keeps what was read before it.
  void Parse(const CString& text);

  CString m_name;
  LONGLONG m_id = 0;

 private:
  std::vector<CString> m_params;
};
