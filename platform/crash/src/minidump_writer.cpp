/*
 * Builds the dump front to back in one pass over an open file, going back only to fill in places
 * reserved earlier. Every stream writer appends its bytes through one DumpOut and records their
 * place in one Directory, which is written after the last stream. The zeroed header goes out first
 * and is patched last, when the directory's position is known. Data comes from the crash context,
 * live memory, CPUID, system calls and /proc, using fixed buffers instead of the heap. A failed
 * write is remembered and decides the final result.
 */
#include "crash/minidump_writer.h"

#include <asm/prctl.h>
#include <cpuid.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "crash/minidump_format.h"
#include "crash/proc_maps.h"
#include "crash/safe_text.h"

namespace tyxcrash {
namespace {

constexpr uint64_t kMaxStackBytes = 1024 * 1024;
// The x86-64 System V ABI lets a function use 128 bytes below rsp without moving it, so the stack
// copy starts that far down.
constexpr uint64_t kRedZone = 128;
constexpr uint64_t kCodeAround = 256;
// The writer adds at most 13 streams of its own, which leaves entries for 11 user streams.
constexpr unsigned kMaxDirectory = 24;

// Sequential writer that knows its position; failures stick.
class DumpOut {
 public:
  // The file must be at offset 0, since pos_ starts there and patch uses absolute offsets. It must
  // also be seekable and not opened with O_APPEND, because Linux then makes pwrite append whatever
  // offset it is given.
  explicit DumpOut(int fd) : fd_(fd) {}
  uint32_t pos() const { return pos_; }
  bool ok() const { return ok_; }

  // Returns the offset where the data starts, which callers store as its RVA. After a failure
  // nothing more is written, but the position still advances, so callers need no error checks
  // between steps.
  uint32_t append(const void* data, size_t len) {
    uint32_t at = pos_;
    if (ok_ && !safeWriteAll(fd_, data, len)) ok_ = false;
    pos_ += static_cast<uint32_t>(len);
    return at;
  }

  uint32_t appendZeros(size_t len) {
    static const char zeros[256] = {};
    uint32_t at = pos_;
    while (len > 0) {
      size_t n = len < sizeof(zeros) ? len : sizeof(zeros);
      append(zeros, n);
      len -= n;
    }
    return at;
  }

  // Pads to the next multiple of a: at position 42, align(4) adds 2 zeros; at 44 it adds none.
  void align(uint32_t a) {
    if (pos_ % a) appendZeros(a - pos_ % a);
  }

  // Overwrites bytes already appended. pwrite leaves the file offset alone, so the next append
  // still goes to the end. After an earlier failure it does nothing, which leaves the header
  // zeroed in a dump that failed midway.
  void patch(uint32_t rva, const void* data, size_t len) {
    if (!ok_) return;
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
      ssize_t w = ::pwrite(fd_, p, len, rva);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok_ = false;
        return;
      }
      p += w;
      len -= static_cast<size_t>(w);
      rva += static_cast<uint32_t>(w);
    }
  }

