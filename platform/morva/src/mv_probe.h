// Media facts of a file, as mv_get_file_info reports them.
#pragma once

#include <string>

#include "libmorva.h"

namespace morva {

// Fills `info` from the file at `path`. Returns 0, MV_E_OPEN (cannot be
// opened) or MV_E_DECODE (no decodable audio or video stream); logs failures.
int32_t probeMedia(const std::string& path, mv_media_info* info);

}  // namespace morva
