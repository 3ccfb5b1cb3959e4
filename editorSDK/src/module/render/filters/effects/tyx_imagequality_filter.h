// The picture-quality effects of one namespace: colour adjustment, film
// grain, the small colour lookup and sharpen.
#pragma once

#include "module/render/filters/effects/tyx_layer_adjust_effect.h"
