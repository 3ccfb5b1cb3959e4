// Exploded and base times.
#pragma once
#include "include/internal/cef_types_wrappers.h"
