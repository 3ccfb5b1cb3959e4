// Settings of the editor SDK shared with the export application.
#pragma once

#include <string>

// Network address of the black filler picture that pads the main track.
const std::string& blackPictureUrl();
// Replaces the address (for a deployment with its own resource host).
void setBlackPictureUrl(const std::string& url);
