// MD5 (RFC 1321): the running context, one-shot digests and hexadecimal text,
// over libavutil's MD5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AVMD5;

// The running MD5 state of one message; owns libavutil's context.
struct Md5Context {
  Md5Context();
  ~Md5Context();
  Md5Context(const Md5Context&) = delete;
  Md5Context& operator=(const Md5Context&) = delete;

  // Resets to the initial state; call before the first add.
  void start();
  // Feeds `length` bytes of the message (a context never started starts here).
  void add(const void* bytes, size_t length);
  // Pads, writes the 16-byte digest into `digest` and wipes the context.
  void finish(unsigned char digest[16]);

 private:
  struct Wipe {
    void operator()(AVMD5* md5) const;
  };
  std::unique_ptr<AVMD5, Wipe> md5_;
};

// One RFC 1321 compression step of a 64-byte block into `state`, for the
// contexts whose fields are fixed (the desktop helpers' MD5_CTX).
void md5Transform(uint32_t state[4], const unsigned char block[64]);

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
