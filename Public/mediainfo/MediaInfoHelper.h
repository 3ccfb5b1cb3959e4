// The description of a local media file that pages receive when the user
// picks files: general facts and the first video, audio and image stream.
#pragma once

#include <string>

#include "win32/cstring.h"

namespace MediaInfoHelper {
// GetMediaInfoJson: a compact JSON text ending with a line feed, every value
// a string as the media description library reports it: "FileSize",
// "Format", "Duration", "FrameRate", "BitRate", and the objects "video",
// "audio" and "image" when the file has such a stream. Always a JSON text.
std::string GetMediaInfoJson(const CString& path);
}  // namespace MediaInfoHelper
