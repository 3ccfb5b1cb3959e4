/*
 * Finds the version block in an ELF or PE file by mapping the file and walking its headers, then
 * copies the block out and looks up values in it. Callers ask for the size, pass a buffer of that
 * size to the copying call, and query the copy; GetFileFixedVersion runs all three steps. The size
 * and copy calls each map the file anew and share FindVersionBlock, which picks the format from
 * the first bytes. Offsets read from the file are checked against the mapped size before they are
 * followed.
 */
#include "VersionResource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32/files.h"
#include "win32/module.h"

namespace {

const uint32_t kFixedSignature = 0xFEEF04BD;
const uint32_t kRtVersion = 16;

// The readers build little-endian values byte by byte, so p needs no alignment and the host's byte
// order does not matter. They check no bounds; the caller must have done so.
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Read64(const unsigned char* p) {
  return static_cast<uint64_t>(Read32(p)) | (static_cast<uint64_t>(Read32(p + 4)) << 32);
}

// A read-only view of a whole file; empty when it cannot be mapped.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    // An empty file cannot be mapped, so it ends up like an unreadable one: data_ stays null and
    // size_ 0, and In refuses every non-empty range.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const unsigned char*>(p);
        size_ = static_cast<size_t>(st.st_size);
      }
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
  }
  ~MappedFile() {
    if (data_) munmap(const_cast<unsigned char*>(data_), size_);
  }
  // A copy would make two destructors unmap the same range.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  // In: true when [offset, offset + length) lies inside the file.
  bool In(uint64_t offset, uint64_t length) const {
    // Comparing with size_ - offset instead of adding offset and length keeps huge values from
    // wrapping round; the first test keeps the subtraction from going below zero.
    return offset <= size_ && length <= size_ - offset;
  }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

// The file behind a path: the path itself, else, for a Windows program or
// library name, the file the name rule maps it to.
std::string ImagePath(const CString& path) {
  const std::string direct = win32::PosixPath(path.Str());
  if (access(direct.c_str(), F_OK) == 0) return direct;
  const CString ext = path.Right(4);
  if (ext.CompareNoCase(u".dll") == 0) return win32::PosixPath(win32::MapLibraryName(path.Str()));
  if (ext.CompareNoCase(u".exe") == 0) return win32::PosixPath(win32::MapProgramName(path.Str()));
  // A missing file's path still comes back; MappedFile then stays empty, which FindVersionBlock
  // turns into kInvalid.
  return direct;
}

struct Resource {
  const unsigned char* data = nullptr;
  uint32_t size = 0;
};

// The version note of an ELF file (our own targets).
bool FindElfVersion(const MappedFile& f, Resource& out) {
  const unsigned char* d = f.data();
  if (!f.In(0, 64) || d[5] != 1) return false;  // little-endian only
  // Byte 4 is the ELF class. It decides the header offsets below and the section field widths in
  // the loop.
  const bool is64 = d[4] == 2;
  uint64_t shoff, shentsize, shnum;
  if (is64) {
    shoff = Read64(d + 0x28);
    shentsize = Read16(d + 0x3A);
    shnum = Read16(d + 0x3C);
  } else {
    shoff = Read32(d + 0x20);
    shentsize = Read16(d + 0x2E);
    shnum = Read16(d + 0x30);
  }
  // The entry size must cover a whole section header (64 or 40 bytes), so that the fields read in
  // the loop lie inside the table checked here. Both factors are 16-bit values, so the product
  // cannot overflow.
  if (shentsize < (is64 ? 64u : 40u) || !f.In(shoff, shnum * shentsize)) return false;
  for (uint64_t i = 0; i < shnum; ++i) {
    const unsigned char* sh = d + shoff + i * shentsize;
    if (Read32(sh + 4) != 7) continue;  // SHT_NOTE
    const uint64_t offset = is64 ? Read64(sh + 0x18) : Read32(sh + 0x10);
    const uint64_t size = is64 ? Read64(sh + 0x20) : Read32(sh + 0x14);
    if (!f.In(offset, size)) continue;
    uint64_t at = 0;
    while (at + 12 <= size) {
      const unsigned char* n = d + offset + at;
      const uint64_t namesz = Read32(n), descsz = Read32(n + 4), type = Read32(n + 8);
      // Name and descriptor are each padded to 4 bytes: a 5-byte name takes 8, so its descriptor
      // starts 12 + 8 = 20 bytes after the note. The lengths are 32-bit values added in 64 bits,
      // so next cannot wrap, and it is checked before the name is read.
      const uint64_t nameAt = at + 12, descAt = nameAt + ((namesz + 3) & ~3ull);
      const uint64_t next = descAt + ((descsz + 3) & ~3ull);
      if (next > size) break;
      // The 8 bytes are the seven letters and their terminating zero.
      if (type == kRtVersion && namesz == 8 &&
          std::memcmp(d + offset + nameAt, "VERSION", 8) == 0) {
        out.data = d + offset + descAt;
        out.size = static_cast<uint32_t>(descsz);
        return true;
      }
      at = next;
    }
  }
  return false;
}

