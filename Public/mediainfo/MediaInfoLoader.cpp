/*
 * Loads the media library once for the process, keeps its function pointers in one shared record
 * and forwards handle calls through them. A handle's constructor triggers the load and makes the
 * library object; if that fails, the object pointer stays null and later calls answer without
 * touching the function pointers. The lock covers loading only, not the calls made through the
 * pointers.
 */
#include "MediaInfoLoader.h"

#include <cwchar>
#include <mutex>

namespace {

// The library's wide text is wchar_t, UTF-32 on this system.
std::wstring ToLibraryText(const std::u16string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step of i skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner becomes the replacement character.
      c = 0xFFFD;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// Encodes each code point in one to four bytes, so 0x20AC becomes E2 82 AC. A null text gives an
// empty string.
std::string LibraryTextToUtf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    uint32_t c = static_cast<uint32_t>(*text);
    // Values that UTF-8 cannot carry are replaced first, so the branches below need no further
    // checks.
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

struct Library {
  std::mutex lock;
  HMODULE module = nullptr;
  int uses = 0;
  void* (*New)() = nullptr;
  void (*Delete)(void*) = nullptr;
  size_t (*Open)(void*, const wchar_t*) = nullptr;
  void (*Close)(void*) = nullptr;
  const wchar_t* (*Get)(void*, int, size_t, const wchar_t*, int, int) = nullptr;
  size_t (*Count_Get)(void*, int, size_t) = nullptr;
};

Library& TheLibrary() {
  static Library lib;
  return lib;
}

template <typename F>
bool Resolve(HMODULE m, const char* name, F& out) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
  return out != nullptr;
}

// The exports of the library's C interface; every one must be there.
const char* const kExports[] = {
    "MediaInfo_New",
    "MediaInfo_Delete",
    "MediaInfo_Open",
    "MediaInfo_Open_Buffer_Init",
    "MediaInfo_Open_Buffer_Continue",
    "MediaInfo_Open_Buffer_Continue_GoTo_Get",
    "MediaInfo_Open_Buffer_Finalize",
    "MediaInfo_Save",
    "MediaInfo_Close",
    "MediaInfo_Inform",
    "MediaInfo_GetI",
    "MediaInfo_Get",
    "MediaInfo_SetI",
    "MediaInfo_Set",
    "MediaInfo_Option",
    "MediaInfo_State_Get",
    "MediaInfo_Count_Get",
};

// The separator stays in the prefix: "/app/bin/prog" gives "/app/bin/MediaInfo.dll". Without a
// separator the bare library name is returned.
CString DefaultLibraryPath() {
  WCHAR path[MAX_PATH * 4] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::u16string p(path, n);
  size_t slash = p.find_last_of(u"\\/");
  p = slash == std::u16string::npos ? std::u16string() : p.substr(0, slash + 1);
  return CString(p + u"MediaInfo.dll");
}

}  // namespace

int MediaInfoLoader::Load() { return LoadFrom(DefaultLibraryPath()); }

int MediaInfoLoader::LoadFrom(const CString& path) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  // Once a library is in place the path is ignored, so a call naming another file still gets the
  // first one.
  if (lib.module != nullptr) {
    ++lib.uses;
    return 1;
  }
  HMODULE m = LoadLibraryW(path.GetString());
  if (m == nullptr) return -1;
  bool ok = true;
  // Exports that are not called here are checked too; a library lacking one of them is refused as
  // a whole.
  for (const char* name : kExports) ok = ok && GetProcAddress(m, name) != nullptr;
  ok = ok && Resolve(m, "MediaInfo_New", lib.New) && Resolve(m, "MediaInfo_Delete", lib.Delete) &&
       Resolve(m, "MediaInfo_Open", lib.Open) && Resolve(m, "MediaInfo_Close", lib.Close) &&
       Resolve(m, "MediaInfo_Get", lib.Get) && Resolve(m, "MediaInfo_Count_Get", lib.Count_Get);
  if (!ok) {
    FreeLibrary(m);
    // Some pointers may have been resolved before a later one failed, and they would point into
    // the freed module.
    lib.New = nullptr;
    lib.Delete = nullptr;
    lib.Open = nullptr;
    lib.Close = nullptr;
    lib.Get = nullptr;
    lib.Count_Get = nullptr;
    return -1;
  }
  lib.module = m;
  lib.uses = 1;
  return 1;
}

MediaInfoHandle::MediaInfoHandle() {
  // The object also stays null when the library's own constructor function returns null, and is
  // then treated as not loaded.
  if (MediaInfoLoader::Load() == 1) object_ = TheLibrary().New();
}

MediaInfoHandle::~MediaInfoHandle() {
  if (object_) TheLibrary().Delete(object_);
}

size_t MediaInfoHandle::Open(const CString& path) {
  if (!object_) return 0;
  return TheLibrary().Open(object_, ToLibraryText(path.Str()).c_str());
}

void MediaInfoHandle::Close() {
  if (object_) TheLibrary().Close(object_);
}

std::string MediaInfoHandle::Get(MediaInfoStreamKind kind, size_t stream,
                                 const char16_t* parameter) {
  if (!object_) return kMediaInfoLoadError;
  return LibraryTextToUtf8(TheLibrary().Get(object_, kind, stream, ToLibraryText(parameter).c_str(),
                                            MediaInfo_Info_Text, MediaInfo_Info_Name));
}

size_t MediaInfoHandle::Count(MediaInfoStreamKind kind) {
  if (!object_) return 0;
  // A stream number of -1 asks for the number of streams; a real number would ask for the
  // parameters of that stream.
  return TheLibrary().Count_Get(object_, kind, static_cast<size_t>(-1));
}
