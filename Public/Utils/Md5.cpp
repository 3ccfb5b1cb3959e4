/*
 * Computes MD5 over a message fed in pieces: Update counts the bits and gathers bytes in a 64-byte
 * buffer, each full block goes through Transform, and Final pads, appends the length and emits the
 * digest. The text functions run one context over a buffer or a file read whole into memory and
 * print the digest in hex.
 */
#include "Md5.h"

#include <cstring>

#include "FileBuffer.h"
#include "utils/md5.h"

namespace {

// MD5 stores words low byte first, so 0x67452301 becomes 01 23 45 67 on any machine.
void Encode(unsigned char* out, const uint32_t* in, size_t words) {
  for (size_t i = 0; i < words; ++i) {
    out[4 * i] = static_cast<unsigned char>(in[i]);
    out[4 * i + 1] = static_cast<unsigned char>(in[i] >> 8);
    out[4 * i + 2] = static_cast<unsigned char>(in[i] >> 16);
    out[4 * i + 3] = static_cast<unsigned char>(in[i] >> 24);
  }
}

CStringA HexOf(const unsigned char digest[16]) {
  char text[33];
  hexDigest(digest, text, sizeof(text));
  return CStringA(text);
}

}  // namespace

MD5_CTX::MD5_CTX() {
  std::memset(padding, 0, sizeof(padding));
  padding[0] = 0x80;
  Reset();
}

MD5_CTX::~MD5_CTX() = default;

void MD5_CTX::Reset() {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  count[0] = count[1] = 0;
  std::memset(buffer, 0, sizeof(buffer));
}

void MD5_CTX::Update(const unsigned char* input, uint32_t length) {
  uint32_t index = (count[0] >> 3) & 0x3F;
  const uint32_t bits = length << 3;
  // A sum smaller than what was added means the low word wrapped, so carry one; the next line adds
  // the bits that the shift by 3 pushed out.
  if ((count[0] += bits) < bits) ++count[1];
  count[1] += length >> 29;
  const uint32_t partLength = 64 - index;
  uint32_t i = 0;
  if (length >= partLength) {
    std::memcpy(&buffer[index], input, partLength);
    Transform(state, buffer);
    for (i = partLength; i + 63 < length; i += 64) Transform(state, &input[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&buffer[index], &input[i], length - i);
}

void MD5_CTX::Final(unsigned char digest[16]) {
  unsigned char bits[8];
  // Saved before padding, because Update also counts the padding bytes.
  Encode(bits, count, 2);
  const uint32_t index = (count[0] >> 3) & 0x3F;
  // Pads to 56 modulo 64, leaving 8 bytes for the length: index 3 takes 53 bytes, index 60 takes
  // 60.
  Update(padding, index < 56 ? 56 - index : 120 - index);
  Update(bits, 8);
  Encode(digest, state, 4);
  Reset();
}

void MD5_CTX::Transform(uint32_t words[4], const unsigned char block[64]) {
  md5Transform(words, block);
}

CStringA GetMD5String(const unsigned char* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return CStringA();
  MD5_CTX context;
  unsigned char digest[16];
  context.Update(bytes, count);
  context.Final(digest);
  return HexOf(digest);
}

bool GetFileMD5(const CString& path, unsigned char digest[16]) {
  CxAutoArray<BYTE> content;
  if (!ReadFileToBuffer(path, content.data, content.length) || content.length == 0) return false;
  MD5_CTX context;
  context.Update(content.data, content.length);
  context.Final(digest);
  return true;
}

CStringA GetFileMD5String(const CString& path) {
  unsigned char digest[16];
  if (!GetFileMD5(path, digest)) return CStringA();
  return HexOf(digest);
}