// One entry of a resource directory with the given numeric id (or the first
// entry when id is 0); the entry's offset word, or 0 when absent.
uint32_t ResourceEntry(const MappedFile& f, uint64_t base, uint64_t dir, uint32_t id) {
  if (!f.In(base + dir, 16)) return 0;
  const unsigned char* p = f.data() + base + dir;
  // The 16-byte directory header ends with two counts, named entries and then numeric ones; the
  // entries follow in that order, 8 bytes each.
  const uint32_t count = static_cast<uint32_t>(Read16(p + 12)) + Read16(p + 14);
  if (!f.In(base + dir + 16, static_cast<uint64_t>(count) * 8)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* e = p + 16 + i * 8;
    const uint32_t name = Read32(e);
    // The high bit of the first word marks an entry named by text, which must not match a numeric
    // id. In the returned word the same bit means that the offset leads to another directory.
    if (id == 0 || (!(name & 0x80000000u) && name == id)) return Read32(e + 4);
  }
  return 0;
}

// The version resource (RT_VERSION, id 1) of a PE file.
bool FindPeVersion(const MappedFile& f, Resource& out) {
  const unsigned char* d = f.data();
  if (!f.In(0, 0x40)) return false;
  const uint64_t pe = Read32(d + 0x3C);
  if (!f.In(pe, 24) || std::memcmp(d + pe, "PE\0\0", 4) != 0) return false;
  const uint64_t sections = Read16(d + pe + 6), optionalSize = Read16(d + pe + 20);
  const uint64_t opt = pe + 24;
  if (!f.In(opt, optionalSize) || optionalSize < 2) return false;
  const uint16_t magic = Read16(d + opt);
  // The data directories start at a different place in 64-bit (0x20B) and 32-bit (0x10B) optional
  // headers. The resource directory is the third 8-byte pair, hence the room for three and the
  // reads at +16 and +20.
  const uint64_t dirs = magic == 0x20B ? opt + 112 : magic == 0x10B ? opt + 96 : 0;
  if (dirs == 0 || dirs + 3 * 8 > opt + optionalSize) return false;
  // The directory count stands just before the directories.
  if (Read32(d + dirs - 4) < 3) return false;
  const uint32_t rsrcRva = Read32(d + dirs + 16), rsrcSize = Read32(d + dirs + 20);
  if (rsrcRva == 0 || rsrcSize == 0) return false;
  const uint64_t table = opt + optionalSize;
  if (!f.In(table, sections * 40)) return false;
  // File offset of an address inside a section.
  auto offsetOf = [&](uint64_t rva, uint64_t length, uint64_t& offset) {
    for (uint64_t i = 0; i < sections; ++i) {
      const unsigned char* s = d + table + i * 40;
      const uint64_t va = Read32(s + 12), raw = Read32(s + 16), rawAt = Read32(s + 20);
      // Only bytes stored in the file count, so the range must fit the section's raw size. With a
      // section at 0x3000 stored at 0x1400, address 0x3010 gives file offset 0x1410.
      if (rva >= va && rva - va + length <= raw) {
        offset = rawAt + (rva - va);
        return f.In(offset, length);
      }
    }
    return false;
  };
  uint64_t base = 0;
  if (!offsetOf(rsrcRva, 16, base)) return false;
  // The tree has three levels: type, name, language. The first two must lead to a directory (high
  // bit set) and the last to a data entry (high bit clear). An absent entry comes back as 0 and so
  // fails each of these tests. Offsets inside the tree count from base.
  const uint32_t type = ResourceEntry(f, base, 0, kRtVersion);
  if (!(type & 0x80000000u)) return false;
  const uint32_t name = ResourceEntry(f, base, type & 0x7FFFFFFFu, 1);
  if (!(name & 0x80000000u)) return false;
  const uint32_t language = ResourceEntry(f, base, name & 0x7FFFFFFFu, 0);
  if (language == 0 || (language & 0x80000000u) || !f.In(base + language, 16)) return false;
  const unsigned char* entry = d + base + language;
  // Unlike the tree's offsets, the data address is relative to the image and has to go through the
  // section table again.
  const uint32_t dataRva = Read32(entry), dataSize = Read32(entry + 4);
  uint64_t at = 0;
  if (!offsetOf(dataRva, dataSize, at)) return false;
  out.data = d + at;
  out.size = dataSize;
  return true;
}

