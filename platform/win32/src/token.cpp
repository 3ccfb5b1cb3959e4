// Access tokens over user and group ids, and starting a process as a token's
// user. The desktop user of an elevated process is the one its elevation
// came from (sudo's SUDO_UID/SUDO_GID, pkexec's PKEXEC_UID); the shell's
// desktop window and process stand for that user's session.
#include "win32/token.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "internal.h"
#include "token_internal.h"
#include "win32/files.h"
#include "win32/text.h"

// Turns Unix identities into token objects behind handles. OpenProcessToken fills one from this
// process, from the variables an elevation left behind, or from /proc; the query, duplicate and
// adjust calls then work on that stored snapshot. CreateProcessWithTokenW prepares arguments,
// environment and an open program before fork, and RunChild switches ids and executes in the
// child, sending an errno back through a pipe on failure. Privileges recorded in a token play no
// part in that start. The version and registry calls at the end stand apart from tokens.
extern char** environ;

using win32::detail::AddHandle;
using win32::detail::GetAs;
using win32::detail::KObject;

namespace {

const uint32_t kShellWindow = 0x7FFFFF00u;
// Above any pid the system hands out (at most 2^22).
const DWORD kShellProcess = 0x7FFFFFF0u;

// Both ids default to 0, which is root, so whoever fills an identity must set both or report
// failure, as DesktopUser and ProcessIdentity do.
struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string name;
  std::string home;
};

class TokenObject : public KObject {
 public:
  Identity who;
  // LowPart values of the privileges switched on by AdjustTokenPrivileges; a newly opened token
  // has none.
  std::set<DWORD> enabled;
};

// Carries no data: its type alone tells OpenProcessToken to look up the desktop user instead of a
// real pid.
class ShellProcessObject : public KObject {};

// A decimal id as the elevation tools write it; false for anything else.
bool ParseId(const char* text, unsigned long* out) {
  // Ten digits are enough for any value under the bound below. The digit loop is needed because
  // strtoul itself would accept leading blanks and a sign.
  if (!text || !*text || std::strlen(text) > 10) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  *out = std::strtoul(text, nullptr, 10);
  // The bound is exclusive: 2147483646 passes, 2147483647 does not. It also keeps out 4294967295,
  // which as a 32-bit id is -1, the value several id calls take as "leave unchanged".
  return *out < 0x7FFFFFFFul;
}

// Needs who.uid set beforehand and leaves ids and groups alone. A uid without an account still
// gets usable text: 1234 becomes the name "1234" with the home "/".
void FillFromPasswd(Identity& who) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  // The strings pw points to live in this buffer, so they are copied into who before it goes away.
  std::vector<char> buffer(16384);
  if (getpwuid_r(who.uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found) {
    who.name = pw.pw_name;
    who.home = pw.pw_dir;
  } else {
    who.name = std::to_string(who.uid);
    who.home = "/";
  }
}