  // A length-prefixed UTF-16LE text with a terminating zero unit.
  uint32_t appendString(const char* utf8) {
    align(4);
    // Room for the byte count, which is known only after the conversion and is patched in at the
    // end.
    uint32_t at = append("\0\0\0\0", 4);
    uint32_t bytes = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*s) {
      uint32_t cp = 0xFFFD;
      int extra = 0;
      if (*s < 0x80)
        cp = *s, extra = 0;
      else if ((*s & 0xE0) == 0xC0)
        cp = *s & 0x1F, extra = 1;
      else if ((*s & 0xF0) == 0xE0)
        cp = *s & 0x0F, extra = 2;
      else if ((*s & 0xF8) == 0xF0)
        cp = *s & 0x07, extra = 3;
      else
        extra = -1;
      ++s;
      if (extra < 0) cp = 0xFFFD;
      for (int i = 0; i < extra; ++i) {
        // A missing continuation byte yields one U+FFFD and is not consumed, so decoding resumes
        // at it. This also keeps the loop from stepping over the terminating zero in a cut-off
        // sequence.
        if ((*s & 0xC0) != 0x80) {
          cp = 0xFFFD;
          break;
        }
        cp = (cp << 6) | (*s++ & 0x3F);
      }
      uint16_t units[2];
      int n = 1;
      // Code points above 0xFFFF need a surrogate pair. U+1F600 becomes 0xF600 after the
      // subtraction, giving 0xD83D and 0xDE00.
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        units[0] = static_cast<uint16_t>(0xD800 + (cp >> 10));
        units[1] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        n = 2;
      } else {
        units[0] = static_cast<uint16_t>(cp > 0xFFFF ? 0xFFFD : cp);
      }
      append(units, static_cast<size_t>(n) * 2);
      bytes += static_cast<uint32_t>(n) * 2;
    }
    // The terminator is not counted in the length: "ab" is stored with the length 4, followed by 6
    // bytes.
    append("\0\0", 2);
    patch(at, &bytes, 4);
    return at;
  }

 private:
  int fd_;
  uint32_t pos_ = 0;
  bool ok_ = true;
};

struct Directory {
  md::Directory entries[kMaxDirectory];
  unsigned count = 0;
  void add(uint32_t type, uint32_t rva, uint32_t size) {
    // An entry beyond the capacity is dropped; bytes already appended for it stay in the file but
    // are not listed.
    if (count < kMaxDirectory) entries[count++] = md::Directory{type, {size, rva}};
  }
};

// ---- system information ----------------------------------------------------

uint32_t parseVersionPart(const char*& p) {
  // Moves p past the digits and one dot, so repeated calls walk through a release: "6.8.0-45"
  // gives 6, 8 and 0. Where there is no digit the part is 0.
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  if (*p == '.') ++p;
  return v;
}

unsigned processorCount() {
  cpu_set_t set;
  std::memset(&set, 0, sizeof(set));
  // The raw system call returns the number of mask bytes it filled in, which the library wrapper
  // would hide. The result counts the CPUs this thread may run on, and falls back to 1 on failure.
  long r = syscall(SYS_sched_getaffinity, 0, sizeof(set), &set);
  if (r <= 0) return 1;
  unsigned n = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&set);
  for (long i = 0; i < r; ++i)
    for (unsigned char b = bytes[i]; b; b &= static_cast<unsigned char>(b - 1)) ++n;
  return n ? n : 1;
}

void writeSystemInfo(DumpOut& out, Directory& dir) {
  md::SystemInfo info;
  std::memset(&info, 0, sizeof(info));
  info.processorArchitecture = md::kArchitectureAmd64;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    // CPUID spreads the vendor text over EBX, EDX and ECX in that order, not in alphabetical
    // order.
    info.vendorId[0] = ebx;
    info.vendorId[1] = edx;
    info.vendorId[2] = ecx;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    info.versionInformation = eax;
    info.featureInformation = edx;
    // The extended fields count only for certain base families. EAX 0x000906EA gives family 6,
    // model 0xE + 0x90 = 0x9E and stepping 0xA, so processorRevision is 0x9E0A. EAX 0x00A20F12
    // gives family 0xF + 0xA = 0x19 and model 0x21.
    unsigned family = (eax >> 8) & 0xF, model = (eax >> 4) & 0xF;
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) model += ((eax >> 16) & 0xF) << 4;
    info.processorLevel = static_cast<uint16_t>(family);
    info.processorRevision = static_cast<uint16_t>((model << 8) | (eax & 0xF));
  }
  if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) info.amdExtendedCpuFeatures = ecx;
  unsigned cpus = processorCount();
  info.numberOfProcessors = static_cast<uint8_t>(cpus > 255 ? 255 : cpus);
  info.platformId = md::kPlatformLinux;

  FixedText<512> csd;
  struct utsname uts;
  if (uname(&uts) == 0) {
    const char* p = uts.release;
    info.majorVersion = parseVersionPart(p);
    info.minorVersion = parseVersionPart(p);
    info.buildNumber = parseVersionPart(p);
    csd.assign(uts.sysname);
    csd.append(' ');
    csd.append(uts.release);
    csd.append(' ');
    csd.append(uts.version);
    csd.append(' ');
    csd.append(uts.machine);
  }
  out.align(4);
  uint32_t rva = out.append(&info, sizeof(info));
  // The string has to follow the record, because only then is its offset known; the record's field
  // is patched afterwards.
  info.csdVersionRva = out.appendString(csd.c_str());
  out.patch(rva + offsetof(md::SystemInfo, csdVersionRva), &info.csdVersionRva, 4);
  dir.add(md::kSystemInfoStream, rva, sizeof(info));
}

