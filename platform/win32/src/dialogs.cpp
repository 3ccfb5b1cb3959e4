// The file dialogs as zenity runs (argument vectors, never a shell), or the
// scripted answers of $WIN32_DIALOG_ANSWERS.
#include "win32/dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/files.h"
#include "win32/kernel.h"
#include "win32/text.h"

// Handed to posix_spawnp, so the child gets this process's environment, including the display
// settings.
extern char** environ;

namespace {

// Result of the latest GetOpenFileNameW on this thread, read by CommDlgExtendedError. 0 after a
// FALSE return means that no error was recorded, as when the user cancels.
thread_local DWORD t_dialogError = 0;

// What zenity prints at most; a longer answer is refused.
constexpr size_t kMaxAnswerBytes = 4u << 20;
// Separates the chosen files in zenity's answer (not a character of paths in practice).
const char kSeparator[] = "\x1f";

// Has three outcomes: failed, cancelled (neither flag set) and chosen. `paths` is filled only when
// `chosen` is set and can still contain empty strings.
struct DialogAnswer {
  bool chosen = false;  // false: cancelled
  bool failed = false;  // the dialog could not run
  std::vector<std::string> paths;
};

// Keeps empty parts: "a;;b" split at ";" gives "a", "" and "b", and a text without the separator
// gives one part. The separator must not be empty, or `start` would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return parts;
}

// The scripted answer: the first line of the file, the rest written back.
DialogAnswer ScriptedAnswer(const std::string& file, const std::vector<std::string>& argv) {
  {
    // Logs the arguments that zenity would have received, tab-separated and one line per dialog,
    // beside the answer file.
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) line += (i ? "\t" : "") + argv[i];
    std::ofstream log(file + ".log", std::ios::app | std::ios::binary);
    log << line << '\n';
  }
  DialogAnswer answer;
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  in.close();
  std::string text = all.str();
  // A missing or used-up answer file counts as a cancelled dialog.
  if (text.empty()) return answer;
  const size_t end = text.find('\n');
  std::string first = text.substr(0, end);
  const std::string rest = end == std::string::npos ? std::string() : text.substr(end + 1);
  // Removing the line just used lets the next dialog take the next one. The file has been read
  // completely and closed before it is truncated here.
  std::ofstream(file, std::ios::trunc | std::ios::binary) << rest;
  if (!first.empty() && first.back() == '\r') first.pop_back();
  // An empty line scripts a cancel. Contents of "/a<tab>/b", an empty line and "/c" answer three
  // dialogs: two paths, a cancel, one path.
  if (first.empty()) return answer;
  answer.chosen = true;
  answer.paths = Split(first, "\t");
  return answer;
}

// Waits for the event while this thread's messages keep being handled, as a
// modal loop does.
void PumpUntil(HANDLE done) {
  for (;;) {
    // Returns WAIT_OBJECT_0 once the event is set and the next value when messages are waiting.
    const DWORD r = MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return;
    MSG msg;
    // Empties the queue before waiting again, as one wake-up can stand for several messages.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // If the combined wait fails, a plain wait takes over: messages stop being handled, but the
    // function still does not return early.
    if (r == WAIT_FAILED) {
      WaitForSingleObject(done, INFINITE);
      return;
    }
  }
}

