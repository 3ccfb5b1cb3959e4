// The picture-quality effects of one namespace: colour adjustment, film
// grain, the small colour lookup and sharpen.
#pragma once

#include "module/render/filters/effects/tyx_color_filter_small_effect.h"
#include "module/render/filters/effects/tyx_film_grain_effect.h"
#include "module/render/filters/effects/tyx_layer_adjust_effect.h"
#include "module/render/filters/effects/tyx_sharpen_effect.h"
