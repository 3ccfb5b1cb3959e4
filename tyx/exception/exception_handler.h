// The engine's crash handler: on a crash that nothing handles it gathers the
// crash texts, writes a minidump with the engine's information record into
// the dump folder and leaves a pending crash report beside it, then lets the
// process end. Runs inside the signal handler: async-signal-safe calls only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "crash/crash_hook.h"
#include "crash/safe_text.h"

// A crash-state text: fixed storage, so that the signal handler can fill it.
using CrashText = tyxcrash::FixedText<4096>;

// The information record stored as the dump's user stream.
constexpr uint32_t kCrashInfoStreamType = 0x07410001;
constexpr size_t kCrashInfoRecordSize = 1332;

class ExceptionHandler {
 public:
  virtual ~ExceptionHandler() = default;

  // The one handler of the process, created on first use and never destroyed.
  static ExceptionHandler& instance();

  // Sets the folder that receives dumps ('\' counts as a separator).
  void setDumpPath(const std::string& folder);
  // Stores a non-empty version text and logs it at level 2.
  void setVersion(const std::string& version);

  // The crash filter, run on the crashing thread; returns 1 (end the process).
  static int ExceptionFilter(const tyxcrash::CrashContext* crash);
  // Fills the version and the crash-module texts for the crash.
  static void collectCrashInfo(const tyxcrash::CrashContext& crash);
  // Fills module name, module version and offset for a code address.
  static void describeCrashModule(uint64_t address);
  // Writes the dump for the crash into the dump folder; sets m_szDumpFile.
  static void CreateDumpFile(const tyxcrash::CrashContext& crash);
  // Writes the dump, then the pending report that the reporter sends later.
  static void reportCrash(const tyxcrash::CrashContext& crash);
  // Fills `record` (kCrashInfoRecordSize bytes) from the crash state.
  static void fillCrashInfoRecord(unsigned char* record);

  // Crash state, written at start-up and by the filter under the crash lock.
  static CrashText m_szDumpPath;
  static CrashText m_szDumpFile;
  static CrashText m_szVersion;
  static CrashText m_szProcessType;
  static CrashText m_szCrashModuleName;
  static CrashText m_szCrashModuleVersion;
  static CrashText m_szCrashOffset;
  static CrashText m_szSystemVersion;
  static CrashText m_szMid;

 protected:
  ExceptionHandler();
};

// Installs the crash hook with this handler's filter; the dump folder starts
// as the working folder. Called once by main after the dump folder exists.
void installExceptionHandler();

// main's one call, made before the engine starts threads: installExceptionHandler,
// setDumpPath(dumpFolder), and a detached reporter process that sends the
// reports earlier crashes left in that folder (when a service is set).
void installCrashHandler(const std::string& dumpFolder);

// Keeps the current filter in force: later setUnhandledCrashFilter calls
// return null and change nothing.
void lockExceptionFilter();
// Sets the filter again and locks it (no effect once locked).
void reinstallExceptionFilter();

// The process type text; "main_process" is stored for an empty text.
CrashText& crashProcessType();
void setCrashProcessType(const char* type);
// The process type the engine reports: "tyx".
const char* engineProcessType();

// The version a file carries in its name after ".so." ("libx.so.6.0.30" gives
// "6.0.30.0"); empty when it carries none. Writes into `out`.
void getFileVersion(const char* path, CrashText& out);
// The executable's version, cached once found; "9.9.9.9009" when it has none.
const char* getOwnFileVersion();

// File name (up to `size` bytes) and offset of the module holding `address`;
// 1 when found, else 0.
int getModuleOfAddress(uint64_t address, char* fileName, size_t size, uint64_t* offset);

// The dump file name for a local time: "tyx_crash_Y-M-D__h-m-s.dmp".
void dumpFileName(int year, int month, int day, int hour, int minute, int second, CrashText& out);