// The desktop user of an elevated process; false when none is named. Root
// itself, or root's group, is never a desktop user's identity.
bool DesktopUser(Identity& who) {
  // The variables count only in a process that runs as root; in any other one, callers see no
  // desktop user at all.
  if (geteuid() != 0) return false;
  unsigned long uid = 0, gid = 0;
  const char* sudoUid = std::getenv("SUDO_UID");
  const bool sudo = sudoUid && *sudoUid;
  // SUDO_UID wins when both are set, and an unreadable one fails the call instead of falling back
  // to PKEXEC_UID. An unset variable reaches ParseId as null and is refused there.
  if (!ParseId(sudo ? sudoUid : std::getenv("PKEXEC_UID"), &uid) || uid == 0) return false;
  who = Identity();
  who.uid = static_cast<uid_t>(uid);
  FillFromPasswd(who);
  // Looked up again because FillFromPasswd keeps only name and home, while the primary group and
  // the account name are needed below.
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const bool known = getpwuid_r(who.uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found;
  // SUDO_GID is used only together with SUDO_UID. Otherwise the account's own primary group
  // serves, and without an account there is no group to run with, so the call fails.
  if (sudo && ParseId(std::getenv("SUDO_GID"), &gid)) {
    who.gid = static_cast<gid_t>(gid);
  } else if (known) {
    who.gid = pw.pw_gid;
  } else {
    return false;
  }
  if (who.gid == 0) return false;
  // The primary group goes first and the loop below skips it, so it is not listed twice. Group 0
  // is skipped too: with gid 1000, a list of 1000, 27, 0 ends as 1000, 27.
  who.groups.assign(1, who.gid);
  if (known) {
    int count = 64;
    std::vector<gid_t> list(static_cast<size_t>(count));
    // When the array is too small, getgrouplist returns -1 and stores the count it needs, so a
    // user in 70 groups gets a second try with 70 places. If that fails as well, only the primary
    // group remains.
    if (getgrouplist(pw.pw_name, who.gid, list.data(), &count) < 0) {
      list.resize(static_cast<size_t>(count));
      if (getgrouplist(pw.pw_name, who.gid, list.data(), &count) < 0) count = 0;
    }
    for (int i = 0; i < count; ++i)
      if (list[static_cast<size_t>(i)] != 0 && list[static_cast<size_t>(i)] != who.gid)
        who.groups.push_back(list[static_cast<size_t>(i)]);
  }
  return true;
}

Identity OwnIdentity() {
  Identity who;
  // The effective ids are taken, the same ones CreateProcessWithTokenW later compares a token
  // with.
  who.uid = geteuid();
  who.gid = getegid();
  // A size of 0 makes getgroups return the count without writing anything. If the second call
  // returns a different number, the list is dropped, not kept half filled.
  const int n = getgroups(0, nullptr);
  if (n > 0) {
    who.groups.resize(static_cast<size_t>(n));
    if (getgroups(n, who.groups.data()) != n) who.groups.clear();
  }
  FillFromPasswd(who);
  return who;
}

// The effective ids of another process, from the system's status file.
bool ProcessIdentity(int pid, Identity& who) {
  // If the process is gone, the file does not open, the loop never runs and both flags stay false,
  // so the caller gets a failure.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool uid = false, gid = false;
  while (std::getline(in, line)) {
    // The numbers start after the colon, and a line without one gives an empty stream. "Uid: 1000
    // 0 0 0" reads as real 1000 and effective 0, of which the effective one is kept.
    std::istringstream fields(line.substr(line.find(':') == std::string::npos ? line.size()
                                                                             : line.find(':') + 1));
    unsigned long real = 0, effective = 0;
    if (line.rfind("Uid:", 0) == 0 && (fields >> real >> effective)) {
      who.uid = static_cast<uid_t>(effective);
      uid = true;
    } else if (line.rfind("Gid:", 0) == 0 && (fields >> real >> effective)) {
      who.gid = static_cast<gid_t>(effective);
      gid = true;
    } else if (line.rfind("Groups:", 0) == 0) {
      unsigned long g = 0;
      while (fields >> g) who.groups.push_back(static_cast<gid_t>(g));
    }
  }
  // Name and home depend on the uid, so they wait until it has been read. Both ids must have been
  // found, since a missing one would still hold the default 0.
  if (uid) FillFromPasswd(who);
  return uid && gid;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Translates the errno the child sent through the pipe. A failed chdir arrives here as well as a
// failed exec, so a missing working folder also reads as ERROR_FILE_NOT_FOUND.
DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_BAD_FORMAT;
  }
}

// The environment of a process started as the user: this one with the
// user's own home, names and runtime folder.
std::vector<std::string> UserEnvironment(const Identity& who) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('='));
    // Dropped first so that the values appended below are the only ones; with duplicates it would
    // be up to the program which one it reads.
    if (key == "HOME" || key == "USER" || key == "LOGNAME" || key == "XDG_RUNTIME_DIR") continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + who.home);
  env.push_back("USER=" + who.name);
  env.push_back("LOGNAME=" + who.name);
  const std::string runtime = "/run/user/" + std::to_string(who.uid);
  struct stat st {};
  // The folder is named only if it exists and belongs to the user. Otherwise the child gets no
  // XDG_RUNTIME_DIR, not this process's one.
  if (stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == who.uid)
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
  return env;
}

// A bare program name looked up along PATH; empty when not found.
std::string SearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  // The test is <= so that a trailing colon still yields a last, empty entry, which means the
  // current folder. "/bin:" is searched as "/bin" and then ".".
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    // Folders and files without execute permission are passed over, so that a later entry can
    // still match.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::string();
}

