// Records of the Microsoft minidump file format (little-endian, packed), as
// the published format describes them; only those the writer emits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tyxcrash {
namespace md {

// Stored little-endian, this value puts the bytes 4D 44 4D 50 at the start of the file, which read
// as text are the letters MDMP.
constexpr uint32_t kSignature = 0x504d444d;  // "MDMP"
constexpr uint32_t kVersion = 0xa793;
// Each stream type goes into Directory.streamType, where a reader looks it up to find the stream's
// bytes.
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kMemoryListStream = 5;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
constexpr uint32_t kHandleDataStream = 12;
constexpr uint32_t kUnloadedModuleListStream = 14;
constexpr uint32_t kMiscInfoStream = 15;

// Linux streams, holding the bytes of the /proc file they are named after.
constexpr uint32_t kLinuxCpuInfoStream = 0x47670003;
constexpr uint32_t kLinuxProcStatusStream = 0x47670004;
constexpr uint32_t kLinuxCmdLineStream = 0x47670006;
constexpr uint32_t kLinuxAuxvStream = 0x47670008;
constexpr uint32_t kLinuxMapsStream = 0x47670009;

constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kContextAmd64 = 0x00100000;
// The OR comes to 0x0010000F. fillContext sets it even when there is no ucontext and the registers
// stay zero.
constexpr uint32_t kContextFull =
    kContextAmd64 | 0x1 | 0x2 | 0x4 | 0x8;        // control, integer, segments, floating point
constexpr uint32_t kCvSignatureElf = 0x4270454c;  // "BpEL": CodeView record holding an ELF build id
constexpr uint32_t kMiscProcessId = 0x1;

#pragma pack(push, 1)

// Points at bytes elsewhere in the file; rva counts from the file's start. The size comes first,
// so brace initialisers read {size, rva}.
struct LocationDescriptor {
  uint32_t dataSize;
  uint32_t rva;
};

// Sits at offset 0. The writer reserves its 32 bytes first and fills them last, once the stream
// count and the directory's place are known.
struct Header {
  uint32_t signature;
  uint32_t version;
  uint32_t numberOfStreams;
  uint32_t streamDirectoryRva;
  uint32_t checkSum;
  uint32_t timeDateStamp;
  uint64_t flags;
};

struct Directory {
  uint32_t streamType;
  LocationDescriptor location;
};

struct MemoryDescriptor {
  uint64_t startOfMemoryRange;
  LocationDescriptor memory;
};

// teb receives the FS base of the thread on Linux. When stack memory was captured, stack equals an
// entry of the memory list, so both point at one copy of the bytes.
struct Thread {
  uint32_t threadId;
  uint32_t suspendCount;
  uint32_t priorityClass;
  uint32_t priority;
  uint64_t teb;
  MemoryDescriptor stack;
  LocationDescriptor threadContext;
};

// The writer leaves these 52 bytes zero.
struct FixedFileInfo {
  uint32_t signature;
  uint32_t strucVersion;
  uint32_t fileVersionMS;
  uint32_t fileVersionLS;
  uint32_t productVersionMS;
  uint32_t productVersionLS;
  uint32_t fileFlagsMask;
  uint32_t fileFlags;
  uint32_t fileOS;
  uint32_t fileType;
  uint32_t fileSubtype;
  uint32_t fileDateMS;
  uint32_t fileDateLS;
};

// Natural alignment would pad this record from 108 to 112 bytes and misplace every module after
// the first, hence the packing.
struct Module {
  uint64_t baseOfImage;
  uint32_t sizeOfImage;
  uint32_t checkSum;
  uint32_t timeDateStamp;
  uint32_t moduleNameRva;
  FixedFileInfo versionInfo;
  // Stays zero when no build id was found; otherwise it locates kCvSignatureElf followed by the id
  // bytes.
  LocationDescriptor cvRecord;
  LocationDescriptor miscRecord;
  uint64_t reserved0;
  uint64_t reserved1;
};

// exceptionCode carries the signal number and exceptionFlags the si_code. numberParameters stays
// 0, so no entry of exceptionInformation counts.
struct ExceptionRecord {
  uint32_t exceptionCode;
  uint32_t exceptionFlags;
  uint64_t exceptionRecord;
  uint64_t exceptionAddress;
  uint32_t numberParameters;
  uint32_t unusedAlignment;
  uint64_t exceptionInformation[15];
};

struct ExceptionStream {
  uint32_t threadId;
  // Keeps exceptionRecord at offset 8 of the stream.
  uint32_t alignment;
  ExceptionRecord exceptionRecord;
  LocationDescriptor threadContext;
};

struct SystemInfo {
  uint16_t processorArchitecture;
  uint16_t processorLevel;
  uint16_t processorRevision;
  uint8_t numberOfProcessors;
  uint8_t productType;
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t buildNumber;
  uint32_t platformId;
  uint32_t csdVersionRva;
  uint16_t suiteMask;
  uint16_t reserved2;
  uint32_t vendorId[3];
  uint32_t versionInformation;
  uint32_t featureInformation;
  uint32_t amdExtendedCpuFeatures;
};

// flags1 tells which fields hold values. The writer sets only kMiscProcessId, so the zero times
// are not taken for measurements.
struct MiscInfo {
  uint32_t sizeOfInfo;
  uint32_t flags1;
  uint32_t processId;
  uint32_t processCreateTime;
  uint32_t processUserTime;
  uint32_t processKernelTime;
};

// The two sizes let a reader step through the list: with 16 and 32, descriptor i starts at 16 + 32
// * i.
struct HandleDataStream {
  uint32_t sizeOfHeader;
  uint32_t sizeOfDescriptor;
  uint32_t numberOfDescriptors;
  uint32_t reserved;
};

struct HandleDescriptor {
  uint64_t handle;
  uint32_t typeNameRva;
  uint32_t objectNameRva;
  uint32_t attributes;
  uint32_t grantedAccess;
  uint32_t handleCount;
  uint32_t pointerCount;
};

struct UnloadedModuleList {
  uint32_t sizeOfHeader;
  uint32_t sizeOfEntry;
  uint32_t numberOfEntries;
};

struct M128 {
  uint64_t low;
  int64_t high;
};

// The AMD64 thread context.
struct ContextAmd64 {
  uint64_t pHome[6];
  uint32_t contextFlags;
  uint32_t mxCsr;
  uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
  uint32_t eFlags;
  uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
  uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
  uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  uint64_t rip;
  uint8_t fltSave[512];  // FXSAVE layout
  M128 vectorRegister[26];
  uint64_t vectorControl;
  uint64_t debugControl;
  uint64_t lastBranchToRip;
  uint64_t lastBranchFromRip;
  uint64_t lastExceptionToRip;
  uint64_t lastExceptionFromRip;
};

#pragma pack(pop)

// The records are written as raw memory, so a changed field or lost packing must stop the build
// rather than shift the file's layout.
static_assert(sizeof(Header) == 32, "minidump header");
static_assert(sizeof(Directory) == 12, "stream directory entry");
static_assert(sizeof(Thread) == 48, "thread record");
static_assert(sizeof(Module) == 108, "module record");
static_assert(sizeof(ExceptionStream) == 168, "exception stream");
static_assert(sizeof(SystemInfo) == 56, "system information");
static_assert(sizeof(MiscInfo) == 24, "misc information");
static_assert(sizeof(HandleDescriptor) == 32, "handle descriptor");
static_assert(sizeof(ContextAmd64) == 1232, "AMD64 context");
// 48 (pHome) + 8 (flags, mxCsr) + 12 (segments) + 4 (eFlags) + 48 (debug) + 128 (16 registers) =
// 248.
static_assert(offsetof(ContextAmd64, rip) == 248, "AMD64 context rip");
static_assert(offsetof(ContextAmd64, fltSave) == 256, "AMD64 context float area");

}  // namespace md
}  // namespace tyxcrash
