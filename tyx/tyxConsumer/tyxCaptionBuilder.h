// The text document of a caption item, in the form the caption canvas clip
// keeps its texts.
#pragma once

#include <cstdint>
#include <string>

#include "defs/tyx_project_defs.h"

// The JSON text of caption `id` with the item's font, background and text
// and the header's preview size.
std::string captionDocument(int32_t id, const ProjectClip& detail, const TyxProjectHeader& header);