void writeMiscInfo(DumpOut& out, Directory& dir) {
  md::MiscInfo misc;
  std::memset(&misc, 0, sizeof(misc));
  misc.sizeOfInfo = sizeof(misc);
  misc.flags1 = md::kMiscProcessId;
  misc.processId = static_cast<uint32_t>(getpid());
  out.align(4);
  dir.add(md::kMiscInfoStream, out.append(&misc, sizeof(misc)), sizeof(misc));
}

// ---- thread, memory, exception -----------------------------------------------

void fillContext(const ucontext_t* uc, md::ContextAmd64* c) {
  std::memset(c, 0, sizeof(*c));
  c->contextFlags = md::kContextFull;
  // Without a context the registers stay zero, and the zero rsp and rip later make the caller skip
  // the stack and code ranges.
  if (!uc) return;
  const greg_t* g = uc->uc_mcontext.gregs;
  c->rax = static_cast<uint64_t>(g[REG_RAX]);
  c->rcx = static_cast<uint64_t>(g[REG_RCX]);
  c->rdx = static_cast<uint64_t>(g[REG_RDX]);
  c->rbx = static_cast<uint64_t>(g[REG_RBX]);
  c->rsp = static_cast<uint64_t>(g[REG_RSP]);
  c->rbp = static_cast<uint64_t>(g[REG_RBP]);
  c->rsi = static_cast<uint64_t>(g[REG_RSI]);
  c->rdi = static_cast<uint64_t>(g[REG_RDI]);
  c->r8 = static_cast<uint64_t>(g[REG_R8]);
  c->r9 = static_cast<uint64_t>(g[REG_R9]);
  c->r10 = static_cast<uint64_t>(g[REG_R10]);
  c->r11 = static_cast<uint64_t>(g[REG_R11]);
  c->r12 = static_cast<uint64_t>(g[REG_R12]);
  c->r13 = static_cast<uint64_t>(g[REG_R13]);
  c->r14 = static_cast<uint64_t>(g[REG_R14]);
  c->r15 = static_cast<uint64_t>(g[REG_R15]);
  c->rip = static_cast<uint64_t>(g[REG_RIP]);
  c->eFlags = static_cast<uint32_t>(g[REG_EFL]);
  // One 64-bit slot packs four selectors, from the low end CS, GS, FS, SS. For example,
  // 0x002B000000000033 gives segCs 0x33 and segSs 0x2B. DS and ES are not in it and stay zero.
  uint64_t seg = static_cast<uint64_t>(g[REG_CSGSFS]);
  c->segCs = static_cast<uint16_t>(seg & 0xFFFF);
  c->segGs = static_cast<uint16_t>((seg >> 16) & 0xFFFF);
  c->segFs = static_cast<uint16_t>((seg >> 32) & 0xFFFF);
  c->segSs = static_cast<uint16_t>((seg >> 48) & 0xFFFF);
  // The kernel passes the floating-point state by pointer, which may be null; fltSave and mxCsr
  // then stay zero.
  if (uc->uc_mcontext.fpregs) {
    static_assert(sizeof(*uc->uc_mcontext.fpregs) == 512, "FXSAVE area");
    std::memcpy(c->fltSave, uc->uc_mcontext.fpregs, sizeof(c->fltSave));
    c->mxCsr = uc->uc_mcontext.fpregs->mxcsr;
  }
}

