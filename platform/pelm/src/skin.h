// The theme's resources: panels, fonts and images by name, the DPI scale,
// and text conversions of the library.
//
// A theme or package file is <theme> or <package> holding <panel name fill
// border radius>, <font name family size bold color> and <image name
// file|glyph color width height> (colours "#rrggbb" or "#rrggbbaa"; glyphs
// are line pictures drawn in the colour: close, maximize, minimize, float,
// home, box, check, arrow, user, dot, logo, tab).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win32.h"

struct _cairo_surface;

namespace pelm {

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};
// ParseColor: "#rrggbb" or "#rrggbbaa"; false for anything else.
bool ParseColor(const char* text, Color* out);

struct Panel {
  Color fill;
  Color border;
  double radius = 0;  // unscaled pixels
};
struct Font {
  std::string family = "Sans";
  double size = 9;  // points
  Color color{1, 1, 1, 1};
  bool bold = false;
};
// An image: a PNG file, or a glyph drawn in the given colour and size.
struct Image {
  std::string name;
  std::string file;
  std::string glyph;
  Color color{1, 1, 1, 1};
  int width = 16, height = 16;  // unscaled
  _cairo_surface* surface = nullptr;  // the PNG, loaded on first use
};

class Skin {
 public:
  ~Skin();
  // LoadFile: reads a theme or package file over the resources held; false
  // (with the reason in *error) when it is missing or malformed.
  bool LoadFile(const std::string& path, std::string* error);
  // AddImage: the id of an image entered under its name (replacing one of that name).
  int AddImage(const Image& image);
  const Panel* FindPanel(const std::string& name) const;
  const Font* FindFont(const std::string& name) const;
  // PanelFromName / FontFromName: a resource made from its name's parts
  // ("panel_gray_e6e8e9": fill e6e8e9; "white_9_ffffff": 9 points, ffffff).
  const Panel* PanelFromName(const std::string& name);
  const Font* FontFromName(const std::string& name);
  // ImageId: 0 when unknown. GetImage: null when unknown.
  int ImageId(const std::string& name) const;
  Image* GetImage(int id);

 private:
  std::map<std::string, Panel> panels_;
  std::map<std::string, Font> fonts_;
  std::vector<Image> images_;
  std::map<std::string, int> imageIds_;
};

// TheSkin: the process's one skin.
Skin& TheSkin();

// Scale: a length in pixels for the current DPI (unchanged while not DPI aware).
int Scale(int length);
double ScaleFactor();
void SetDpiAware(bool aware);

std::string Utf8(LPCWSTR text);
std::u16string Utf16(const std::string& text);
// PathFromWide: a path given as wide text, '\' read as '/'.
std::string PathFromWide(LPCWSTR path);

}  // namespace pelm
