// Request records: a JSON text naming a base64-encoded URL, the requesting
// process and a request block in that process's memory, and the reply the
// host writes back into that process.
#pragma once

#include <vector>

#include "win32.h"

class CWebNewWindowMarshalData {
 public:
  // How much of the request block the host reads, and where it writes.
  static constexpr DWORD kMaxBlockRead = 4728;
  static constexpr DWORD kEventOffset = 8;
  static constexpr DWORD kReplyAddressOffset = 544;
  static constexpr DWORD kReplyLengthOffset = 552;

  // Parse: fills the record from a JSON text; fields keep their defaults
  // where the text has no value of the required type.
  void Parse(const CString& text);
  // GetUrl: the decoded URL when the text is a record with a block address
  // and size, else the text unchanged.
  static CString GetUrl(const CString& text);
  // WriteReplyToRequester: writes the reply into the requesting process (only
  // the owner of the application window is accepted) and signals its event;
  // 0 on success, 1 on failure. A null reply or length 0 only signals.
  static int WriteReplyToRequester(HWND applicationWindow, DWORD processId, DWORD blockAddress,
                                   DWORD blockSize, const BYTE* reply, DWORD replyLength);

  DWORD m_data = 0;
  DWORD m_size = 0;
  int m_event = 0;
  DWORD m_processId = 0;
  CString m_url;
  CString m_eventName;
};

// Base64Decode: the standard-alphabet text's bytes followed by one NUL, or
// false for empty text, a length not a multiple of 4, or a character outside
// the alphabet (padding only at the end).
bool Base64Decode(const CStringA& text, std::vector<BYTE>& out);
