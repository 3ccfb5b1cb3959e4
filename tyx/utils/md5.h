// MD5 (RFC 1321): the running context, one-shot digests and hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The running MD5 state of one message.
struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // bytes processed so far: low word, high word
  unsigned char buffer[64];

  // Resets to the initial state; call before the first add.
  void start();
  // Feeds `length` bytes of the message.
  void add(const void* bytes, size_t length);
  // Pads, writes the 16-byte digest into `digest` and wipes the context.
  void finish(unsigned char digest[16]);
};

// The 16-byte digest of `length` bytes.
void md5Digest(const void* bytes, size_t length, unsigned char digest[16]);

// Writes two lowercase hex digits per digest byte for as many bytes as fit
// whole into `size` (at most 16), then a terminator when room is left.
void hexDigest(const unsigned char digest[16], char* buffer, size_t size);

// 32 lowercase hex digits of the text's digest; the empty text for an empty text.
std::string md5Hex(const std::string& text);

// 32 lowercase hex digits of the file's bytes followed by `extra`; the empty
// text when the file cannot be opened.
std::string md5FileHex(const std::string& path, const std::string& extra);
