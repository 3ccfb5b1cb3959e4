// Name rules of the effect records of a project.
#pragma once

#include <string>

// An effect or filter name without a leading "movit." and in lower case (ASCII),
// the form the render pipeline's effect factory expects.
std::string normaliseEffectName(const std::string& name);

// True when `text` is not empty.
bool isNonEmptyText(const std::string& text);