// Child side after fork: only async-signal-safe calls until exec.
[[noreturn]] void RunChild(const Identity& who, bool change, const std::string& path, int program,
                           char* const* argv, char* const* envp, const std::string& cwd,
                           int report, long maxFd) {
  // All data was built before fork: another thread may have held the allocator's lock at that
  // moment, and in the child nobody would ever release it.
  int error = 0;
  // The signal mask survives exec, so signals blocked in this process would stay blocked in the
  // new program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing this process holds open goes to the child but the standard three.
  if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0) {
    // Used where the system lacks close_range or its flag. Marking the descriptors instead of
    // closing them keeps the program and the pipe usable until exec.
    for (long fd = 3; fd < maxFd; ++fd)
      if (fd != report) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  }
  if (change) {
    // The order matters: groups, then gid, then uid, because once setuid has given up root the
    // other two calls would be refused.
    if (setgroups(who.groups.size(), who.groups.data()) != 0 || setgid(who.gid) != 0 ||
        setuid(who.uid) != 0) {
      error = errno ? errno : EPERM;
    } else if (getuid() != who.uid || geteuid() != who.uid || getgid() != who.gid ||
               getegid() != who.gid || (who.uid != 0 && (setuid(0) == 0 || seteuid(0) == 0))) {
      // Reached when the ids are not the requested ones, or when root could be taken back after
      // the switch; the program must not run then. The attempt is left out for uid 0, where it
      // would rightly succeed.
      error = EPERM;
    }
  }
  // The folder is entered after the switch, so the user's own permissions decide whether it can
  // be.
  if (!error && !cwd.empty() && chdir(cwd.c_str()) != 0) error = errno;
  if (!error) {
    fexecve(program, argv, envp);
    // A script cannot run from a descriptor that closes on exec: by its path then.
    if (errno == ENOENT) execve(path.c_str(), argv, envp);
    error = errno;
  }
  // The write end closes on exec, so the parent reads either this errno or end of file, which
  // means the program is running.
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be written a second time.
  _exit(127);
}

}  // namespace

