// Where an item's picture goes on the output: placement and caption boxes
// from its record and the project header.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "defs/tyx_project_defs.h"

// Centre x, centre y, width, height in output units.
using TyxRect = std::array<float, 4>;

// Width and height of the item's media; asked only when a rule needs them.
using TyxMediaSize = std::function<std::array<int32_t, 2>()>;

// The placement of a clip, picture-in-picture or caption item.
TyxRect placementFor(const TyxClipItem& item, const TyxProjectHeader& header,
                     const TyxMediaSize& mediaSize);

// The box of a caption whose picture is `pictureWidth` x `pictureHeight`,
// with the font margin on both sides for pictures and when `addMargin`.
TyxRect captionRectFor(const TyxClipItem& item, const TyxProjectHeader& header,
                       int32_t pictureWidth, int32_t pictureHeight, bool addMargin);
