// Settings of the editor SDK shared with the export application.
#pragma once

#include <string>

// Network address of the black filler picture that pads the main track;
// empty by default: the engine then makes the picture in its cache folder.
const std::string& blackPictureUrl();
// Sets the address (for a deployment with its own resource host).
void setBlackPictureUrl(const std::string& url);
// The local file the black filler was made from, so that the filler is
// recognised by its path too; empty until one is used.
const std::string& blackPictureFile();
void setBlackPictureFile(const std::string& path);
