// Layers (TYXRenderInfo) made from an item's record: the base layer, its
// motion data and the keyframe layers of an entrance and exit. Each new
// layer stays the caller's until a clip takes it.
#pragma once

#include <memory>
#include <vector>

#include "defs/tyx_project_defs.h"
#include "tyxConsumer/tyxPlacement.h"

struct TYXRenderInfo;

// The item's base layer at `placement`: crop, background (main clips),
// mirror, rotation and a caption's word animation.
std::unique_ptr<TYXRenderInfo> baseLayerFor(const TyxClipItem& item, const TyxRect& placement);

// Writes the motion of a caption or dynamic picture-in-picture item into
// its layer (codes, time ranges, glyph boxes); other kinds are left alone.
void applyItemMotion(TYXRenderInfo& layer, const TyxClipItem& item);

// The four keyframe layers of the item's entrance (types 1 to 10) and, for
// types 1 to 5, its exit, each copied from `base`; empty when the item has
// no such motion.
std::vector<std::unique_ptr<TYXRenderInfo>> entranceExitLayersFor(const TyxClipItem& item,
                                                                  const TYXRenderInfo& base);

// The layer of a frame effect's picture: centred at its size when it has one.
std::unique_ptr<TYXRenderInfo> framePictureLayer(const TyxEffectItem& picture);
