/*
 * Gathers the system's name and word size once and keeps them in a shared record guarded by its
 * mutex. GetOSName must succeed first; the two getters only copy what it stored and return an
 * empty name and 0 until then. The parsing helpers take texts as arguments and hold no state. The
 * application-data folder is looked up afresh on each call.
 */
#include "SystemInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "FileHelpers.h"
#include "TextConvert.h"
#include "win32/folders.h"

namespace {

struct OsFacts {
  std::mutex lock;
  bool known = false;
  CString name;
  int is64 = 0;
};

OsFacts& Facts() {
  static OsFacts facts;
  return facts;
}

// The value of one os-release line, without its quotes and escapes.
std::string Unquote(const std::string& raw) {
  // Text without a matching pair of quotes is returned as it is.
  if (raw.size() < 2 || (raw[0] != '"' && raw[0] != '\'') || raw.back() != raw[0]) return raw;
  std::string out;
  for (size_t i = 1; i + 1 < raw.size(); ++i) {
    // Within double quotes a backslash gives way to the character after it: "a\$b" yields a$b. One
    // just before the closing quote is kept.
    if (raw[0] == '"' && raw[i] == '\\' && i + 2 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

std::string ReadOsRelease() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    if (!file) continue;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  return std::string();
}

}  // namespace

namespace sysinfo {

CString OsNameFromRelease(const std::string& osRelease, const std::string& systemName) {
  std::string name, version;
  std::istringstream lines(osRelease);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = line.substr(0, eq);
    // A repeated key overwrites the earlier value, so the last one counts.
    if (key == "NAME") name = Unquote(line.substr(eq + 1));
    if (key == "VERSION_ID") version = Unquote(line.substr(eq + 1));
  }
  if (name.empty()) name = systemName;
  if (!version.empty()) name += " " + version;
  return Utf8ToUnicode(name.c_str());
}

int Is64BitMachine(const std::string& machine, int previous) {
  for (const char* m : {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64",
                        "loongarch64", "sparc64", "alpha", "ia64"})
    if (machine == m) return 1;
  for (const char* m :
       {"i386", "i486", "i586", "i686", "x86", "armv7l", "armv6l", "arm", "mips", "ppc"})
    if (machine == m) return 0;
  // An unlisted name such as armv8l leaves the earlier flag, which is 0 at the first call.
  return previous;
}

}  // namespace sysinfo

bool GetOSName() {
  OsFacts& facts = Facts();
  std::lock_guard<std::mutex> hold(facts.lock);
  if (facts.known) return true;
  struct utsname system;
  // The known flag stays false here, so a later call tries again.
  if (uname(&system) != 0) return false;
  facts.name = sysinfo::OsNameFromRelease(ReadOsRelease(), system.sysname);
  facts.is64 = sysinfo::Is64BitMachine(system.machine, facts.is64);
  facts.known = true;
  return true;
}

CString GetOSNameText() {
  OsFacts& facts = Facts();
  std::lock_guard<std::mutex> hold(facts.lock);
  return facts.name;
}

int GetOSIs64Bit() {
  OsFacts& facts = Facts();
  std::lock_guard<std::mutex> hold(facts.lock);
  return facts.is64;
}

CString GetAppDataFolder() {
  char16_t folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder) != S_OK || folder[0] == 0)
    return CString();
  return CombinePath(CString(folder), CString(u"Lumetra"));
}