// Runs zenity and collects its answer; the owner is disabled meanwhile.
DialogAnswer RunZenity(HWND owner, const std::vector<std::string>& argv) {
  // With the variable set and not empty no process is started, and the owner window stays as it
  // is.
  if (const char* scripted = getenv("WIN32_DIALOG_ANSWERS"); scripted && *scripted)
    return ScriptedAnswer(scripted, argv);
  DialogAnswer answer;
  int out[2];
  // Close-on-exec keeps both pipe ends out of the started program. The duplicate made on
  // descriptor 1 does not carry the flag, so it stays open as zenity's output.
  if (pipe2(out, O_CLOEXEC) != 0) {
    answer.failed = true;
    return answer;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // Only pointers are stored, so the strings in argv must live until the spawn has returned. The
  // null entry after them ends the list.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent has to drop its copy of the write end; otherwise the read below would never see end
  // of file.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    answer.failed = true;
    return answer;
  }
  // Remembers the earlier state, so that a window the program itself had disabled is not enabled
  // afterwards.
  const bool ownerWasEnabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  // A manual-reset event that starts unset. If it cannot be created, the code below skips the
  // message loop and simply blocks in join.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string text;
  int status = -1;
  // Reading and waiting for the child block, so they run on a second thread while this one handles
  // messages. `text` and `status` are shared without a lock, which works because this thread
  // touches them only after join.
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Output past the limit is still read but dropped, so that the child does not block on a
      // full pipe. The size may pass the limit by part of a buffer, hence the >= test below.
      if (text.size() < kMaxAnswerBytes) text.append(buffer, static_cast<size_t>(n));
    }
    // Collects the exit status and removes the zombie; a wait interrupted by a signal is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (done) SetEvent(done);
  });
  if (done) PumpUntil(done);
  // Must come before the handle and the pipe are closed, since the thread uses both, and before
  // `text` and `status` are read.
  reader.join();
  if (done) CloseHandle(done);
  close(out[0]);
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  // Covers a child ended by a signal and an answer that reached the limit and may be cut off. A
  // failed waitpid leaves status at -1, which also does not count as a normal exit.
  if (!WIFEXITED(status) || text.size() >= kMaxAnswerBytes) {
    answer.failed = true;
    return answer;
  }
  if (WEXITSTATUS(status) == 1) return answer;  // cancelled
  if (WEXITSTATUS(status) != 0) {
    answer.failed = true;
    return answer;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A normal exit without any path is treated like a cancel.
  if (text.empty()) return answer;
  answer.chosen = true;
  answer.paths = Split(text, kSeparator);
  return answer;
}

// A Windows wildcard pattern for zenity, which matches case-sensitively:
// each letter becomes a class of both cases.
std::string CaseFreePattern(const std::string& pattern) {
  std::string out;
  // The unsigned type matters: isalpha is undefined for negative values other than EOF, which
  // plain char gives for UTF-8 bytes. "*.txt" becomes "*.[tT][xX][tT]".
  for (unsigned char c : pattern) {
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The "--file-filter" arguments of a NUL-separated filter list, the chosen
// one (1-based) first; filters without any pattern are left out.
std::vector<std::string> FilterArguments(LPCWSTR filter, DWORD chosen) {
  std::vector<std::string> filters;
  if (filter == nullptr) return filters;
  // Name and patterns alternate; a name without patterns ends the list.
  for (LPCWSTR p = filter; *p;) {
    const std::u16string name(p);
    p += name.size() + 1;
    if (!*p) {
      // The lone name still takes up a number, but as an empty entry it is not offered.
      filters.emplace_back();
      break;
    }
    const std::u16string patterns(p);
    p += patterns.size() + 1;
    std::string label = win32::Utf16ToUtf8(name);
    // In zenity's argument a '|' separates the label from the patterns, so it must not occur in
    // the label.
    std::replace(label.begin(), label.end(), '|', '/');
    std::string list;
    // Windows separates patterns with ';' and zenity with spaces: "*.c; *.h" becomes "*.[cC]
    // *.[hH]".
    for (const std::string& one : Split(win32::Utf16ToUtf8(patterns), ";")) {
      std::string trimmed = one;
      // For a text of spaces only, the search gives npos and the whole string is erased; the test
      // below then skips it.
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      trimmed.erase(trimmed.find_last_not_of(' ') + 1);
      if (trimmed.empty()) continue;
      list += (list.empty() ? "" : " ") + CaseFreePattern(trimmed);
    }
    // A filter without any pattern keeps its number but is not offered.
    filters.push_back(list.empty() ? std::string() : "--file-filter=" + label + " | " + list);
  }
  std::vector<std::string> args;
  // A number of 0 or beyond the list selects nothing and the order stays as given. With three
  // usable filters and 2 chosen, the result is 2, 1, 3.
  if (chosen >= 1 && chosen <= filters.size() && !filters[chosen - 1].empty())
    args.push_back(filters[chosen - 1]);
  for (size_t i = 0; i < filters.size(); ++i)
    if (!filters[i].empty() && i + 1 != chosen) args.push_back(filters[i]);
  return args;
}

// Follows symbolic links. Without `wantFolder` anything that exists will do, folders included.
bool Exists(const std::string& path, bool wantFolder) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  return wantFolder ? S_ISDIR(st.st_mode) : true;
}

// "/a/b" gives "/a", "/a" gives "/" and a name without a slash gives an empty string. Only the
// root result ends in a slash, which callers allow for when they join or cut names.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A reference-counted shell item that holds one path as UTF-8. The count starts at 0, so whoever
// creates one has to take a reference at once.
class ShellItem final : public IShellItem {
 public:
  explicit ShellItem(std::string path) : path_(std::move(path)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IShellItem)) {
      *object = static_cast<IShellItem*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because the object, refs_ included, may be gone after the
    // delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetDisplayName(SIGDN kind, LPWSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // The file system path is the only name form served; *name is already null at this point.
    if (kind != SIGDN_FILESYSPATH) return E_INVALIDARG;
    const std::u16string wide = win32::Utf8ToUtf16(path_);
    // The size includes the NUL. Ownership passes to the caller, who frees the text with
    // CoTaskMemFree.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    *name = copy;
    return S_OK;
  }
  const std::string& Path() const { return path_; }

 private:
  std::atomic<ULONG> refs_{0};
  std::string path_;
};

