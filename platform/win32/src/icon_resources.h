// Icon resources of a module: the icon with resource id N of a module is the
// PNG file "resources/icon_N.png" in the module's folder (the program's
// folder for the program itself), installed there by the build.
#pragma once

#include <string>

#include "win32/base.h"

namespace win32 {
// IconResourcePath: the file of the module's icon resource id; empty when the
// module's path is unknown.
std::u16string IconResourcePath(HINSTANCE module, WORD id);
// LoadIconResource: the icon loaded from that file; null (ERROR_RESOURCE_NAME_NOT_FOUND)
// when it is missing or not a PNG. LoadIconW shares one icon per module and
// id (shared is true; never destroyed); otherwise every call makes a new one.
HICON LoadIconResource(HINSTANCE module, WORD id, bool shared);
}  // namespace win32
