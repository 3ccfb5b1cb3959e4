// Media facts of a file, as mv_get_file_info reports them.
#pragma once

#include <string>

#include "libmorva.h"
#include "mv_util.h"

namespace morva {

// Fills `info` from the opened input `fmt` of `path` (stream facts read).
// Returns 0 or MV_E_DECODE (no decodable audio or video stream, logged when
// `report`).
int32_t describeMedia(const AVFormatContext* fmt, const std::string& path, mv_media_info* info,
                      bool report);

}  // namespace morva