namespace win32 {
namespace detail {

uint32_t ShellWindowHandle() {
  Identity who;
  // Nothing is cached, so the answer follows the current effective uid and environment at each
  // call.
  return DesktopUser(who) ? kShellWindow : 0;
}

bool ShellWindowRecord(uint32_t h, WindowRecord& out) {
  if (h != kShellWindow || !ShellWindowHandle()) return false;
  out = WindowRecord();
  out.pid = static_cast<int>(kShellProcess);
  out.tid = kShellProcess;
  out.className = u"Progman";
  out.title = u"Program Manager";
  return true;
}

DWORD ShellProcessId() { return kShellProcess; }

HANDLE OpenShellProcess(BOOL inherit) {
  // Serves only as a test here; OpenProcessToken looks the user up again when the token is opened.
  Identity who;
  if (!DesktopUser(who)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return AddHandle(std::make_shared<ShellProcessObject>(), inherit != FALSE);
}

}  // namespace detail
}  // namespace win32

BOOL OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  auto t = std::make_shared<TokenObject>();
  if (process == GetCurrentProcess()) {
    t->who = OwnIdentity();
  } else if (std::dynamic_pointer_cast<ShellProcessObject>(win32::detail::GetObject(process))) {
    if (!DesktopUser(t->who)) return Fail(ERROR_NO_TOKEN);
  } else {
    const DWORD pid = GetProcessId(process);
    if (!pid) return Fail(ERROR_INVALID_HANDLE);
    if (!ProcessIdentity(static_cast<int>(pid), t->who)) return Fail(ERROR_ACCESS_DENIED);
  }
  *token = AddHandle(t);
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size,
                         PDWORD returned) {
  auto t = GetAs<TokenObject>(token);
  if (!t) return Fail(ERROR_INVALID_HANDLE);
  DWORD needed = 0;
  switch (kind) {
    case TokenElevation:
      needed = sizeof(TOKEN_ELEVATION);
      break;
    case TokenIntegrityLevel:
      needed = sizeof(TOKEN_MANDATORY_LABEL) + sizeof(SID);
      break;
    case TokenUser:
      // SID has room for one sub-authority and a user's SID needs two, hence the extra DWORD.
      needed = sizeof(TOKEN_USER) + sizeof(SID) + sizeof(DWORD);
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  // Set before the buffer is checked, so that a caller can first ask with no buffer, learn the
  // size from the failed call and then come back with enough room.
  if (returned) *returned = needed;
  if (!info || size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // Zeroing the block lets the code below set only the last byte of each identifier authority.
  std::memset(info, 0, needed);
  auto* bytes = static_cast<BYTE*>(info);
  if (kind == TokenElevation) {
    static_cast<TOKEN_ELEVATION*>(info)->TokenIsElevated = t->who.uid == 0 ? 1 : 0;
    return TRUE;
  }
  if (kind == TokenIntegrityLevel) {
    auto* label = static_cast<TOKEN_MANDATORY_LABEL*>(info);
    auto* sid = reinterpret_cast<SID*>(bytes + sizeof(TOKEN_MANDATORY_LABEL));
    sid->Revision = 1;
    sid->SubAuthorityCount = 1;
    sid->IdentifierAuthority.Value[5] = 16;  // the mandatory label authority
    sid->SubAuthority[0] =
        t->who.uid == 0 ? SECURITY_MANDATORY_HIGH_RID : SECURITY_MANDATORY_MEDIUM_RID;
    // The SID lies in the caller's buffer right behind the struct, so the pointer is good only as
    // long as that buffer stays in place.
    label->Label.Sid = sid;
    label->Label.Attributes = 0x20;  // SE_GROUP_INTEGRITY
    return TRUE;
  }
  // A Unix user's SID: S-1-22-1-<uid>.
  auto* user = static_cast<TOKEN_USER*>(info);
  auto* sid = reinterpret_cast<SID*>(bytes + sizeof(TOKEN_USER));
  sid->Revision = 1;
  sid->SubAuthorityCount = 2;
  sid->IdentifierAuthority.Value[5] = 22;
  // Uid 1000 gives sub-authorities 1 and 1000, that is S-1-22-1-1000.
  DWORD* sub = sid->SubAuthority;
  sub[0] = 1;
  sub[1] = static_cast<DWORD>(t->who.uid);
  user->User.Sid = sid;
  return TRUE;
}

BOOL DuplicateTokenEx(HANDLE token, DWORD, LPSECURITY_ATTRIBUTES, SECURITY_IMPERSONATION_LEVEL,
                      TOKEN_TYPE, PHANDLE duplicate) {
  if (!duplicate) return Fail(ERROR_INVALID_PARAMETER);
  auto t = GetAs<TokenObject>(token);
  if (!t) return Fail(ERROR_INVALID_HANDLE);
  // The copy has its own identity and privilege set, so adjusting one token later leaves the other
  // as it was.
  auto copy = std::make_shared<TokenObject>(*t);
  *duplicate = AddHandle(copy);
  return TRUE;
}

PUCHAR GetSidSubAuthorityCount(PSID sid) {
  return sid ? &static_cast<SID*>(sid)->SubAuthorityCount : nullptr;
}

PDWORD GetSidSubAuthority(PSID sid, DWORD index) {
  // Points into the SID itself, and index must be below its sub-authority count. The integrity
  // label built above has one entry, so its level is at index 0.
  return sid ? &static_cast<SID*>(sid)->SubAuthority[0] + index : nullptr;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
  static const struct {
    const char16_t* name;
    DWORD value;
  } kPrivileges[] = {
      {u"SeCreateTokenPrivilege", 2},        {u"SeAssignPrimaryTokenPrivilege", 3},
      {u"SeIncreaseQuotaPrivilege", 5},      {u"SeTcbPrivilege", 7},
      {u"SeSecurityPrivilege", 8},           {u"SeBackupPrivilege", 17},
      {u"SeRestorePrivilege", 18},           {u"SeShutdownPrivilege", 19},
      {u"SeDebugPrivilege", 20},             {u"SeChangeNotifyPrivilege", 23},
      {u"SeImpersonatePrivilege", 29},       {u"SeIncreaseWorkingSetPrivilege", 33},
  };
  if (!name || !luid) return Fail(ERROR_INVALID_PARAMETER);
  // Only the local system is served, given as null or as an empty name.
  if (systemName && *systemName) return Fail(ERROR_NOT_SUPPORTED);
  for (const auto& p : kPrivileges) {
    if (lstrcmpiW(p.name, name) == 0) {
      luid->LowPart = p.value;
      luid->HighPart = 0;
      return TRUE;
    }
  }
  return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES state, DWORD,
                           PTOKEN_PRIVILEGES previous, PDWORD returned) {
  auto t = GetAs<TokenObject>(token);
  if (!t) return Fail(ERROR_INVALID_HANDLE);
  if (returned) *returned = 0;
  if (previous) previous->PrivilegeCount = 0;
  if (disableAll) {
    t->enabled.clear();
  } else if (state) {
    // Windows also reports privileges a token lacks as success with ERROR_NOT_ALL_ASSIGNED, so
    // callers must check the last error, not just the result. A token whose uid is not 0 is
    // treated as holding none.
    if (t->who.uid != 0) {
      SetLastError(ERROR_NOT_ALL_ASSIGNED);
      return TRUE;
    }
    for (DWORD i = 0; i < state->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = (&state->Privileges[0])[i];
      if (p.Attributes & SE_PRIVILEGE_ENABLED) {
        t->enabled.insert(p.Luid.LowPart);
      } else {
        t->enabled.erase(p.Luid.LowPart);
      }
    }
  }
  // Cleared on purpose, since a stale error would look like a partial assignment.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CreateProcessWithTokenW(HANDLE token, DWORD, LPCWSTR applicationName, LPWSTR commandLine,
                             DWORD, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW,
                             LPPROCESS_INFORMATION pi) {
  auto t = GetAs<TokenObject>(token);
  if (!t) return Fail(ERROR_INVALID_HANDLE);
  // A caller's own environment block is refused, not ignored: the child gets the one
  // UserEnvironment builds.
  if (!pi || (!applicationName && !commandLine) || environment)
    return Fail(ERROR_INVALID_PARAMETER);
  const Identity who = t->who;
  // With matching ids no switch is needed, so an ordinary process can start programs as itself.
  // Any other uid or gid takes root.
  const bool change = who.uid != geteuid() || who.gid != getegid();
  if (change && geteuid() != 0) return Fail(ERROR_PRIVILEGE_NOT_HELD);
  std::string path;
  std::vector<std::string> args;
  if (!win32::detail::ResolveCommand(applicationName, commandLine, path, args)) return FALSE;
  std::vector<char*> argv;
  // argv and envp point into args and envStore, so neither vector may change from here until the
  // fork.
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> envStore = UserEnvironment(who);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  const std::string cwd =
      currentDirectory && *currentDirectory ? win32::PosixPath(currentDirectory) : std::string();
  // Only a bare name is searched for; a path with a slash is used as it is.
  if (path.find('/') == std::string::npos) path = SearchPath(path);
  // The program is opened before the ids change: the copy runs the very file
  // chosen here, whatever happens to the path meanwhile.
  const int program = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (program < 0) return Fail(ERROR_FILE_NOT_FOUND);
  const long maxFd = sysconf(_SC_OPEN_MAX) > 0 ? sysconf(_SC_OPEN_MAX) : 1024;

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(program);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(program);
    close(report[0]);
    close(report[1]);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (pid == 0)
    RunChild(who, change, path, program, argv.data(), envp.data(), cwd, report[1], maxFd);
  close(program);
  // The parent's copy of the write end must go before the read, or end of file would never come
  // and the read would wait forever.
  close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    // Blocks until the child has either executed the program, giving 0 bytes, or sent its errno.
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    // The child never ran the program: collect it now.
    waitpid(pid, nullptr, 0);
    return Fail(ErrorOf(error));
  }
  return win32::detail::AdoptChildProcess(pid, pi) ? TRUE : FALSE;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)))
    return Fail(ERROR_INVALID_PARAMETER);
  // The caller's size field tells which of the two structs it passed and so how much may be
  // cleared. The field itself is skipped and keeps its value.
  const DWORD size = info->dwOSVersionInfoSize;
  std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 19045;
  info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  if (size == sizeof(OSVERSIONINFOEXW)) reinterpret_cast<OSVERSIONINFOEXW*>(info)->wProductType = 1;
  return TRUE;
}

DWORD SHGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, LPDWORD type, LPVOID data,
                  LPDWORD size) {
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyExW(key, subKey, 0, KEY_READ, &opened);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  status = RegQueryValueExW(opened, value, nullptr, type, static_cast<LPBYTE>(data), size);
  // Closed whether or not the read succeeded; the caller gets the status of the read, not of the
  // close.
  RegCloseKey(opened);
  return static_cast<DWORD>(status);
}
