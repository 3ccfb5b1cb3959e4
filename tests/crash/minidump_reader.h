// A small reader of minidump files for the tests: header, stream directory,
// exception, thread list, module names and raw streams.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Loads the whole file and parses the directory once; the accessors then read from the bytes on
// demand. Check valid first. Number reads beyond the end give 0, but accessors that use at() throw
// when their stream is absent.
class MinidumpReader {
 public:
  // The members follow the file's own order, size before rva, and rva counts from the start of the
  // file.
  struct Stream {
    uint32_t size = 0;
    uint32_t rva = 0;
  };
  struct Module {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name;
    std::vector<uint8_t> cv;
  };

  explicit MinidumpReader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // 32 bytes is the header's size, and the constant is "MDMP" read as a little-endian number.
    // Leaving early keeps valid false.
    if (bytes_.size() < 32 || u32(0) != 0x504d444d) return;
    version = u32(4);
    flags = u64(24);
    uint32_t count = u32(8), dir = u32(12);
    for (uint32_t i = 0; i < count; ++i) {
      // Directory entries are 12 bytes long: type, size, rva. An entry beyond the end leaves valid
      // false even though earlier streams were stored.
      uint32_t at = dir + i * 12;
      if (!fits(at, 12)) return;
      streams[u32(at)] = Stream{u32(at + 4), u32(at + 8)};
      streamOrder.push_back(u32(at));
    }
    valid = true;
  }

  bool has(uint32_t type) const { return streams.count(type) != 0; }
  // The parameters are 64 bits wide, so a 32-bit rva plus a 32-bit size can't wrap here.
  bool fits(uint64_t at, uint64_t n) const { return at + n <= bytes_.size(); }
  uint16_t u16(uint64_t at) const {
    return fits(at, 2) ? uint16_t(bytes_[at] | bytes_[at + 1] << 8) : 0;
  }
  uint32_t u32(uint64_t at) const {
    uint32_t v = 0;
    // Copied with memcpy because file offsets need not be aligned. The bytes are taken in the
    // host's order, so the host must be little-endian.
    if (fits(at, 4)) std::memcpy(&v, &bytes_[at], 4);
    return v;
  }
  uint64_t u64(uint64_t at) const {
    uint64_t v = 0;
    if (fits(at, 8)) std::memcpy(&v, &bytes_[at], 8);
    return v;
  }
  std::string bytesAt(uint64_t at, uint64_t n) const {
    return fits(at, n) ? std::string(bytes_.begin() + at, bytes_.begin() + at + n) : std::string();
  }
  // A length-prefixed UTF-16 text, ASCII characters only.
  std::string text(uint32_t rva) const {
    std::string s;
    uint32_t n = u32(rva);
    // The prefix counts bytes, not characters: 22 stands for the 11 characters of "crash_child".
    for (uint32_t i = 0; i + 1 < n + 1 && fits(rva + 4 + i, 2); i += 2) {
      uint16_t c = u16(rva + 4 + i);
      s += c < 128 ? char(c) : '?';
    }
    return s;
  }

  uint32_t exceptionThread() const { return u32(streams.at(6).rva); }
  // The exception record starts 8 bytes into the stream, after the thread id and its padding.
  uint32_t exceptionCode() const { return u32(streams.at(6).rva + 8); }
  uint64_t exceptionAddress() const { return u64(streams.at(6).rva + 8 + 16); }
  Stream exceptionContext() const {
    // The record is 152 bytes long, and the location of the context follows it.
    uint32_t at = streams.at(6).rva + 8 + 152;
    return Stream{u32(at), u32(at + 4)};
  }
  uint32_t threadCount() const { return u32(streams.at(3).rva); }
  uint32_t threadId(uint32_t i) const { return u32(streams.at(3).rva + 4 + i * 48); }
  Stream threadContext(uint32_t i) const {
    // A four-byte count comes before entries of 48 bytes, in which the context's location is at
    // 40.
    uint32_t at = streams.at(3).rva + 4 + i * 48 + 40;
    return Stream{u32(at), u32(at + 4)};
  }
  Stream threadStack(uint32_t i) const {
    // The stack descriptor is at 24 in the entry; its first 8 bytes are the start address,
    // followed by size and rva.
    uint32_t at = streams.at(3).rva + 4 + i * 48 + 24 + 8;
    return Stream{u32(at), u32(at + 4)};
  }
  // Rip lies at 248 and Rsp at 152 in the AMD64 CONTEXT, so these two fit only dumps of that
  // processor.
  uint64_t contextRip(const Stream& ctx) const { return u64(ctx.rva + 248); }
  uint64_t contextRsp(const Stream& ctx) const { return u64(ctx.rva + 152); }
  std::vector<Module> modules() const {
    std::vector<Module> out;
    uint32_t at = streams.at(4).rva, n = u32(at);
    for (uint32_t i = 0; i < n; ++i) {
      // Module entries are 108 bytes each, with the name's rva at 20 and the location of the
      // CodeView record at 76.
      uint32_t m = at + 4 + i * 108;
      Module mod{u64(m), u32(m + 8), text(u32(m + 20)), {}};
      uint32_t cvSize = u32(m + 76), cvRva = u32(m + 80);
      std::string cv = bytesAt(cvRva, cvSize);
      mod.cv.assign(cv.begin(), cv.end());
      out.push_back(mod);
    }
    return out;
  }
  // An absent stream gives an empty text here instead of an exception, and so does one that runs
  // past the end.
  std::string streamBytes(uint32_t type) const {
    auto it = streams.find(type);
    return it == streams.end() ? std::string() : bytesAt(it->second.rva, it->second.size);
  }

  bool valid = false;
  uint32_t version = 0;
  uint64_t flags = 0;
  std::map<uint32_t, Stream> streams;
  std::vector<uint32_t> streamOrder;

 private:
  std::vector<uint8_t> bytes_;
};