// A readable range [start, end) around `address` inside its mapping.
bool readableRange(uint64_t address, uint64_t before, uint64_t after, uint64_t* start,
                   uint64_t* end) {
  // The limits are compared as distances, so neither side can wrap around. For a mapping 0x1000 to
  // 0x9000, address 0x1040 and before = 128, only 0x40 bytes lie below, so the range starts at
  // 0x1000 and not in the neighbouring mapping.
  MapEntry map;
  if (!findMapping(address, &map) || !map.readable) return false;
  *start = address - map.start > before ? address - before : map.start;
  *end = map.end - address > after ? address + after : map.end;
  return *end > *start;
}

// Two slots suffice: one for the stack and one for the code around the instruction pointer.
struct MemoryRanges {
  md::MemoryDescriptor items[2];
  unsigned count = 0;
};

uint32_t appendMemory(DumpOut& out, uint64_t start, uint64_t end, MemoryRanges& ranges) {
  out.align(16);
  // Fits in 32 bits because the callers' limits cap a range at 1 MiB plus 128 bytes.
  uint32_t size = static_cast<uint32_t>(end - start);
  uint32_t rva = out.append(reinterpret_cast<const void*>(start), size);
  ranges.items[ranges.count++] = md::MemoryDescriptor{start, {size, rva}};
  return rva;
}

void writeThreadAndException(DumpOut& out, Directory& dir, const CrashContext& crash) {
  md::ContextAmd64 context;
  fillContext(crash.context, &context);
  out.align(16);
  // The thread record and the exception stream both refer to this one copy of the context.
  md::LocationDescriptor contextLoc{sizeof(context), out.append(&context, sizeof(context))};

  MemoryRanges ranges;
  // If the stack cannot be read, the thread still reports rsp as its stack address, with size 0.
  md::MemoryDescriptor stack{context.rsp, {0, 0}};
  uint64_t start = 0, end = 0;
  if (context.rsp && readableRange(context.rsp, kRedZone, kMaxStackBytes, &start, &end)) {
    appendMemory(out, start, end, ranges);
    // Index 0 is the stack only because it is appended before the code; with no stack range, the
    // code takes that slot.
    stack = ranges.items[0];
  }
  if (context.rip && readableRange(context.rip, kCodeAround, kCodeAround, &start, &end))
    appendMemory(out, start, end, ranges);

  md::Thread thread;
  std::memset(&thread, 0, sizeof(thread));
  thread.threadId = static_cast<uint32_t>(crash.threadId);
  uint64_t fsBase = 0;
  // Asks for the calling thread's FS base, which is the right one because the dump is written on
  // the crashing thread.
  if (syscall(SYS_arch_prctl, ARCH_GET_FS, &fsBase) == 0) thread.teb = fsBase;
  thread.stack = stack;
  thread.threadContext = contextLoc;
  out.align(4);
  uint32_t one = 1;
  // Count and record must be adjacent, since a reader expects the array directly after the 4-byte
  // count. No alignment is needed before the memory list either: 4 + 48 = 52 bytes keep the
  // position a multiple of 4.
  uint32_t listRva = out.append(&one, 4);
  out.append(&thread, sizeof(thread));
  dir.add(md::kThreadListStream, listRva, 4 + sizeof(thread));

  uint32_t memRva = out.append(&ranges.count, 4);
  out.append(ranges.items, sizeof(md::MemoryDescriptor) * ranges.count);
  dir.add(md::kMemoryListStream, memRva, 4 + sizeof(md::MemoryDescriptor) * ranges.count);

  md::ExceptionStream ex;
  std::memset(&ex, 0, sizeof(ex));
  ex.threadId = static_cast<uint32_t>(crash.threadId);
  // An access to an unmapped address, for example, gives code 11 (SIGSEGV) and flags 1
  // (SEGV_MAPERR).
  ex.exceptionRecord.exceptionCode = static_cast<uint32_t>(crash.signo);
  ex.exceptionRecord.exceptionFlags = crash.info ? static_cast<uint32_t>(crash.info->si_code) : 0;
  ex.exceptionRecord.exceptionAddress = crash.faultAddress;
  ex.threadContext = contextLoc;
  out.align(8);
  dir.add(md::kExceptionStream, out.append(&ex, sizeof(ex)), sizeof(ex));
}

