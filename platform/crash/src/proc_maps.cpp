/*
 * Walks the memory map of the running process and groups its lines into modules. Text from
 * /proc/self/maps passes through a line reader and a parser into one entry at a time, which goes
 * to a visitor. The module walk is itself such a visitor: it merges successive entries of one
 * file, then calls its own visitor. The two lookups are visitors as well and end the walk by
 * returning false.
 */
#include "crash/proc_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tyxcrash {
namespace {

// Reads a file line by line through a fixed buffer; overlong lines are cut.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // Returns the next line without its newline, or null at the end.
  const char* next() {
    for (;;) {
      for (size_t i = pos_; i < len_; ++i) {
        if (buf_[i] == '\n') {
          buf_[i] = 0;
          // The line is handed out inside buf_, so it stays valid only until the next call.
          const char* line = buf_ + pos_;
          pos_ = i + 1;
          return line;
        }
      }
      // No newline in what is left: move it to the front and read more.
      size_t rest = len_ - pos_;
      // The ranges may overlap; copying upwards is right because the target never lies behind the
      // source.
      for (size_t i = 0; i < rest; ++i) buf_[i] = buf_[pos_ + i];
      pos_ = 0;
      len_ = rest;
      if (len_ == sizeof(buf_) - 1) {  // overlong line: hand out what fits
        buf_[len_] = 0;
        len_ = 0;
        return buf_;
      }
      ssize_t r;
      do {
        r = ::read(fd_, buf_ + len_, sizeof(buf_) - 1 - len_);
      } while (r < 0 && errno == EINTR);
      // End of file and a read error end the text alike. A last line without a newline is still
      // handed out, and null follows on a later call.
      if (r <= 0) {
        if (len_ == 0) return nullptr;
        buf_[len_] = 0;
        len_ = 0;
        return buf_;
      }
      len_ += static_cast<size_t>(r);
    }
  }

