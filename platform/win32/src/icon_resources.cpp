/*
 * Loads an icon by number from a PNG file in the resources folder beside the module, and keeps
 * shared icons in a process-wide map so that repeated requests get the same handle.
 */
#include "icon_resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/module.h"
#include "win32/text.h"

namespace win32 {

// For a module at "/opt/app/tool" and id 5 this gives "/opt/app/resources/icon_5.png". An empty
// result means the module path was unavailable or did not fit.
std::u16string IconResourcePath(HINSTANCE module, WORD id) {
  char16_t path[4096] = {};
  const DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(module), path, 4096);
  if (n == 0 || n >= 4096) return std::u16string();
  std::u16string folder(path, n);
  const size_t cut = folder.find_last_of(u"/\\");
  if (cut == std::u16string::npos) return std::u16string();
  folder.resize(cut);
  return folder + u"/resources/icon_" + Utf8ToUtf16(std::to_string(id)) + u".png";
}

// A shared icon stays in the map and must not be destroyed by the caller; an unshared one is
// loaded anew each time. Failures are not stored, so a later call tries again.
HICON LoadIconResource(HINSTANCE module, WORD id, bool shared) {
  static std::mutex m;
  static std::map<std::pair<HINSTANCE, WORD>, HICON> loaded;
  if (shared) {
    std::lock_guard<std::mutex> lock(m);
    auto it = loaded.find({module, id});
    if (it != loaded.end()) return it->second;
  }
  const std::u16string path = IconResourcePath(module, id);
  HICON icon = path.empty() ? nullptr
                            : static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0,
                                                            LR_LOADFROMFILE));
  if (!icon) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  if (shared) {
    std::lock_guard<std::mutex> lock(m);
    auto it = loaded.emplace(std::make_pair(module, id), icon);
    // The lock is not held while loading, so another thread may have stored the same icon
    // meanwhile. The first one stored wins and this copy is destroyed.
    if (!it.second) {
      DestroyIcon(icon);
      return it.first->second;
    }
  }
  return icon;
}

}  // namespace win32
