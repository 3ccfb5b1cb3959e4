// MD5 digests (RFC 1321) of bytes and of whole files, as the desktop
// application keys and checks its downloads, statistics and cache entries.
#pragma once

#include <cstdint>

#include "win32/cstring.h"

// The running MD5 context of one message; reusable after Final.
class MD5_CTX {
 public:
  MD5_CTX();
  virtual ~MD5_CTX();

  // Update: hashes count more bytes of the message.
  void Update(const unsigned char* input, uint32_t count);
  // Final: writes the 16-byte digest and resets the context for a new message.
  void Final(unsigned char digest[16]);
  // Transform: the compression of one 64-byte block into state.
  void Transform(uint32_t state[4], const unsigned char block[64]);

  uint32_t state[4];
  uint32_t count[2];  // bits hashed so far: low word, high word
  unsigned char buffer[64];
  unsigned char padding[64];

 private:
  void Reset();
};

// GetMD5String: 32 lowercase hex digits of the bytes' digest; empty for no bytes.
CStringA GetMD5String(const unsigned char* bytes, uint32_t count);
// GetFileMD5: true, and the digest in digest, when the whole file was read
// and is not empty; digest is untouched otherwise.
bool GetFileMD5(const CString& path, unsigned char digest[16]);
// GetFileMD5String: the file's digest as hex text; empty when GetFileMD5 fails.
CStringA GetFileMD5String(const CString& path);
