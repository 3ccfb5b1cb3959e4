// The user file: a JSON text enciphered with RC4 under the configured key,
// replaced whole through "<path>.write_cache" so that a failed or interrupted
// write leaves the previous file in place. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win32.h"

// The RC4 state for one pass over one buffer, keyed at construction.
class Rc4Cipher {
 public:
  // Runs the key schedule over the configured key (UserFileKey).
  Rc4Cipher();
  // Runs the key schedule over the key's bytes (1 to 256 of them; an empty
  // key is taken as one zero byte).
  explicit Rc4Cipher(const std::string& key);
  // Apply: XORs the key stream into the buffer in place, continuing the
  // stream where the previous call stopped.
  void Apply(uint8_t* data, size_t length);

 private:
  uint8_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

// UserFileKey: the value "UserFileKey" of the current user's
// "Software\Lumetra\Settings" when it is 32 ASCII letters and digits, else
// the built-in default. Never logged.
std::string UserFileKey();
// WriteUserFile: enciphers a copy of content and writes it to path safely
// (whole to "<path>.write_cache", flushed, then moved over path). Non-zero
// on success; 0 for an empty path or content or any failed step, after
// which the file at path is the one that was there before.
BOOL WriteUserFile(const CString& path, const std::string& content);
// ReadUserFile: the deciphered bytes of the file at path; false when it is
// missing, empty or unreadable.
bool ReadUserFile(const CString& path, std::string& plain);
// IsUserRecordText: true when the text is exactly one JSON object (nothing
// but blanks and comments after it) whose "username" and "m2" both read as
// text (a number does, null does not).
bool IsUserRecordText(const std::string& text);
