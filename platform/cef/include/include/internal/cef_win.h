// The platform's window information and main arguments.
#pragma once
#include "include/internal/cef_types_wrappers.h"