// ---- modules -----------------------------------------------------------------

// Copies the GNU build id of a module loaded at m.base, read from its mapped
// ELF headers when they lie inside the first (readable) mapping.
size_t readBuildId(const ModuleInfo& m, uint8_t* out, size_t cap) {
  // The ELF header is at file offset 0, so a module whose first mapping starts elsewhere has no
  // header at m.base.
  if (!m.firstReadable || m.firstOffset != 0) return 0;
  const uint64_t firstSize = m.firstEnd - m.base;
  if (firstSize < sizeof(Elf64_Ehdr)) return 0;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(m.base);
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64)
    return 0;
  // The whole program header table must lie in the first mapping before any entry is read; a fault
  // here would happen inside the signal handler.
  if (eh->e_phentsize != sizeof(Elf64_Phdr) ||
      eh->e_phoff + static_cast<uint64_t>(eh->e_phnum) * sizeof(Elf64_Phdr) > firstSize)
    return 0;
  const auto* ph = reinterpret_cast<const Elf64_Phdr*>(m.base + eh->e_phoff);
  uint64_t minVaddr = UINT64_MAX;
  for (unsigned i = 0; i < eh->e_phnum; ++i)
    if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr < minVaddr) minVaddr = ph[i].p_vaddr;
  if (minVaddr == UINT64_MAX) return 0;
  // The bias turns link-time addresses into loaded ones. A shared library usually has a lowest
  // address of 0, so its bias is m.base; a fixed executable linked and loaded at 0x400000 gets 0.
  const uint64_t bias = m.base - (minVaddr & ~uint64_t(0xFFF));
  for (unsigned i = 0; i < eh->e_phnum; ++i) {
    if (ph[i].p_type != PT_NOTE) continue;
    uint64_t at = bias + ph[i].p_vaddr;
    uint64_t stop = at + ph[i].p_memsz;
    // Notes outside the first mapping are skipped, since only that mapping is known to be
    // readable.
    if (at < m.base || stop > m.firstEnd || stop < at) continue;
    while (at + sizeof(Elf64_Nhdr) <= stop) {
      const auto* nh = reinterpret_cast<const Elf64_Nhdr*>(at);
      uint64_t name = at + sizeof(Elf64_Nhdr);
      // Name and descriptor are each padded to 4 bytes. A 20-byte build id with the name "GNU" and
      // its zero takes 12 + 4 + 20 = 36 bytes.
      uint64_t desc = name + ((nh->n_namesz + 3u) & ~3u);
      uint64_t next = desc + ((nh->n_descsz + 3u) & ~3u);
      if (next > stop) break;
      if (nh->n_type == NT_GNU_BUILD_ID && nh->n_namesz == 4 &&
          std::memcmp(reinterpret_cast<const void*>(name), "GNU", 4) == 0) {
        // A longer id is cut to the caller's buffer, and the length returned is the cut one.
        size_t n = nh->n_descsz < cap ? nh->n_descsz : cap;
        std::memcpy(out, reinterpret_cast<const void*>(desc), n);
        return n;
      }
      at = next;
    }
  }
  return 0;
}

bool countModule(const ModuleInfo&, void* user) {
  ++*static_cast<uint32_t*>(user);
  return true;
}

// State carried through forEachModule: where the table starts, how many slots it has and how many
// are filled.
struct ModuleWrite {
  DumpOut* out;
  uint32_t tableRva;
  uint32_t capacity;
  uint32_t written = 0;
};

