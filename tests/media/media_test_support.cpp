#include "media_test_support.h"

#include <string>

#include "NetLibrary.h"

namespace mediatest {

bool LoadNetLibrary() {
  static const std::u16string path = win32::Utf8ToUtf16(TYX_BIN_DIR) + u"/Durnap64.dll";
  return InitNetLibrary(path.c_str()) != FALSE;
}

}  // namespace mediatest