// Holds the settings made before Show and the path chosen in it. Show runs zenity and fills
// result_, and GetResult wraps that path in a new ShellItem. Like ShellItem, it starts with a
// count of 0.
class FileOpenDialogObject final : public IFileOpenDialog {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IModalWindow) ||
        riid == __uuidof(IFileDialog) || riid == __uuidof(IFileOpenDialog)) {
      *object = static_cast<IFileOpenDialog*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP SetOptions(FILEOPENDIALOGOPTIONS options) override {
    options_ = options;
    return S_OK;
  }
  STDMETHODIMP GetOptions(FILEOPENDIALOGOPTIONS* options) override {
    if (!options) return E_POINTER;
    *options = options_;
    return S_OK;
  }
  STDMETHODIMP SetFolder(IShellItem* folder) override {
    if (!folder) return E_INVALIDARG;
    LPWSTR path = nullptr;
    if (FAILED(folder->GetDisplayName(SIGDN_FILESYSPATH, &path))) return E_INVALIDARG;
    // Only the path text is kept, so the dialog holds no reference to the folder item.
    folder_ = win32::Utf16ToUtf8(path);
    CoTaskMemFree(path);
    return S_OK;
  }
  STDMETHODIMP GetResult(IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    // Empty until a Show has succeeded. After that each call creates a separate item, returned
    // with one reference that the caller must release.
    if (result_.empty()) return E_UNEXPECTED;
    *item = new ShellItem(result_);
    (*item)->AddRef();
    return S_OK;
  }
  STDMETHODIMP Show(HWND owner) override {
    // Cleared first, so that GetResult does not return an earlier choice after a cancelled or
    // failed Show.
    result_.clear();
    const bool folders = (options_ & FOS_PICKFOLDERS) != 0;
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    if (folders) argv.emplace_back("--directory");
    argv.emplace_back(folders ? "--title=Select Folder" : "--title=Open");
    // The trailing slash marks the value as a folder to start in and not as a file name.
    if (!folder_.empty()) argv.push_back("--filename=" + folder_ + "/");
    const DialogAnswer answer = RunZenity(owner, argv);
    if (answer.failed) return E_FAIL;
    if (!answer.chosen || answer.paths.empty() || answer.paths[0].empty())
      return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    const std::string& chosen = answer.paths[0];
    // Accepts only an absolute path that exists; when folders are picked it must also be a
    // directory.
    if (chosen[0] != '/' || !Exists(chosen, folders)) return E_FAIL;
    result_ = chosen;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{0};
  FILEOPENDIALOGOPTIONS options_ = 0;
  std::string folder_;
  std::string result_;
};

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) {
  // Clears the code of an earlier call, so that a cancel can be told from an error.
  t_dialogError = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
    t_dialogError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // Even an empty result needs two units, because the text placed in the buffer ends with two
  // NULs.
  if (!ofn->lpstrFile || ofn->nMaxFile < 2) {
    t_dialogError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  const bool multiple = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  std::vector<std::string> argv = {"zenity", "--file-selection"};
  // Without a separator of its own, zenity would join the paths with '|', which may occur in file
  // names; RunZenity splits at kSeparator.
  if (multiple) {
    argv.emplace_back("--multiple");
    argv.push_back(std::string("--separator=") + kSeparator);
  }
  argv.push_back("--title=" + (ofn->lpstrTitle && *ofn->lpstrTitle
                                   ? win32::Utf16ToUtf8(ofn->lpstrTitle)
                                   : std::string("Open")));
  // The folder arrives as a Windows path and zenity needs a POSIX one, hence the conversion.
  if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir)
    argv.push_back("--filename=" + win32::PosixPath(ofn->lpstrInitialDir) + "/");
  for (const std::string& f : FilterArguments(ofn->lpstrFilter, ofn->nFilterIndex))
    argv.push_back(f);

  const DialogAnswer answer = RunZenity(ofn->hwndOwner, argv);
  if (answer.failed) {
    t_dialogError = CDERR_INITIALIZATION;
    return FALSE;
  }
  // A cancel returns FALSE with the error code still 0.
  if (!answer.chosen) return FALSE;
  std::vector<std::string> paths;
  for (const std::string& p : answer.paths)
    if (!p.empty()) paths.push_back(p);
  // Several paths without OFN_ALLOWMULTISELECT can only come from an unexpected answer; it is
  // turned down without an error code.
  if (paths.empty() || (!multiple && paths.size() > 1)) return FALSE;
  // Every answer is an absolute path of an existing file, all in one folder.
  const std::string folder = Folder(paths[0]);
  for (const std::string& p : paths) {
    const bool mustExist = (ofn->Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST)) != 0;
    // The entries of `paths` are not empty, so p[0] exists. One common folder is required because
    // the multi-selection format stores it only once. With either must-exist flag, the path also
    // has to exist and not be a folder.
    if (p[0] != '/' || Folder(p) != folder || (mustExist && !Exists(p, false)) ||
        (mustExist && Exists(p, true))) {
      t_dialogError = FNERR_INVALIDFILENAME;
      return FALSE;
    }
  }
  std::u16string result;
  WORD offset = 0;
  // One file is returned as a full path. For "/home/a.txt" the offset is 6, the length of "/home/"
  // in UTF-16 units, which can differ from the UTF-8 byte count.
  if (paths.size() == 1) {
    result = win32::Utf8ToUtf16(paths[0]);
    offset = static_cast<WORD>(win32::Utf8ToUtf16(folder == "/" ? "/" : folder + "/").size());
    result.push_back(u'\0');
  } else {
    // Several files are returned as the folder followed by bare names, each ended by a NUL:
    // "/home", "a.txt", "b.txt". The offset then points at the first name, here 6.
    result = win32::Utf8ToUtf16(folder);
    result.push_back(u'\0');
    offset = static_cast<WORD>(result.size());
    for (const std::string& p : paths) {
      // Cuts off the folder and its slash; for the root the slash is the folder itself, so only
      // one character goes.
      result += win32::Utf8ToUtf16(p.substr(folder == "/" ? 1 : folder.size() + 1));
      result.push_back(u'\0');
    }
  }
  // The second NUL ends the list. "/home/a.txt" has 11 characters and therefore needs a buffer of
  // 13.
  result.push_back(u'\0');
  if (result.size() > ofn->nMaxFile) {
    t_dialogError = FNERR_BUFFERTOOSMALL;
    // Tells the caller the size needed in units, both NULs included, in the first 16 bits of the
    // buffer, capped at 65535.
    if (ofn->nMaxFile >= 2) *reinterpret_cast<WORD*>(ofn->lpstrFile) = static_cast<WORD>(
        std::min<size_t>(result.size(), 0xFFFF));
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, result.data(), result.size() * sizeof(char16_t));
  ofn->nFileOffset = offset;
  // Reads from the offset to the next NUL, so it holds the file name alone and a dot in a folder
  // name is not taken for an extension.
  const std::u16string first(ofn->lpstrFile + offset);
  const size_t dot = first.rfind(u'.');
  // Position just behind the last dot: in "/home/a.txt" the dot is at 1 within the name, so 6 + 1
  // + 1 = 8. It is 0 without a dot or with several files.
  ofn->nFileExtension =
      paths.size() == 1 && dot != std::u16string::npos ? static_cast<WORD>(offset + dot + 1) : 0;
  return TRUE;
}

DWORD CommDlgExtendedError() { return t_dialogError; }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The file-open dialog is the only class that can be created here; *object is already null on
  // this and the later failures.
  if (clsid != CLSID_FileOpenDialog) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* dialog = new FileOpenDialogObject;
  // Holds a temporary reference across QueryInterface. If the interface is refused, the Release
  // below deletes the object; if not, the caller's reference keeps it alive.
  dialog->AddRef();
  const HRESULT hr = dialog->QueryInterface(riid, object);
  dialog->Release();
  return hr;
}

HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx*, REFIID riid, void** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  std::string p = win32::PosixPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Trailing slashes were removed above, except for the root itself. The path must be absolute and
  // exist, and may be a file or a folder.
  if (p[0] != '/' || !Exists(p, false)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto* shellItem = new ShellItem(p);
  // The same temporary reference as in CoCreateInstance: a refused interface leads to deletion,
  // not to a leak.
  shellItem->AddRef();
  const HRESULT hr = shellItem->QueryInterface(riid, item);
  shellItem->Release();
  return hr;
}
