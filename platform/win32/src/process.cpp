/*
 * Implements Win32 process, pipe and standard-handle calls on Linux, with pidfds standing for
 * processes. A launch resolves the command line into a path and arguments, builds the environment
 * and descriptor actions, spawns the child and wraps its pid in a ProcessObject, which later calls
 * fetch again from the handle. The kernel gives out a child's exit status once, so it is collected
 * under g_exitMutex into a table by pid that every handle to that child reads. A requested
 * termination code is stored in a second table before the kill, for the later collection to pick
 * up. Pipes and standard streams are FileObjects, which CreateProcessW can place on a child's
 * descriptors 0 to 2.
 */
#include "win32/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "internal.h"
#include "token_internal.h"
#include "win32/files.h"
#include "win32/module.h"
#include "win32/text.h"

extern char** environ;

using win32::detail::AddHandle;
using win32::detail::FileObject;
using win32::detail::GetAs;
using win32::detail::KObject;

namespace {

// Exit codes known for children of this process, by pid; and codes asked by TerminateProcess.
std::mutex g_exitMutex;
// Allocated once and never deleted, so a ProcessObject destroyed during static destruction can
// still use it. Hold g_exitMutex while touching this map or the next one.
std::map<int, DWORD>& ExitCodes() {
  static auto* m = new std::map<int, DWORD>;
  return *m;
}
// A child killed by SIGKILL reports only the signal, so the code the caller asked for has to be
// remembered here. Reap removes the entry when it collects the status.
std::map<int, DWORD>& TerminateCodes() {
  static auto* m = new std::map<int, DWORD>;
  return *m;
}

// Turns a fatal signal into the code a Windows parent would expect, for example SIGFPE into
// 0xC0000094, integer division by zero. A signal without a case of its own, such as a SIGKILL sent
// from elsewhere, gives 1.
DWORD CodeFromSignal(int sig) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
      return 0xC0000005u;  // access violation
    case SIGILL:
      return 0xC000001Du;
    case SIGFPE:
      return 0xC0000094u;
    case SIGABRT:
      return 3u;  // what abort() exits with on Windows
    default:
      return 1u;
  }
}

// One process, held by pidfd and not just by number, so a pid that the kernel hands out again
// cannot redirect a wait or a signal. The child flag decides whether an exit status may be
// collected, since the kernel gives that only to the parent.
class ProcessObject : public KObject {
 public:
  // The last chance to collect an ended child through this object, so it must come before the
  // close: waitid needs the open pidfd. Reap does not block, so destroying the object of a running
  // child returns at once.
  ~ProcessObject() override {
    if (pidfd >= 0) {
      Reap();
      close(pidfd);
    }
  }
  int WaitFd() override { return pidfd; }
  // Reap: collects the exit status of a child that has ended (once per pid).
  void Reap() {
    if (!child) return;
    std::lock_guard<std::mutex> lock(g_exitMutex);
    // Another handle to the same child may have collected the status already. A second waitid
    // would find nothing, so the first record stands.
    if (ExitCodes().count(pid)) return;
    siginfo_t si{};
    // WNOHANG makes this a check and not a wait. With no ended child the call still succeeds but
    // leaves si_pid at 0, which is why si starts zeroed and is tested below.
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &si, WEXITED | WNOHANG) !=
        0)
      return;
    if (si.si_pid == 0) return;  // still running
    DWORD code = 0;
    auto t = TerminateCodes().find(pid);
    // A normal exit keeps its own status even if TerminateProcess was called meanwhile: a child
    // that returned 5 just before the kill reports 5. The requested code counts only when a signal
    // ended the child.
    if (si.si_code == CLD_EXITED) {
      code = static_cast<DWORD>(si.si_status);
    } else if (t != TerminateCodes().end()) {
      code = t->second;
    } else {
      code = CodeFromSignal(si.si_status);
    }
    if (t != TerminateCodes().end()) TerminateCodes().erase(t);
    ExitCodes()[pid] = code;
  }
  // A pidfd polls readable once its process has ended, and the zero timeout makes this an instant
  // check. It collects nothing and also works for processes that are not children.
  bool Ended() {
    pollfd p{pidfd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  // Owned by this object; -1 means none was opened, and the destructor then skips both steps.
  int pidfd = -1;
  int pid = 0;
  bool child = false;
};

// Returns -1 on failure. The kernel marks a pidfd close-on-exec, so spawned programs do not
// receive it.
int PidfdOpen(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

std::string Quote(const std::u16string& arg) {
  return win32::Utf16ToUtf8(win32::QuoteArgument(arg));
}

}  // namespace

// Quotes one argument so that SplitCommandLine, reading it after the program name, gives back the
// same text. Backslashes matter only before a quote, so they are counted and written out when the
// next character is known. For example x"y becomes "x\"y", and an empty argument becomes a pair of
// quotes, as it would vanish otherwise.
std::u16string win32::QuoteArgument(const std::u16string& arg) {
  const std::u16string& a = arg;
  if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string::npos) return a;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : a) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Doubling the pending backslashes keeps them literal and the extra one escapes the quote:
      // one backslash and a quote come out as three backslashes and a quote.
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

