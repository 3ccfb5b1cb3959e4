// The mask effects: a geometric mask and a picture's alpha as the mask.
#pragma once

#include "module/render/filters/effects/tyx_mask_effect.h"
#include "module/render/filters/effects/tyx_pic_shadow_mask_effect.h"
