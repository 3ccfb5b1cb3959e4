/*
 * Keeps a Windows-style registry in text files, one hive per predefined root, and serves the Reg*
 * calls from them. A handle is only a number that maps to a root and a path, so an operation on a
 * key loads the whole hive under a file lock, walks to the key and drops the lock when the Hive
 * object dies. Changes are made to the in-memory tree and reach disk only through Save. Names are
 * compared folded but kept as spelled. Where both locks are needed, the hive lock comes before
 * g_keysMutex; the reverse order could deadlock two threads.
 */
#include "win32/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "win32/text.h"

namespace {

constexpr LSTATUS kBadPath = 161;  // ERROR_BAD_PATHNAME

std::u16string Fold(const std::u16string& s) { return win32::detail::FoldAscii(s); }

struct Value {
  // Keeps the caller's spelling; the map that holds the value is keyed by the folded name.
  std::u16string name;
  DWORD type = REG_NONE;
  // Raw data, which may contain zero bytes, so its length comes from size() and not from a
  // terminator.
  std::string bytes;
};

// Nodes are held by value, so erasing a subkey drops its whole subtree, and a Key pointer is good
// only while its Hive lives.
struct Key {
  std::u16string name;
  std::map<std::u16string, Key> subkeys;  // by folded name
  std::map<std::u16string, Value> values;
};

std::string RegistryDir() {
  if (const char* d = std::getenv("WIN32_REGISTRY_DIR"); d && *d) return d;
  // A relative XDG_CONFIG_HOME is ignored and the HOME rule applies instead.
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
    return std::string(c) + "/win32-registry";
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.config/win32-registry";
}

// Doubles as the test for a predefined root: Resolve and RegCloseKey look up a handle in the
// Keys() table only when it has no name here.
std::string HiveFile(uintptr_t root) {
  switch (root) {
    case 0x80000000u:
      return "HKCR";
    case 0x80000001u:
      return "HKCU";
    case 0x80000002u:
      return "HKLM";
    case 0x80000003u:
      return "HKU";
    default:
      return "";
  }
}

// Escapes text for one field of a hive line (UTF-8, % for odd bytes).
std::string Esc(const std::u16string& s) {
  std::string u = win32::Utf16ToUtf8(s), out;
  for (unsigned char c : u) {
    // Blanks and backslashes separate the parts of a hive line and % starts an escape, so none may
    // appear raw: "My App" becomes "My%20App". Bytes from 0x80 up pass through as UTF-8.
    if (c <= ' ' || c == '%' || c == '\\' || c == 0x7F) {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out.empty() ? "%" : out;  // a lone % is the empty text
}

std::u16string Unesc(const std::string& s) {
  // A real percent sign is stored as %25, so it cannot be mistaken for this marker.
  if (s == "%") return u"";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Decodes only when two more characters follow; otherwise the % is kept as text.
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return win32::Utf8ToUtf16(out);
}

std::string Hex(const std::string& b) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  // Load splits lines at blanks, where an empty field would vanish, so empty data is written as a
  // dash that Unhex turns back.
  return out.empty() ? "-" : out;
}

std::string Unhex(const std::string& h) {
  std::string out;
  if (h == "-") return out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<char>(std::strtoul(h.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

// Goes depth first and writes a key's values before its subkeys. The root's path is a lone
// backslash and it gets no K line of its own.
void Write(std::ostringstream& o, const Key& k, const std::string& path) {
  for (const auto& v : k.values)
    o << "V " << path << ' ' << Esc(v.second.name) << ' ' << v.second.type << ' '
      << Hex(v.second.bytes) << '\n';
  for (const auto& s : k.subkeys) {
    // The root case avoids a doubled separator: the first level gives "\Software", the next
    // "\Software\App".
    std::string p = path == "\\" ? "\\" + Esc(s.second.name) : path + "\\" + Esc(s.second.name);
    o << "K " << p << '\n';
    Write(o, s.second, p);
  }
}

// Matches each part by its folded name. With create, missing levels are added in the given
// spelling, while existing ones keep theirs. The flag is only ever set to true, so the caller must
// start it at false.
Key* Walk(Key& root, const std::vector<std::u16string>& path, bool create, bool* created) {
  Key* k = &root;
  for (const auto& part : path) {
    auto it = k->subkeys.find(Fold(part));
    if (it == k->subkeys.end()) {
      if (!create) return nullptr;
      Key n;
      n.name = part;
      it = k->subkeys.emplace(Fold(part), n).first;
      if (created) *created = true;
    }
    k = &it->second;
  }
  return k;
}

// Splits before unescaping, so an escaped backslash inside a name does not divide it. Empty pieces
// are skipped, which makes "\" an empty list, meaning the root.
std::vector<std::u16string> SplitPath(const std::string& escapedPath) {
  std::vector<std::u16string> parts;
  std::stringstream ss(escapedPath);
  for (std::string p; std::getline(ss, p, '\\');) {
    if (!p.empty()) parts.push_back(Unesc(p));
  }
  return parts;
}

// One hive, loaded under its lock for the duration of an operation.
class Hive {
 public:
  // Locks before reading and holds on until destruction, so a load, change and Save cannot
  // interleave with another holder of the lock. flock belongs to the open file description, so a
  // second Hive on the same root in the same thread would wait for the first one forever.
  explicit Hive(uintptr_t root) {
    std::string dir = RegistryDir();
    win32::detail::MakeDirs(dir);
    path_ = dir + "/" + HiveFile(root) + ".hive";
    // The lock has a file of its own because Save replaces the hive by rename; a lock on the hive
    // itself would stay with the old inode.
    lockFd_ = open((path_ + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lockFd_ >= 0) flock(lockFd_, LOCK_EX);
    Load();
  }
  ~Hive() {
    if (lockFd_ >= 0) close(lockFd_);
  }
  // To be checked before root() is used; callers turn false into ERROR_ACCESS_DENIED.
  bool ok() const { return lockFd_ >= 0 && !corrupt_; }
  Key& root() { return root_; }
  // Save: writes a new file and renames it over the old one.
  bool Save() {
    std::ostringstream o;
    o << "W32HIVE 1\n";
    Write(o, root_, "\\");
    std::string data = o.str(), tmp = path_ + ".tmp";
    // The fixed temporary name relies on the lock admitting one writer at a time.
    int fd = open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as failure. The fsync comes before the rename so that a crash cannot
    // leave the hive's name on data that never reached the disk.
    bool good = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) &&
                fsync(fd) == 0;
    close(fd);
    if (!good || rename(tmp.c_str(), path_.c_str()) != 0) {
      unlink(tmp.c_str());
      return false;
    }
    return true;
  }

 private:
  void Load() {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // With no hive file yet the tree stays empty and ok() can still be true; the first Save
    // creates the file.
    if (fd < 0) return;
    std::string all;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, n);
    close(fd);
    std::istringstream in(all);
    std::string line;
    if (!std::getline(in, line) || line != "W32HIVE 1") {
      corrupt_ = !all.empty();  // never overwrite a file we do not understand
      return;
    }
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string kind, path;
      ls >> kind >> path;
      if (kind == "K") {
        // Walk creates what is missing, so a line does not depend on its parent's line coming
        // first.
        Walk(root_, SplitPath(path), true, nullptr);
      } else if (kind == "V") {
        std::string name, hex;
        DWORD type = 0;
        ls >> name >> type >> hex;
        Key* k = Walk(root_, SplitPath(path), true, nullptr);
        Value v{Unesc(name), type, Unhex(hex)};
        // If a name occurs twice, the later line wins.
        k->values[Fold(v.name)] = v;
      }
    }
  }
  std::string path_;
  int lockFd_ = -1;
  bool corrupt_ = false;
  Key root_;
};

// Stores a path, not a Key pointer, because the tree is rebuilt for each operation. A handle whose
// key was deleted works again once the same path is recreated.
struct OpenKey {
  uintptr_t root;
  std::vector<std::u16string> path;
};

std::mutex g_keysMutex;
std::map<uintptr_t, OpenKey>& Keys() {
  // Allocated once and not freed, so the table can still be used while static objects are
  // destroyed at exit.
  static auto* m = new std::map<uintptr_t, OpenKey>;
  return *m;
}
// Guarded by g_keysMutex. Numbers run 0x4000, 0x4004 and so on and are not reused after a close,
// so a stale handle is refused instead of reaching another key.
uintptr_t g_nextKey = 0x4000;

// Copies the entry out under the mutex, so the caller can go on without holding it. A predefined
// root resolves to an empty path.
bool Resolve(HKEY key, OpenKey& out) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(key);
  if (!HiveFile(v).empty()) {
    out = OpenKey{v, {}};
    return true;
  }
  std::lock_guard<std::mutex> lock(g_keysMutex);
  auto it = Keys().find(v);
  if (it == Keys().end()) return false;
  out = it->second;
  return true;
}

// Appends the parts of subKey; false for a malformed path.
bool AppendPath(std::vector<std::u16string>& path, LPCWSTR subKey) {
  if (!subKey) return true;
  std::u16string s = subKey;
  if (!s.empty() && s[0] == u'\\') return false;
  size_t start = 0;
  // Empty parts are dropped: "Software\\App\" gives Software and App, and an empty subKey adds
  // nothing.
  while (start <= s.size()) {
    size_t end = s.find(u'\\', start);
    if (end == std::u16string::npos) end = s.size();
    std::u16string part = s.substr(start, end - start);
    // Earlier parts may already have been appended at this point, so callers must discard the path
    // when the result is false.
    if (part.size() > 255) return false;
    if (!part.empty()) path.push_back(part);
    start = end + 1;
  }
  return true;
}

HKEY NewHandle(uintptr_t root, const std::vector<std::u16string>& path) {
  std::lock_guard<std::mutex> lock(g_keysMutex);
  uintptr_t h = g_nextKey;
  g_nextKey += 4;
  Keys()[h] = OpenKey{root, path};
  return reinterpret_cast<HKEY>(h);
}

// Finds the key an open handle names; the status when it cannot.
LSTATUS Locate(HKEY key, Hive*& hive, Key*& k, std::unique_ptr<Hive>& holder,
               LPCWSTR subKey = nullptr) {
  OpenKey ok;
  if (!Resolve(key, ok)) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> path = ok.path;
  // Marks where the handle's own path ends. If that part is gone the result is ERROR_KEY_DELETED;
  // if only the subKey part is missing it is ERROR_FILE_NOT_FOUND.
  const size_t own = path.size();
  if (!AppendPath(path, subKey)) return kBadPath;
  // The caller's holder owns the hive, and with it the lock; hive and k point into it and die with
  // it.
  holder.reset(new Hive(ok.root));
  hive = holder.get();
  if (!hive->ok()) return ERROR_ACCESS_DENIED;
  std::vector<std::u16string> base(path.begin(), path.begin() + own);
  if (!Walk(hive->root(), base, false, nullptr)) return ERROR_KEY_DELETED;
  k = Walk(hive->root(), path, false, nullptr);
  return k ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS CopyOut(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cbData, bool terminate) {
  std::string bytes = v.bytes;
  if (terminate && (v.type == REG_SZ || v.type == REG_EXPAND_SZ)) {
    // Pads a half code unit first, then adds a terminator if the last unit is not zero: three
    // bytes 41 00 42 become 41 00 42 00 and then gain 00 00, six in all.
    if (bytes.size() % 2) bytes.push_back('\0');
    if (bytes.size() < 2 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0)
      bytes.append(2, '\0');
  }
  // Set before the size checks, so the caller learns the type even with ERROR_MORE_DATA.
  if (type) *type = v.type;
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  if (!cbData) return ERROR_SUCCESS;
  const DWORD need = static_cast<DWORD>(bytes.size());
  // Null data asks for the size only. A buffer that is too small also gets the needed size, and no
  // partial data.
  if (!data) {
    *cbData = need;
    return ERROR_SUCCESS;
  }
  if (*cbData < need) {
    *cbData = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(data, bytes.data(), need);
  *cbData = need;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Hive* hive = nullptr;
  Key* k = nullptr;
  std::unique_ptr<Hive> holder;
  // The hive is loaded only to prove that the key exists; the new handle keeps no lock and no
  // pointer into it.
  LSTATUS s = Locate(key, hive, k, holder, subKey);
  if (s != ERROR_SUCCESS) return s;
  OpenKey ok;
  Resolve(key, ok);
  AppendPath(ok.path, subKey);
  *result = NewHandle(ok.root, ok.path);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM,
                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKey ok;
  if (!Resolve(key, ok)) return ERROR_INVALID_HANDLE;
  const size_t own = ok.path.size();
  if (!AppendPath(ok.path, subKey)) return kBadPath;
  Hive hive(ok.root);
  if (!hive.ok()) return ERROR_ACCESS_DENIED;
  std::vector<std::u16string> base(ok.path.begin(), ok.path.begin() + own);
  // Without this check, creating a subkey through a stale handle would bring its deleted parent
  // back.
  if (!Walk(hive.root(), base, false, nullptr)) return ERROR_KEY_DELETED;
  bool created = false;
  Walk(hive.root(), ok.path, true, &created);
  // Missing levels are all added in memory and saved once; when nothing was new, the file is not
  // rewritten.
  if (created && !hive.Save()) return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(ok.root, ok.path);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  // Predefined roots have no table entry, so closing one succeeds and changes nothing.
  if (!HiveFile(reinterpret_cast<uintptr_t>(key)).empty()) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_keysMutex);
  return Keys().erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD cbData) {
  Hive* hive = nullptr;
  Key* k = nullptr;
  std::unique_ptr<Hive> holder;
  LSTATUS s = Locate(key, hive, k, holder);
  if (s != ERROR_SUCCESS) return s;
  auto it = k->values.find(Fold(valueName ? valueName : u""));
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  // Returns the bytes as stored; unlike RegGetValueW it adds no string terminator.
  return CopyOut(it->second, type, data, cbData, false);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD cbData) {
  // Checked before the hive is loaded, so a fixed-size type with the wrong length never reaches
  // the tree.
  if ((cbData && !data) || (type == REG_DWORD && cbData != 4) ||
      (type == REG_QWORD && cbData != 8)) {
    return ERROR_INVALID_PARAMETER;
  }
  Hive* hive = nullptr;
  Key* k = nullptr;
  std::unique_ptr<Hive> holder;
  LSTATUS s = Locate(key, hive, k, holder);
  if (s != ERROR_SUCCESS) return s;
  Value v{valueName ? valueName : u"", type,
          std::string(reinterpret_cast<const char*>(data), cbData)};
  // Replaces type, data and the spelling of the name together.
  k->values[Fold(v.name)] = v;
  return hive->Save() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                     PVOID data, LPDWORD cbData) {
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  Hive* hive = nullptr;
  Key* k = nullptr;
  std::unique_ptr<Hive> holder;
  // Finds the subkey and reads the value under one lock, so no handle for the subkey is needed.
  LSTATUS s = Locate(key, hive, k, holder, subKey);
  if (s != ERROR_SUCCESS) return s;
  auto it = k->values.find(Fold(valueName ? valueName : u""));
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  DWORD allowed = 0;
  switch (it->second.type) {
    case REG_SZ:
      allowed = RRF_RT_REG_SZ;
      break;
    case REG_EXPAND_SZ:
      allowed = RRF_RT_REG_EXPAND_SZ;
      break;
    case REG_BINARY:
      allowed = RRF_RT_REG_BINARY;
      break;
    case REG_DWORD:
      allowed = RRF_RT_REG_DWORD;
      break;
    case REG_QWORD:
      allowed = RRF_RT_REG_QWORD;
      break;
    default:
      allowed = 0x1;
  }
  // Refused before any output is written, so type and cbData keep what the caller put there.
  if (!(flags & allowed)) return 1630;  // ERROR_UNSUPPORTED_TYPE
  return CopyOut(it->second, type, static_cast<LPBYTE>(data), cbData, true);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  Hive* hive = nullptr;
  Key* k = nullptr;
  std::unique_ptr<Hive> holder;
  LSTATUS s = Locate(key, hive, k, holder);
  if (s != ERROR_SUCCESS) return s;
  if (!k->values.erase(Fold(valueName ? valueName : u""))) return ERROR_FILE_NOT_FOUND;
  return hive->Save() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// An empty subKey on an opened handle names that key itself. Values are deleted along with the
// key, but a key that has subkeys is refused.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  OpenKey ok;
  if (!Resolve(key, ok)) return ERROR_INVALID_HANDLE;
  if (!AppendPath(ok.path, subKey)) return kBadPath;
  if (ok.path.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
  Hive hive(ok.root);
  if (!hive.ok()) return ERROR_ACCESS_DENIED;
  // The path has at least one part here, which makes end() - 1 valid.
  std::vector<std::u16string> parentPath(ok.path.begin(), ok.path.end() - 1);
  Key* parent = Walk(hive.root(), parentPath, false, nullptr);
  Key* k = Walk(hive.root(), ok.path, false, nullptr);
  if (!parent || !k) return ERROR_FILE_NOT_FOUND;
  if (!k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  parent->subkeys.erase(Fold(ok.path.back()));
  return hive.Save() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR, LPDWORD,
                      void*) {
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  Hive* hive = nullptr;
  Key* k = nullptr;
  std::unique_ptr<Hive> holder;
  LSTATUS s = Locate(key, hive, k, holder);
  if (s != ERROR_SUCCESS) return s;
  // The index follows folded-name order and the hive is reloaded for each call, so changes between
  // calls shift it: after item 0 is deleted, the old item 1 is item 0.
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  const std::u16string& n = it->second.name;
  // On input cchName must leave room for the terminator, on output it does not count it: a name of
  // three units needs 4 and returns 3.
  if (*cchName <= n.size()) return ERROR_MORE_DATA;
  std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(char16_t));
  *cchName = static_cast<DWORD>(n.size());
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD cbData) {
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  Hive* hive = nullptr;
  Key* k = nullptr;
  std::unique_ptr<Hive> holder;
  LSTATUS s = Locate(key, hive, k, holder);
  if (s != ERROR_SUCCESS) return s;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->values.begin();
  std::advance(it, index);
  const std::u16string& n = it->second.name;
  if (*cchName <= n.size()) return ERROR_MORE_DATA;
  std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(char16_t));
  *cchName = static_cast<DWORD>(n.size());
  // The name is already written by now, so ERROR_MORE_DATA from here concerns the data buffer
  // alone.
  return CopyOut(it->second, type, data, cbData, false);
}