namespace {

// Walks strings laid end to end, each with its own terminator, until an empty one marks the end of
// the block. A=1, NUL, B=2, NUL, NUL gives two entries. The caller must pass a non-null block that
// ends this way.
std::vector<std::string> EnvironmentBlock(LPVOID env, bool unicode) {
  std::vector<std::string> out;
  if (unicode) {
    for (auto* p = static_cast<const char16_t*>(env); *p; p += win32::WideLength(p) + 1) {
      out.push_back(win32::Utf16ToUtf8(p));
    }
  } else {
    for (auto* p = static_cast<const char*>(env); *p; p += std::strlen(p) + 1) out.push_back(p);
  }
  return out;
}

}  // namespace

namespace win32 {

// Splits a command line by the Windows rules, with the program name read differently from the
// rest. A blank line gives an empty vector; otherwise element 0 is the program name.
std::vector<std::u16string> SplitCommandLine(const std::u16string& cl) {
  std::vector<std::u16string> out;
  size_t i = 0;
  const size_t n = cl.size();
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (i < n && blank(cl[i])) ++i;
  if (i >= n) return out;
  // The program name: quoted or up to the first blank, no escapes.
  std::u16string first;
  // Backslashes stay literal here, so a quoted folder path ending in one still closes at its
  // quote. A missing closing quote takes the rest of the line.
  if (cl[i] == u'"') {
    ++i;
    while (i < n && cl[i] != u'"') first.push_back(cl[i++]);
    if (i < n) ++i;
  } else {
    while (i < n && !blank(cl[i])) first.push_back(cl[i++]);
  }
  out.push_back(first);
  for (;;) {
    while (i < n && blank(cl[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(cl[i]))) {
      // A run of backslashes is halved only when a quote follows. Three and a quote give one
      // backslash and a literal quote; two and a quote give one backslash, and the quote is left
      // for the next round to open or close quoting. In a\b the single one is copied.
      if (cl[i] == u'\\') {
        size_t b = 0;
        while (i < n && cl[i] == u'\\') ++b, ++i;
        if (i < n && cl[i] == u'"') {
          arg.append(b / 2, u'\\');
          if (b % 2) {
            arg.push_back(u'"');
            ++i;
          }
        } else {
          arg.append(b, u'\\');
        }
      } else if (cl[i] == u'"') {
        // Inside quotes, a doubled quote stands for one literal quote and quoting goes on, so
        // "a""b c" is the single argument a"b c.
        if (quoted && i + 1 < n && cl[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(cl[i++]);
      }
    }
    // Pushed even when empty, so a pair of quotes yields an empty argument.
    out.push_back(arg);
  }
  return out;
}

}  // namespace win32

// Returns the pointers and their texts in one block, which the caller frees with a single
// LocalFree of the result. The pointer array comes first, with a null entry at its end, and the
// strings follow it.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argc) {
  if (!commandLine || !argc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto args = win32::SplitCommandLine(commandLine);
  // A blank command line yields the path of the running program as the only argument.
  if (args.empty()) {
    char16_t self[4096];
    DWORD len = GetModuleFileNameW(nullptr, self, 4096);
    args.push_back(std::u16string(self, len));
  }
  // For the arguments ab and c with 8-byte pointers this is 3 * 8 bytes of pointers plus (3 + 2) *
  // 2 bytes of text, 34 in all.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (auto& a : args) bytes += (a.size() + 1) * sizeof(char16_t);
  auto* block = static_cast<char*>(std::malloc(bytes));
  if (!block) return nullptr;
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<char16_t*>(block + (args.size() + 1) * sizeof(LPWSTR));
  for (size_t k = 0; k < args.size(); ++k) {
    argv[k] = text;
    std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(char16_t));
    text += args[k].size() + 1;
  }
  argv[args.size()] = nullptr;
  *argc = static_cast<int>(args.size());
  return argv;
}

void* LocalFree(void* memory) {
  std::free(memory);
  return nullptr;
}

// Rebuilds a Windows command line from the NUL-separated arguments in /proc, quoting each so that
// it splits again: prog and "a b" stay two arguments. It is built on the first call and kept in a
// static, so the returned pointer stays valid between calls.
LPCWSTR GetCommandLineW() {
  static const std::u16string line = [] {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string out;
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\0', pos);
      // The last argument may lack its NUL; the rest of the data is then taken as the argument.
      if (end == std::string::npos) end = all.size();
      if (!out.empty()) out.push_back(' ');
      out += Quote(win32::Utf8ToUtf16(all.substr(pos, end - pos)));
      pos = end + 1;
    }
    return win32::Utf8ToUtf16(out);
  }();
  return line.c_str();
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW si,
                    LPPROCESS_INFORMATION pi) {
  if (!pi || (!applicationName && !commandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The spawned program starts running at once, so a suspended start is refused before anything is
  // launched.
  if (creationFlags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::string path;
  std::vector<std::string> argStore;
  if (!win32::detail::ResolveCommand(applicationName, commandLine, path, argStore)) return FALSE;
  // argv only points into argStore, as envp does into envStore, so both stores must stay unchanged
  // until the spawn returns.
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  std::vector<char*> envp;
  // Without a block from the caller the child gets this process's current environment; a given
  // block replaces it entirely.
  char** envArg = environ;
  if (environment) {
    envStore = EnvironmentBlock(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0);
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    envArg = envp.data();
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  std::vector<std::shared_ptr<FileObject>> keep;  // hold the descriptors until the spawn is done
  // Redirection needs both the flag and inheritHandles. Without them the child keeps this
  // process's descriptors 0 to 2.
  if (si && (si->dwFlags & STARTF_USESTDHANDLES) && inheritHandles) {
    HANDLE std3[3] = {si->hStdInput, si->hStdOutput, si->hStdError};
    for (int k = 0; k < 3; ++k) {
      std::shared_ptr<FileObject> f;
      if (std3[k] && std3[k] != INVALID_HANDLE_VALUE) f = GetAs<FileObject>(std3[k]);
      if (f) {
        keep.push_back(f);
        posix_spawn_file_actions_adddup2(&fa, f->fd, k);
      } else {
        // A missing or unusable handle becomes /dev/null, so the child never starts with one of
        // its standard descriptors closed, where the next file it opens would land.
        posix_spawn_file_actions_addopen(&fa, k, "/dev/null", k == 0 ? O_RDONLY : O_WRONLY, 0);
      }
    }
  }
  std::string cwd;
  if (currentDirectory && *currentDirectory) {
    cwd = win32::PosixPath(currentDirectory);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives exec, so without this the child would start with whatever signals the
  // calling thread has blocked.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // A bare name is looked up along PATH; a path with a slash is used as it is.
  int rc = path.find('/') == std::string::npos
               ? posix_spawnp(&pid, path.c_str(), &fa, &attr, argv.data(), envArg)
               : posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), envArg);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND
                              : (rc == EACCES ? ERROR_ACCESS_DENIED : ERROR_BAD_FORMAT));
    return FALSE;
  }
  return win32::detail::AdoptChildProcess(pid, pi) ? TRUE : FALSE;
}

bool win32::detail::ResolveCommand(LPCWSTR applicationName, LPCWSTR commandLine,
                                   std::string& path, std::vector<std::string>& argv) {
  // Chooses the program and builds the child's arguments. applicationName wins over the first word
  // of the command line, but that word still counts as the program name and is dropped:
  // application tool with the line "x -v" gives the resolved path and -v.
  std::vector<std::u16string> args = win32::SplitCommandLine(commandLine ? commandLine : u"");
  std::u16string program =
      applicationName ? std::u16string(applicationName) : (args.empty() ? u"" : args[0]);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  path = win32::Utf16ToUtf8(win32::MapProgramName(program));
  if (path.find('/') == std::string::npos) {
    // As on Windows, the folder of this program is searched first.
    std::string here = win32::Utf16ToUtf8(win32::ModuleFolder());
    if (!here.empty() && access((here + "/" + path).c_str(), X_OK) == 0) path = here + "/" + path;
  }
  // Keeps element 0 present when only applicationName was given, so the loop below can always
  // start at 1.
  if (args.empty()) args.push_back(program);
  argv.clear();
  argv.push_back(path);
  for (size_t k = 1; k < args.size(); ++k) argv.push_back(win32::Utf16ToUtf8(args[k]));
  return true;
}

// Takes over a freshly spawned child of this process. The pidfd is opened while the child is still
// uncollected, so even if it has already ended its pid cannot have passed to another process.
bool win32::detail::AdoptChildProcess(int pid, LPPROCESS_INFORMATION pi) {
  auto p = std::make_shared<ProcessObject>();
  p->pid = pid;
  p->child = true;
  p->pidfd = PidfdOpen(pid);
  if (p->pidfd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Both handles are made from the same object, so the thread handle also stands for the whole
  // process. On Linux the main thread's id equals the pid, hence the equal ids.
  pi->hProcess = AddHandle(p);
  pi->hThread = AddHandle(p);
  pi->dwProcessId = static_cast<DWORD>(pid);
  pi->dwThreadId = static_cast<DWORD>(pid);
  return true;
}

// The access mask is ignored. The shell's process id is answered separately; for others, failure
// to open a pidfd means there is no such process to open.
HANDLE OpenProcess(DWORD, BOOL inherit, DWORD processId) {
  if (processId == win32::detail::ShellProcessId()) return win32::detail::OpenShellProcess(inherit);
  auto p = std::make_shared<ProcessObject>();
  p->pid = static_cast<int>(processId);
  p->pidfd = PidfdOpen(p->pid);
  if (p->pidfd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A child of ours can be reaped through this handle too.
  std::ifstream st("/proc/" + std::to_string(processId) + "/stat");
  std::string line;
  if (std::getline(st, line)) {
    // The name in parentheses may itself contain blanks and parentheses, so parsing starts after
    // the last one. For "42 (a) b) S 7" that leaves state S and parent 7.
    size_t close = line.rfind(')');
    if (close != std::string::npos) {
      char state = 0;
      int ppid = 0;
      sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
      p->child = ppid == getpid();
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_exitMutex);
    if (ExitCodes().count(p->pid)) p->child = true;
  }
  return AddHandle(p, inherit != FALSE);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == GetCurrentProcess()) {
    // At once, as on Windows: no exit handlers, no buffers flushed.
    win32::detail::RemoveProcessSocket();
    _exit(static_cast<int>(exitCode));
  }
  auto p = GetAs<ProcessObject>(process);
  if (!p) return FALSE;
  // Checked before the code is stored, so an ended process leaves no entry behind in
  // TerminateCodes.
  if (p->Ended()) {
    SetLastError(ERROR_ACCESS_DENIED);  // as on Windows for a process that has ended
    return FALSE;
  }
  {
    // Stored before the signal goes out: another thread could collect the child right after the
    // kill and must find the code.
    std::lock_guard<std::mutex> lock(g_exitMutex);
    TerminateCodes()[p->pid] = exitCode;
  }
  if (syscall(SYS_pidfd_send_signal, p->pidfd, SIGKILL, nullptr, 0) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// A running process reports STILL_ACTIVE. An ended child is collected first; a process whose
// status this one cannot collect has no record and reports 0.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) return FALSE;
  if (process == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto p = GetAs<ProcessObject>(process);
  if (!p) return FALSE;
  if (!p->Ended()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  // Must run before the lock below, because Reap takes the same non-recursive mutex.
  p->Reap();
  std::lock_guard<std::mutex> lock(g_exitMutex);
  auto it = ExitCodes().find(p->pid);
  *exitCode = it != ExitCodes().end() ? it->second : 0;
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  if (process == GetCurrentProcess()) return GetCurrentProcessId();
  auto p = GetAs<ProcessObject>(process);
  return p ? static_cast<DWORD>(p->pid) : 0;
}

void ExitProcess(UINT exitCode) {
  // The program's own static destructors do not run, as on Windows; output is flushed.
  std::fflush(nullptr);
  win32::detail::RemoveProcessSocket();
  _exit(static_cast<int>(exitCode));
}

BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES sa, DWORD size) {
  if (!readPipe || !writePipe) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fds[2];
  // Close-on-exec keeps both ends out of unrelated children, where a stray write end would stop
  // the reader from ever seeing the end of the data. CreateProcessW passes an end on by
  // duplicating it.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The size is a wish: the kernel rounds it up, and a refusal leaves the default capacity in
  // place.
  if (size > 0) fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(size));
  auto r = std::make_shared<FileObject>();
  auto w = std::make_shared<FileObject>();
  r->fd = fds[0];
  w->fd = fds[1];
  const bool inherit = sa && sa->bInheritHandle;
  *readPipe = AddHandle(r, inherit);
  *writePipe = AddHandle(w, inherit);
  return TRUE;
}

// Returns what one read delivers, which may be less than asked.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  if (read) *read = 0;
  auto f = GetAs<FileObject>(file);
  if (!f || (!buffer && toRead)) return FALSE;
  ssize_t n;
  do {
    n = ::read(f->fd, buffer, toRead);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Zero bytes for a non-zero request means the end of the data, reported as a broken pipe. A
  // request for zero bytes succeeds.
  if (n == 0 && toRead > 0) {
    SetLastError(ERROR_BROKEN_PIPE);
    return FALSE;
  }
  if (read) *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  auto f = GetAs<FileObject>(file);
  if (!f || (!buffer && toWrite)) return FALSE;
  // A closed reader must give an error, not kill the process with SIGPIPE.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  // Blocked for this thread only, since SIGPIPE from a write goes to the writing thread. The old
  // mask is kept because the caller may have blocked it already.
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  const char* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  bool ok = true;
  // Goes on after short writes until all is written or an error stops it; the count then tells how
  // much went out.
  while (done < toWrite) {
    ssize_t n = ::write(f->fd, p + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<DWORD>(n);
  }
  if (!ok && errno == EPIPE) {
    timespec zero{0, 0};
    // Takes the pending SIGPIPE off the thread without waiting. This has to precede the unblocking
    // below, which would otherwise deliver it.
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (written) *written = done;
  if (!ok) SetLastError(errno == EPIPE ? ERROR_NO_DATA : ERROR_INVALID_HANDLE);
  return ok ? TRUE : FALSE;
}

BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, LPDWORD read, LPDWORD available,
                   LPDWORD left) {
  auto f = GetAs<FileObject>(pipe);
  if (!f) return FALSE;
  int n = 0;
  if (ioctl(f->fd, FIONREAD, &n) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // No bytes can mean an idle writer or none left; only a hangup tells them apart. Bytes still
  // buffered after the writer closed are reported first.
  if (n == 0) {
    pollfd p{f->fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) {
      SetLastError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
  }
  // The counts are filled in before the buffer is looked at, so a caller that passes one still
  // learns how much is waiting.
  if (available) *available = static_cast<DWORD>(n);
  if (read) *read = 0;
  if (left) *left = 0;
  if (buffer && size && n > 0) {
    // Peeking at the bytes themselves is not possible on a pipe without taking them.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  static HANDLE handles[3] = {};
  static std::once_flag once;
  // The three handles are made together on the first call, so repeated calls return the same
  // values, from whichever thread.
  std::call_once(once, [] {
    for (int k = 0; k < 3; ++k) {
      auto f = std::make_shared<FileObject>();
      f->fd = k;
      f->owns = false;
      handles[k] = AddHandle(f);
    }
  });
  switch (which) {
    case STD_INPUT_HANDLE:
      return handles[0];
    case STD_OUTPUT_HANDLE:
      return handles[1];
    case STD_ERROR_HANDLE:
      return handles[2];
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
}