// kNone and kInvalid both make the size call return 0, but only kInvalid sets ERROR_INVALID_DATA;
// a readable file without a version is no error there.
enum class Found { kNone, kBlock, kInvalid };

// The version block of the mapped file and its length.
Found FindVersionBlock(const MappedFile& f, const unsigned char*& block, uint16_t& length) {
  if (f.data() == nullptr) return Found::kInvalid;
  Resource r;
  // The ELF literal is split because E is a hex digit and would otherwise become part of the \x7f
  // escape.
  const bool found =
      (f.In(0, 4) && std::memcmp(f.data(),
                                 "\x7f"
                                 "ELF",
                                 4) == 0)
          ? FindElfVersion(f, r)
          : (f.In(0, 2) && std::memcmp(f.data(), "MZ", 2) == 0 && FindPeVersion(f, r));
  if (!found) return Found::kNone;
  // The root block has a 6-byte header and the key VS_VERSION_INFO with its zero (32 bytes), 38 in
  // all, padded to 40. The signature follows at 40, so 44 bytes are the least that can be checked.
  if (r.size < 44) return Found::kInvalid;
  length = Read16(r.data);
  if (length > r.size || length < 44 || Read32(r.data + 40) != kFixedSignature)
    return Found::kInvalid;
  // This points into the mapping, so it is valid only while the caller's MappedFile lives.
  block = r.data;
  return Found::kBlock;
}

size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// One block of a version block: key, value and children, bounded by `end`.
struct Node {
  // Positions count from the start of the whole version block, which is also what the 4-byte
  // alignment refers to.
  size_t at, end, valueAt, valueBytes, childrenAt;
  uint16_t valueLength, type;
  std::u16string key;
};

bool ReadNode(const unsigned char* b, size_t at, size_t limit, Node& n) {
  if (at + 6 > limit) return false;
  const size_t length = Read16(b + at);
  // A length of at least 6 guarantees that a walk over siblings moves forward, and the limit keeps
  // a child inside its parent.
  if (length < 6 || at + length > limit) return false;
  n.at = at;
  n.end = at + length;
  n.valueLength = Read16(b + at + 2);
  n.type = Read16(b + at + 4);
  n.key.clear();
  size_t p = at + 6;
  for (; p + 2 <= n.end; p += 2) {
    const char16_t c = Read16(b + p);
    if (c == 0) break;
    n.key.push_back(c);
  }
  if (p + 2 > n.end) return false;
  // p stands on the key's zero. For FileVersion in a block at 0 that is 6 + 22 = 28, so the value
  // starts at 30 rounded up to 32.
  n.valueAt = Align4(p + 2);
  // Text values (type 1) give their length in characters, others in bytes. A length running past
  // the block is cut to what is left.
  n.valueBytes = n.type == 1 ? static_cast<size_t>(n.valueLength) * 2 : n.valueLength;
  if (n.valueAt + n.valueBytes > n.end) n.valueBytes = n.valueAt > n.end ? 0 : n.end - n.valueAt;
  n.childrenAt = Align4(n.valueAt + n.valueBytes);
  return true;
}

