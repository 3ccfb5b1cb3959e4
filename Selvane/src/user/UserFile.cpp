/*
 * Stores a text enciphered on disk, reads it back, and separately checks that a text is one usable
 * JSON record. Writing and reading each build a fresh RC4 state, so both start at the first byte
 * of the key stream and the same XOR enciphers and deciphers. Neither of them looks at the
 * content, so a caller that needs a record has to ask IsUserRecordText itself.
 */
#include "UserFile.h"

#include <memory>
#include <utility>
#include <vector>

#include "Cutils.h"
#include "CxLogger.h"
#include "FileBuffer.h"
#include "JsonHelper.h"

namespace {

constexpr size_t kKeyLength = 32;
// The key when the setting holds none; user files need the key they were written with.
constexpr char kDefaultKey[] = "R7kQ2mXv9TzL4pWc8NbH3sJd6FgY1aUe";
static_assert(sizeof kDefaultKey == kKeyLength + 1, "the key is 32 characters");

// Only ASCII passes, so UserFileKey can narrow each character to one byte without loss, and the
// exact length lets it copy 32 characters unchecked.
bool IsKeyText(const CString& text) {
  if (text.GetLength() != static_cast<int>(kKeyLength)) return false;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text[i];
    const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

Rc4Cipher::Rc4Cipher() : Rc4Cipher(UserFileKey()) {}

Rc4Cipher::Rc4Cipher(const std::string& key) {
  // The key text is never empty here, because the schedule below divides by its size.
  const std::string k = key.empty() ? std::string(1, '\0') : key.substr(0, 256);
  for (int n = 0; n < 256; ++n) s_[n] = static_cast<uint8_t>(n);
  uint8_t j = 0;
  for (int n = 0; n < 256; ++n) {
    // The key repeats over the 256 steps: with 32 characters, step 40 uses character 8. The casts
    // keep j within 0 to 255, so it is a valid index.
    j = static_cast<uint8_t>(j + s_[n] + static_cast<uint8_t>(k[n % k.size()]));
    std::swap(s_[n], s_[j]);
  }
}

void Rc4Cipher::Apply(uint8_t* data, size_t length) {
  for (size_t n = 0; n < length; ++n) {
    // Both indexes are members, so a second call goes on in the stream; as bytes they wrap from
    // 255 to 0.
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[n] ^= s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
  }
}

std::string UserFileKey() {
  char16_t buffer[64] = {};
  // The size is in bytes, 128 for the 64 characters. A longer value makes the call fail, and the
  // default key is used without the log line.
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Lumetra\\Settings", u"UserFileKey", RRF_RT_REG_SZ,
                   nullptr, buffer, &size) == ERROR_SUCCESS) {
    const CString text(buffer);
    if (IsKeyText(text)) return std::string(text.GetString(), text.GetString() + kKeyLength);
    CXLOG(2, u"UserFileKey: the setting is not 32 letters and digits; the default key is used");
  }
  return kDefaultKey;
}

BOOL WriteUserFile(const CString& path, const std::string& content) {
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(content.begin(), content.end());
  } catch (...) {
    return 0;
  }
  Rc4Cipher().Apply(buffer.data(), buffer.size());
  // WriteFile takes a 32-bit count, so a larger buffer is refused here, before any file is
  // touched.
  if (path.IsEmpty() || buffer.empty() || buffer.size() > 0xFFFFFFFFu) return 0;

  const CString temporary = path + u".write_cache";
  HANDLE file = CreateFileW(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr);
  // On disk before it replaces the old file, so a crash leaves one whole file.
  const BOOL flushed = wrote && FlushFileBuffers(file);
  CloseHandle(file);
  // A short write counts as a failure too. The temporary file then stays, and the next write
  // empties it through CREATE_ALWAYS.
  if (!wrote || !flushed || written < buffer.size()) return 0;

  // A read-only old file would refuse to be replaced, so its attributes are reset first. With no
  // old file this call merely fails and the move goes on.
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  const BOOL moved = MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING);
  // After a successful move nothing has this name any more; after a failed one this removes the
  // leftover.
  DeleteFileW(temporary);
  return moved;
}

bool ReadUserFile(const CString& path, std::string& plain) {
  // Cleared first, so the caller gets an empty text with every false answer.
  plain.clear();
  if (path.IsEmpty() || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES ||
      Cutils::GetFileSize(path) == 0)
    return false;
  CxAutoArray<BYTE> bytes;
  if (!ReadFileToBuffer(path, bytes.data, bytes.length) || !bytes.data || bytes.length == 0)
    return false;
  Rc4Cipher().Apply(bytes.data, bytes.length);
  plain.assign(reinterpret_cast<const char*>(bytes.data), bytes.length);
  return true;
}

bool IsUserRecordText(const std::string& text) {
  if (text.empty()) return false;
  // The text goes back to the page as it is, inside a script: one value and
  // nothing after it.
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception&) {
    parsed = false;
  }
  // The type is tested before the lookups, since JsonCpp throws when an array or a number is
  // indexed by name.
  if (!parsed || !root.isObject()) return false;
  CString username, machine;
  // Looking up a missing name yields a null value, so an absent member is refused just like a null
  // one.
  return JsonHelper::GetString(root["username"], username) && JsonHelper::GetString(root["m2"], machine);
}
