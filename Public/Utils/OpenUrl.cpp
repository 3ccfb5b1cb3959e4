/*
 * Opens an address through entry 5 of the utility library's function table, or through xdg-open
 * when that library is too old, has no version or fails to load. The version is read from the file
 * first, so a library that is too old is not loaded here. The return value reports the library's
 * success alone, so a successful start of xdg-open still yields false.
 */
#include "OpenUrl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "TextConvert.h"
#include "SupportLibrary.h"
#include "VersionResource.h"

extern char** environ;

namespace {

typedef int (*OpenUrlEntry)(const char16_t* url);

bool StartsWithNoCase(const CString& text, const char16_t* prefix) {
  return text.Left(static_cast<int>(std::char_traits<char16_t>::length(prefix)))
             .CompareNoCase(prefix) == 0;
}

}  // namespace

namespace openurl {

bool LibraryCanOpenUrls(const VS_FIXEDFILEINFO* version) {
  const DWORD first = version ? version->dwFileVersionMS >> 16 : 0;
  const DWORD fourth = version ? version->dwFileVersionLS & 0xFFFF : 0;
  return !(first <= 1 && fourth <= 1012);
}

bool IsWebAddress(const CString& url) {
  if (!StartsWithNoCase(url, u"http://") && !StartsWithNoCase(url, u"https://")) return false;
  for (int i = 0; i < url.GetLength(); ++i)
    if (url[i] < 0x20 || url[i] == 0x7F) return false;
  return true;
}

bool OpenWithDesktop(const CString& url) {
  if (!IsWebAddress(url)) return false;
  // posix_spawnp takes mutable char pointers, so the address needs its own writable string; it
  // travels as one argument.
  std::string address = CStringToUtf8(url).Str();
  char program[] = "xdg-open";
  char* argv[] = {program, &address[0], nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // The opener ends on its own; reap it so that it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace openurl

bool OpenUrlInBrowser(const CString& url) {
  const CString library = LocateSupportLibrary(u"Keldor64.dll");
  VS_FIXEDFILEINFO version{};
  const bool hasVersion = GetFileFixedVersion(library, &version) != 0;
  if (!openurl::LibraryCanOpenUrls(hasVersion ? &version : nullptr)) {
    openurl::OpenWithDesktop(url);
    return false;
  }
  CKeldorExportFuncs& keldor = CKeldorExportFuncs::GetInstance();
  if (!keldor.Load(library)) {
    openurl::OpenWithDesktop(url);
    return false;
  }
  const SupportFunctionTable* table = &keldor.Table();
  // Index 5 is valid only when count is at least 6.
  if (table->count > 5 && table->entries[5] != nullptr) {
    auto open = reinterpret_cast<OpenUrlEntry>(table->entries[5]);
    return open(url.GetString()) != 0;
  }
  return false;
}