 private:
  int fd_;
  char buf_[kMaxMapPath + 512];
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Stops at the first character that is no hex digit and returns its place, so the caller can check
// the separator: "1f-" gives 31 and points at '-'. Without digits the value is 0.
const char* parseHex(const char* p, uint64_t* out) {
  uint64_t v = 0;
  for (;; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9')
      v = v * 16 + static_cast<uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v = v * 16 + static_cast<uint64_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v = v * 16 + static_cast<uint64_t>(c - 'A' + 10);
    else
      break;
  }
  *out = v;
  return p;
}

const char* parseDec(const char* p, uint64_t* out) {
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  *out = v;
  return p;
}

const char* skipSpaces(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// "start-end perms offset major:minor inode   path"
bool parseLine(const char* line, MapEntry* e) {
  // For example, "1000-3000 r-xp 200 08:01 42 /lib/a" gives start 4096, end 12288, offset 512,
  // device 8:1 and inode 42.
  const char* p = parseHex(line, &e->start);
  if (*p != '-') return false;
  p = parseHex(p + 1, &e->end);
  p = skipSpaces(p);
  e->readable = p[0] == 'r';
  // Each earlier character is tested first, so a line that ends early is not read past its
  // terminator.
  e->writable = p[0] && p[1] == 'w';
  e->executable = p[0] && p[1] && p[2] == 'x';
  while (*p && *p != ' ') ++p;
  p = parseHex(skipSpaces(p), &e->offset);
  uint64_t major = 0, minor = 0;
  p = parseHex(skipSpaces(p), &major);
  if (*p == ':') p = parseHex(p + 1, &minor);
  e->devMajor = static_cast<uint32_t>(major);
  e->devMinor = static_cast<uint32_t>(minor);
  p = parseDec(skipSpaces(p), &e->inode);
  p = skipSpaces(p);
  size_t n = 0;
  while (p[n] && n + 1 < kMaxMapPath) {
    e->path[n] = p[n];
    ++n;
  }
  e->path[n] = 0;
  return e->end > e->start;
}

bool samePath(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

void copyPath(char* dst, const char* src) {
  size_t n = 0;
  while (src[n] && n + 1 < kMaxMapPath) dst[n] = src[n], ++n;
  dst[n] = 0;
}

// State kept between entries. The module in current counts only while open is true; inode and
// device numbers are its identity for the merge.
struct ModuleWalk {
  bool (*visit)(const ModuleInfo&, void*);
  void* user;
  ModuleInfo current;
  uint64_t inode = 0;
  uint32_t devMajor = 0, devMinor = 0;
  bool open = false;
  bool stopped = false;
};

bool flushModule(ModuleWalk* w) {
  if (!w->open) return true;
  // Cleared before the visit, so a module is reported once even if the visitor stops the walk.
  w->open = false;
  if (!w->visit(w->current, w->user)) {
    w->stopped = true;
    return false;
  }
  return true;
}

// A module is reported only when an entry that doesn't belong to it arrives. Entries 1000-2000 and
// 2000-3000 of one file become base 1000, end 3000.
bool moduleStep(const MapEntry& e, void* user) {
  auto* w = static_cast<ModuleWalk*>(user);
  bool fileBacked = e.inode != 0 && e.path[0] == '/';
  // An inode number is unique only within its device, so the device numbers must match too.
  if (w->open && fileBacked && e.inode == w->inode && e.devMajor == w->devMajor &&
      e.devMinor == w->devMinor && samePath(e.path, w->current.path)) {
    w->current.end = e.end;
    return true;
  }
  if (!flushModule(w)) return false;
  if (!fileBacked) return true;
  w->open = true;
  w->inode = e.inode;
  w->devMajor = e.devMajor;
  w->devMinor = e.devMinor;
  w->current.base = e.start;
  w->current.end = e.end;
  // The fields named first describe the opening entry alone; later merges move only end.
  w->current.firstOffset = e.offset;
  w->current.firstEnd = e.end;
  w->current.firstReadable = e.readable;
  copyPath(w->current.path, e.path);
  return true;
}

struct AddressSearch {
  uint64_t address;
  void* out;
  bool found = false;
};

bool mappingSearch(const MapEntry& e, void* user) {
  auto* s = static_cast<AddressSearch*>(user);
  // The end address is exclusive: with 1000-2000, address 2000 belongs to the next entry.
  if (s->address >= e.start && s->address < e.end) {
    *static_cast<MapEntry*>(s->out) = e;
    s->found = true;
    return false;
  }
  return true;
}

bool moduleSearch(const ModuleInfo& m, void* user) {
  auto* s = static_cast<AddressSearch*>(user);
  if (s->address >= m.base && s->address < m.end) {
    *static_cast<ModuleInfo*>(s->out) = m;
    s->found = true;
    return false;
  }
  // Once a base lies above the address, no later module can hold it, so the walk stops with found
  // still false.
  return s->address >= m.base;  // modules come in address order
}

}  // namespace

// False means that the list could not be opened; a walk stopped by its visitor still returns true.
bool forEachMapping(bool (*visit)(const MapEntry& entry, void* user), void* user) {
  int fd;
  do {
    fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  LineReader reader(fd);
  MapEntry entry;
  while (const char* line = reader.next()) {
    if (!parseLine(line, &entry)) continue;
    if (!visit(entry, user)) break;
  }
  ::close(fd);
  return true;
}

bool forEachModule(bool (*visit)(const ModuleInfo& module, void* user), void* user) {
  ModuleWalk walk;
  walk.visit = visit;
  walk.user = user;
  if (!forEachMapping(moduleStep, &walk)) return false;
  // No entry follows the last module to push it out, so it is reported here.
  if (!walk.stopped) flushModule(&walk);
  return true;
}

// Leaves out untouched when nothing matches, and also returns false when the list can't be opened.
bool findMapping(uint64_t address, MapEntry* out) {
  AddressSearch s{address, out};
  forEachMapping(mappingSearch, &s);
  return s.found;
}

bool findModule(uint64_t address, ModuleInfo* out) {
  AddressSearch s{address, out};
  forEachModule(moduleSearch, &s);
  return s.found;
}

}  // namespace tyxcrash