bool writeModule(const ModuleInfo& m, void* user) {
  auto* w = static_cast<ModuleWrite*>(user);
  // The map is read a second time here and may have grown since the count, as other threads still
  // run; extra modules must not overrun the reserved table.
  if (w->written >= w->capacity) return false;
  md::Module rec;
  std::memset(&rec, 0, sizeof(rec));
  rec.baseOfImage = m.base;
  uint64_t size = m.end - m.base;
  rec.sizeOfImage = static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
  rec.moduleNameRva = w->out->appendString(m.path);
  uint8_t cv[4 + 64];
  uint32_t sig = md::kCvSignatureElf;
  std::memcpy(cv, &sig, 4);
  size_t idLen = readBuildId(m, cv + 4, sizeof(cv) - 4);
  // Without a build id the record keeps an empty cvRecord; a 20-byte id makes one of 24 bytes.
  if (idLen > 0) {
    w->out->align(4);
    rec.cvRecord.dataSize = static_cast<uint32_t>(4 + idLen);
    rec.cvRecord.rva = w->out->append(cv, 4 + idLen);
  }
  // Slot i lies at tableRva + 4 + i * 108, so the third module goes to tableRva + 220.
  w->out->patch(w->tableRva + 4 + w->written * sizeof(md::Module), &rec, sizeof(rec));
  ++w->written;
  return true;
}

void writeModuleList(DumpOut& out, Directory& dir) {
  uint32_t count = 0;
  // The first pass only counts, so that the table can be reserved in one piece; names and build
  // ids then follow it in the file.
  forEachModule(countModule, &count);
  out.align(4);
  ModuleWrite w{&out, out.pos(), count};
  out.append(&count, 4);
  out.appendZeros(static_cast<size_t>(count) * sizeof(md::Module));
  forEachModule(writeModule, &w);
  // Replaces the first count with the number of modules really written, in case the second pass
  // found fewer.
  out.patch(w.tableRva, &w.written, 4);
  dir.add(md::kModuleListStream, w.tableRva, 4 + w.written * sizeof(md::Module));
}

// ---- handles -----------------------------------------------------------------

// Calls visit(fd) for every open descriptor of the process.
template <typename Visit>
void forEachDescriptor(Visit visit) {
  int dirFd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  alignas(8) char buf[4096];
  for (;;) {
    // Reads the directory by raw system call, because opendir allocates memory.
    long n = syscall(SYS_getdents64, dirFd, buf, sizeof(buf));
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
      // Advances before the checks below, so that a skipped entry cannot stall the loop.
      off += d->d_reclen;
      const char* name = d->d_name;
      // Passes over "." and "..".
      if (name[0] < '0' || name[0] > '9') continue;
      int fd = 0;
      for (const char* p = name; *p >= '0' && *p <= '9'; ++p) fd = fd * 10 + (*p - '0');
      // The descriptor opened for this listing belongs to the dump, not to the crashed program's
      // state.
      if (fd == dirFd) continue;
      if (!visit(fd)) {
        ::close(dirFd);
        return;
      }
    }
  }
  ::close(dirFd);
}

// Judges by the link text of the descriptor, such as "socket:[1234]" or "pipe:[56]". Anything else
// counts as a file, including the empty text left by a failed readlink.
const char* handleTypeName(const char* target) {
  if (std::strncmp(target, "socket:", 7) == 0) return "Socket";
  if (std::strncmp(target, "pipe:", 5) == 0) return "Pipe";
  if (std::strncmp(target, "anon_inode:", 11) == 0) return "AnonInode";
  return "File";
}