bool SameKey(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeFromImage(const CString& path, DWORD* handle) {
  if (handle) *handle = 0;
  MappedFile f(ImagePath(path));
  const unsigned char* block = nullptr;
  uint16_t length = 0;
  const Found found = FindVersionBlock(f, block, length);
  SetLastError(found == Found::kInvalid ? ERROR_INVALID_DATA : 0);
  if (found != Found::kBlock) return 0;
  return static_cast<DWORD>(Align4(length) * 2 + 4);
}

BOOL GetFileVersionInfoFromImage(const CString& path, DWORD handle, DWORD size, void* buffer) {
  // Below 8 bytes not even a shortened block with its marker would fit.
  if (size < 8 || buffer == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  MappedFile f(ImagePath(path));
  const unsigned char* block = nullptr;
  uint16_t length = 0;
  if (FindVersionBlock(f, block, length) != Found::kBlock) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  size_t copied = length;
  // The size call rounds length up before doubling, so a buffer of that size always takes this
  // branch: length 845 gives 848 * 2 + 4 = 1700, and 1694 is enough.
  if (static_cast<size_t>(length) * 2 + 4 <= size) {
    std::memcpy(out, block, length);
  } else {
    // Here size / 2 is below length + 2, so copied is below length and the read stays inside the
    // block. A size of 200 gives 96 bytes, the new length 96 in the first word, and the marker at
    // 96 to 99.
    copied = size / 2 - 4;
    std::memcpy(out, block, copied);
    out[0] = static_cast<unsigned char>(copied);
    out[1] = static_cast<unsigned char>(copied >> 8);
  }
  std::memcpy(out + copied, "FE2X", 4);
  return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** value, UINT* length) {
  if (block == nullptr || subBlock == nullptr || value == nullptr || length == nullptr)
    return FALSE;
  const auto* b = static_cast<const unsigned char*>(block);
  Node node;
  // The block's own first word is the limit, so a shortened copy is searched only up to its
  // shortened length.
  if (!ReadNode(b, 0, Read16(b), node)) return FALSE;
  // Walk the path one component at a time through the children.
  std::u16string path(subBlock);
  size_t pos = 0;
  for (;;) {
    while (pos < path.size() && path[pos] == u'\\') ++pos;
    // A path of backslashes alone has no component and leaves node at the root, whose value is the
    // fixed record.
    if (pos >= path.size()) break;
    size_t stop = path.find(u'\\', pos);
    if (stop == std::u16string::npos) stop = path.size();
    const std::u16string want = path.substr(pos, stop - pos);
    pos = stop;
    bool found = false;
    for (size_t at = node.childrenAt; at < node.end;) {
      Node child;
      if (!ReadNode(b, at, node.end, child)) break;
      if (SameKey(child.key, want)) {
        node = child;
        found = true;
        break;
      }
      // Siblings start on 4-byte boundaries, but a block's length does not include the padding
      // after it.
      at = Align4(child.end);
    }
    if (!found) return FALSE;
  }
  *value = const_cast<unsigned char*>(b + node.valueAt);
  *length =
      node.type == 1 ? static_cast<UINT>(node.valueBytes / 2) : static_cast<UINT>(node.valueBytes);
  return TRUE;
}

BOOL GetFileFixedVersion(const CString& path, VS_FIXEDFILEINFO* out) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeFromImage(path, &handle);
  if (size == 0) return 0;
  std::vector<unsigned char> block(size, 0);
  if (!GetFileVersionInfoFromImage(path, handle, size, block.data())) return 0;
  void* fixed = nullptr;
  UINT length = 0;
  const BOOL found = VerQueryValueW(block.data(), u"\\", &fixed, &length);
  // fixed points into the local vector, so the record has to be copied out before returning.
  if (found && length != 0 && fixed != nullptr && out != nullptr)
    std::memcpy(out, fixed, sizeof(VS_FIXEDFILEINFO));
  return found;
}
