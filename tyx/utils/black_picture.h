// The black picture that pads the main track when no address is set for it:
// made by the engine in its cache folder, so that no network is needed.
#pragma once

#include <string>

// The path of the black filler picture in `cacheDir`, written (a small
// opaque black PNG) when it is missing. Empty when it cannot be written.
std::string ensureBlackPicture(const std::string& cacheDir);
