/*
 * Builds a small PNG in memory and keeps it in a cache folder for later calls.
 * ensureBlackPicture() returns a non-empty file that is already there without looking into it;
 * otherwise blackPng() assembles the chunks and the result is stored. A failure at any step gives
 * an empty path.
 */
#include "utils/black_picture.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "utils/file_utils.h"

namespace {

constexpr uint32_t kSide = 16;

// Highest byte first, as PNG requires: 16 is written as 00 00 00 10.
void putBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// The length counts `data` alone, while the checksum covers the four type letters as well.
void putChunk(std::string& out, const char* type, const std::string& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  putBigEndian(out, static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A kSide x kSide opaque black RGB picture in the PNG format.
std::string blackPng() {
  std::string header;
  putBigEndian(header, kSide);
  putBigEndian(header, kSide);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  // Each row: filter byte 0, then black pixels.
  const std::vector<Bytef> raw(kSide * (1 + 3 * kSide), 0);
  // `size` goes in as the room available and comes back as the bytes used, so the chunk below
  // takes `size` and not packed.size().
  uLongf size = compressBound(raw.size());
  std::vector<Bytef> packed(size);
  if (compress2(packed.data(), &size, raw.data(), raw.size(), 9) != Z_OK) return std::string();
  std::string png("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), size));
  putChunk(png, "IEND", std::string());
  return png;
}

}  // namespace

std::string ensureBlackPicture(const std::string& cacheDir) {
  const std::string folder = toPosixSeparators(cacheDir.empty() ? std::string(".") : cacheDir);
  const std::string path = folder + "/black_filler.png";
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) return path;
  // The slash at the end matters: createDirectories() makes folders only up to the last separator.
  if (createDirectories((folder + "/").c_str()) != 0) return std::string();
  const std::string png = blackPng();
  if (png.empty()) return std::string();
  // Written beside and renamed, so that a reader never sees half a picture.
  const std::string part = path + ".part";
  FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return std::string();
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return std::string();
  }
  return path;
}
