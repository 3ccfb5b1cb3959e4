// Rules over a clip item's media that need no driver: which of its paths to
// use, and whether the caption pictures are ready.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "defs/tyx_project_defs.h"

// The media path to use for a clip item. `header` may be null (no project):
// then the original address is never preferred for its size.
std::string chooseClipSource(const TyxProjectHeader* header, int32_t mediaType,
                             const std::string& path, const std::string& originUrl,
                             const std::string& altPath);

// False (after its log lines) when a caption picture of `items` is missing
// or the header's preview size is unusable.
bool captionPicturesReady(const TyxProjectHeader& header, const std::vector<TyxClipItem>& items);