void writeHandleData(DumpOut& out, Directory& dir) {
  uint32_t count = 0;
  forEachDescriptor([&](int) {
    ++count;
    return true;
  });
  out.align(4);
  md::HandleDataStream head{sizeof(md::HandleDataStream), sizeof(md::HandleDescriptor), count, 0};
  uint32_t rva = out.append(&head, sizeof(head));
  // As with the modules, the descriptor array is reserved whole, because the strings for each
  // entry are appended while it is being filled.
  out.appendZeros(static_cast<size_t>(count) * sizeof(md::HandleDescriptor));
  uint32_t written = 0;
  forEachDescriptor([&](int fd) {
    // Descriptors opened since the count have no slot, so the walk stops here.
    if (written >= count) return false;
    FixedText<32> name;
    name.assign("/proc/self/fd/");
    name.appendUnsigned(static_cast<uint64_t>(fd));
    static char target[kMaxMapPath];  // only the crashing thread gets here
    ssize_t len = ::readlink(name.c_str(), target, sizeof(target) - 1);
    // readlink adds no terminating zero; the size passed above leaves one byte free for it, and a
    // failure gives an empty text.
    target[len > 0 ? len : 0] = 0;
    md::HandleDescriptor d;
    std::memset(&d, 0, sizeof(d));
    d.handle = static_cast<uint64_t>(fd);
    d.handleCount = 1;
    d.typeNameRva = out.appendString(handleTypeName(target));
    d.objectNameRva = out.appendString(target);
    out.patch(rva + sizeof(head) + written * sizeof(d), &d, sizeof(d));
    ++written;
    return true;
  });
  // Only filled slots are announced; leftover zeroed ones stay in the file outside the stream's
  // recorded size.
  head.numberOfDescriptors = written;
  out.patch(rva, &head, sizeof(head));
  dir.add(md::kHandleDataStream, rva,
          static_cast<uint32_t>(sizeof(head) + written * sizeof(md::HandleDescriptor)));
}

// Copies a /proc file as it reads at the moment of the crash.
void writeFileStream(DumpOut& out, Directory& dir, uint32_t type, const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // A file that cannot be opened adds no stream, and the dump goes on.
  if (fd < 0) return;
  out.align(4);
  const uint32_t rva = out.pos();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // The size is what was read, taken from the writer's position, since /proc files commonly report
  // a size of 0.
  dir.add(type, rva, out.pos() - rva);
}

void writeUnloadedModules(DumpOut& out, Directory& dir) {
  // The loader keeps no record of unloaded libraries: the list is empty.
  md::UnloadedModuleList list{sizeof(md::UnloadedModuleList), 24, 0};
  out.align(4);
  dir.add(md::kUnloadedModuleListStream, out.append(&list, sizeof(list)), sizeof(list));
}

}  // namespace

bool writeMinidump(int fd, const CrashContext& crash, uint64_t dumpType, const UserStream* streams,
                   unsigned streamCount) {
  DumpOut out(fd);
  md::Header header;
  std::memset(&header, 0, sizeof(header));
  // Holds the first 32 bytes for the real header, so the first stream starts at offset 32.
  out.append(&header, sizeof(header));
  Directory dir;

  writeSystemInfo(out, dir);
  writeMiscInfo(out, dir);
  writeThreadAndException(out, dir, crash);
  writeModuleList(out, dir);
  writeHandleData(out, dir);
  writeUnloadedModules(out, dir);
  writeFileStream(out, dir, md::kLinuxCpuInfoStream, "/proc/cpuinfo");
  writeFileStream(out, dir, md::kLinuxProcStatusStream, "/proc/self/status");
  writeFileStream(out, dir, md::kLinuxCmdLineStream, "/proc/self/cmdline");
  writeFileStream(out, dir, md::kLinuxAuxvStream, "/proc/self/auxv");
  writeFileStream(out, dir, md::kLinuxMapsStream, "/proc/self/maps");
  for (unsigned i = 0; i < streamCount; ++i) {
    // User data has no known layout here, so it starts on an 8-byte boundary.
    out.align(8);
    dir.add(streams[i].type, out.append(streams[i].data, streams[i].size), streams[i].size);
  }

  out.align(4);
  header.signature = md::kSignature;
  header.version = md::kVersion;
  header.numberOfStreams = dir.count;
  // The directory can only follow the last stream, because each entry needs a final offset and
  // size.
  header.streamDirectoryRva = out.append(dir.entries, sizeof(md::Directory) * dir.count);
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) == 0)
    header.timeDateStamp = static_cast<uint32_t>(now.tv_sec);
  header.flags = dumpType;
  // Comes last, so the file carries its signature only if everything before it was written.
  out.patch(0, &header, sizeof(header));
  return out.ok();
}

}  // namespace tyxcrash
