/*
 * Computes MD5 digests for memory, files and data that arrives in pieces. md5Transform() is a
 * self-contained step for a single block, while the other digests come from libavutil. An
 * Md5Context is used as start(), any number of add() calls, then finish(), which releases the
 * state so that the next add() begins a new message. md5FileHex() works through such a context,
 * and the text results are written by hexDigest().
 */
#include "utils/md5.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

namespace {

// `n` must be 1 to 31, because a shift by 32 is undefined; the table below uses 4 to 23.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Lowest byte first, whatever the byte order or alignment rules of the machine: 01 00 00 00 gives
// 1.
uint32_t load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Per-round shift amounts and the sine-derived constants of RFC 1321.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

std::string hexText(const unsigned char digest[16]) {
  char buffer[33];
  hexDigest(digest, buffer, sizeof(buffer));
  return std::string(buffer, 32);
}

}  // namespace

// Mixes one 64-byte block into `state`. The caller supplies the starting state and the padding of
// the last block.
void md5Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    // The message word for this step. Each group of 16 steps visits all 16 words in its own order:
    // steps 16 and 17 use words 1 and 6, step 32 uses word 5.
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Computed before the four values move along, since it needs the old `a` and `b`. The sums
    // wrap at 32 bits, which the algorithm relies on.
    const uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Added to the old state rather than replacing it, so each block's result depends on the blocks
  // before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Context::Wipe::operator()(AVMD5* md5) const {
  // Nothing of the message stays behind in memory.
  volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(md5);
  // Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
  // about to be freed.
  for (int i = 0; i < av_md5_size; ++i) p[i] = 0;
  av_free(md5);
}

Md5Context::Md5Context() = default;

Md5Context::~Md5Context() = default;

// Calling it again in mid-message reuses the allocation and discards what was added so far. If the
// allocation fails, md5_ stays null.
void Md5Context::start() {
  if (!md5_) md5_.reset(av_md5_alloc());
  if (md5_) av_md5_init(md5_.get());
}

void Md5Context::add(const void* bytes, size_t length) {
  if (!md5_) start();
  if (md5_ && length > 0) av_md5_update(md5_.get(), static_cast<const uint8_t*>(bytes), length);
}

void Md5Context::finish(unsigned char digest[16]) {
  // Without an earlier start() the result is the digest of an empty message; when no state can be
  // allocated it is 16 zero bytes.
  if (!md5_) start();
  if (!md5_) {
    std::memset(digest, 0, 16);
    return;
  }
  av_md5_final(md5_.get(), digest);
  md5_.reset();
}

void md5Digest(const void* bytes, size_t length, unsigned char digest[16]) {
  av_md5_sum(digest, static_cast<const uint8_t*>(bytes), length);
}

void hexDigest(const unsigned char digest[16], char* buffer, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  if (buffer == nullptr) return;
  // Only whole byte pairs are written, and a terminator only if room is left: 33 bytes hold the
  // full text, 17 hold 16 digits and the terminator, 32 hold all the digits without one.
  size_t n = size / 2;
  if (n > 16) n = 16;
  for (size_t i = 0; i < n; ++i) {
    buffer[2 * i] = kDigits[digest[i] >> 4];
    buffer[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  if (2 * n < size) buffer[2 * n] = '\0';
}

std::string md5Hex(const std::string& text) {
  // Empty text gives an empty string, not the digest of an empty message.
  if (text.empty()) return std::string();
  unsigned char digest[16];
  md5Digest(text.data(), text.size(), digest);
  return hexText(digest);
}

std::string md5FileHex(const std::string& path, const std::string& extra) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::string();
  // A folder opens on POSIX but is not a file that can be read.
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return std::string();
  }
  Md5Context ctx;
  ctx.start();
  unsigned char chunk[1024];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) ctx.add(chunk, n);
  // The result equals the digest of the file's bytes followed directly by `extra`. An empty file
  // without `extra` still gives 32 digits, unlike empty text in md5Hex().
  if (!extra.empty()) ctx.add(extra.data(), extra.size());
  std::fclose(file);
  unsigned char digest[16];
  ctx.finish(digest);
  return hexText(digest);
}
