/*
 * Holds the panels, fonts and images that drawing looks up by name, together with the DPI scale
 * and text conversions. Panels and fonts come in two ways: LoadFile reads them from XML, while
 * PanelFromName and FontFromName build one from the parts of a name not yet held and keep it. Both
 * ways fill the same maps, so a loaded entry wins over what its name would spell. Images are
 * reached through numeric ids instead, and the Skin releases the surfaces they hold.
 */
#include "skin.h"

#include <cairo.h>
#include <tinyxml2.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "win32/display.h"

namespace pelm {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHex6(const std::string& s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (HexValue(c) < 0) return false;
  return true;
}

// Cuts a name at each underscore. Two underscores in a row give an empty part, which neither
// IsHex6 nor IsNumber accepts.
std::vector<std::string> Split(const std::string& name) {
  std::vector<std::string> parts;
  std::stringstream in(name);
  std::string part;
  while (std::getline(in, part, '_')) parts.push_back(part);
  return parts;
}

// One to three decimal digits. The limit keeps the value within what atoi can return, and keeps a
// colour such as 000000 from passing as a number.
bool IsNumber(const std::string& s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool g_dpiAware = false;

// A reading outside 48 to 480 is replaced by 96, which makes the scale factor 1.
double SystemDpi() {
  const double dpi = GetDpiForSystem();
  return dpi >= 48 && dpi <= 480 ? dpi : 96.0;
}

}  // namespace

// Reads two hex digits per channel. "#ff8000" gives 255, 128, 0, and the alpha keeps its preset
// 255, so a colour without alpha is opaque. On failure *out is left as it was.
bool ParseColor(const char* text, Color* out) {
  if (!text || text[0] != '#') return false;
  const size_t n = std::strlen(text + 1);
  if (n != 6 && n != 8) return false;
  int v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < n / 2; ++i) {
    int hi = HexValue(text[1 + 2 * i]), lo = HexValue(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    v[i] = hi * 16 + lo;
  }
  *out = Color{v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0};
  return true;
}

Skin::~Skin() {
  for (Image& i : images_)
    if (i.surface) cairo_surface_destroy(i.surface);
}

bool Skin::LoadFile(const std::string& path, std::string* error) {
  tinyxml2::XMLDocument doc;
  if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
    *error = "cannot read " + path + ": " + (doc.ErrorStr() ? doc.ErrorStr() : "");
    return false;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || (std::strcmp(root->Name(), "theme") != 0 && std::strcmp(root->Name(), "package") != 0)) {
    *error = path + ": the root element is neither <theme> nor <package>";
    return false;
  }
  // Checked whole before anything is taken, so a bad file changes nothing.
  std::map<std::string, Panel> panels;
  std::map<std::string, Font> fonts;
  std::vector<Image> images;
  // The folder part with its slash, put before relative image paths: "themes/a.xml" gives
  // "themes/". Without a slash, find_last_of returns npos, and adding 1 wraps to 0, so the folder
  // is empty.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* name = e->Attribute("name");
    if (!name || !*name) {
      *error = path + ": <" + e->Name() + "> at line " + std::to_string(e->GetLineNum()) + " has no name";
      return false;
    }
    const std::string tag = e->Name();
    if (tag == "panel") {
      Panel p;
      const char* fill = e->Attribute("fill");
      const char* border = e->Attribute("border");
      if ((fill && !ParseColor(fill, &p.fill)) || (border && !ParseColor(border, &p.border))) {
        *error = path + ": panel \"" + name + "\" has a malformed colour";
        return false;
      }
      p.radius = e->DoubleAttribute("radius", 0);
      panels[name] = p;
    } else if (tag == "font") {
      Font f;
      if (const char* family = e->Attribute("family")) f.family = family;
      f.size = e->DoubleAttribute("size", 9);
      f.bold = e->BoolAttribute("bold", false);
      const char* color = e->Attribute("color");
      if ((color && !ParseColor(color, &f.color)) || f.size <= 0 || f.size > 200) {
        *error = path + ": font \"" + std::string(name) + "\" has a malformed colour or size";
        return false;
      }
      fonts[name] = f;
    } else if (tag == "image") {
      Image i;
      i.name = name;
      if (const char* file = e->Attribute("file")) i.file = file[0] == '/' ? file : folder + file;
      if (const char* glyph = e->Attribute("glyph")) i.glyph = glyph;
      const char* color = e->Attribute("color");
      i.width = e->IntAttribute("width", 16);
      // The height defaults to the width, so giving only a width makes a square image.
      i.height = e->IntAttribute("height", i.width);
      // The two empty() results are equal when both file and glyph are given or neither is, so
      // this demands exactly one of them.
      if ((color && !ParseColor(color, &i.color)) || (i.file.empty() == i.glyph.empty()) ||
          i.width <= 0 || i.height <= 0 || i.width > 4096 || i.height > 4096) {
        *error = path + ": image \"" + std::string(name) + "\" needs one file or glyph, a size and a colour";
        return false;
      }
      images.push_back(i);
    } else {
      *error = path + ": unknown element <" + tag + ">";
      return false;
    }
  }
  for (auto& p : panels) panels_[p.first] = p.second;
  for (auto& f : fonts) fonts_[f.first] = f.second;
  // Images go through AddImage rather than straight into the vector, so that a name already known
  // keeps its id.
  for (auto& i : images) AddImage(i);
  return true;
}

// An id is the index in images_ plus 1, which leaves 0 free for "unknown". Replacing an image
// reuses its slot, so ids handed out earlier show the new picture. The surface is cleared in the
// stored copy, because each surface must have one owner; the new file is then loaded at its next
// drawing. Adding can move the vector's storage, so a pointer from GetImage must not be kept
// across this call.
int Skin::AddImage(const Image& image) {
  auto it = imageIds_.find(image.name);
  if (it != imageIds_.end()) {
    Image& old = images_[it->second - 1];
    if (old.surface) cairo_surface_destroy(old.surface);
    old = image;
    old.surface = nullptr;
    return it->second;
  }
  images_.push_back(image);
  images_.back().surface = nullptr;
  const int id = static_cast<int>(images_.size());
  imageIds_[image.name] = id;
  return id;
}

const Panel* Skin::FindPanel(const std::string& name) const {
  auto it = panels_.find(name);
  return it == panels_.end() ? nullptr : &it->second;
}

const Font* Skin::FindFont(const std::string& name) const {
  auto it = fonts_.find(name);
  return it == fonts_.end() ? nullptr : &it->second;
}

// The first six-digit hex part is the fill, and a number counts as the radius only after it:
// "panel_5_e6e8e9_4" has radius 4, and the 5 is ignored. The result is stored under the full name,
// so the parsing happens once. The returned pointer stays good while other names are added, since
// map entries do not move.
const Panel* Skin::PanelFromName(const std::string& name) {
  if (const Panel* p = FindPanel(name)) return p;
  Panel p;
  bool colour = false;
  for (const std::string& part : Split(name)) {
    if (!colour && IsHex6(part)) {
      ParseColor(("#" + part).c_str(), &p.fill);
      colour = true;
    } else if (colour && IsNumber(part)) {
      p.radius = std::atoi(part.c_str());
    }
  }
  return &(panels_[name] = p);
}

// Parts may come in any order here, and a later one overrides an earlier one of the same sort. In
// "white_9_ffffff" the first part matches nothing, and the others set the size and the colour.
const Font* Skin::FontFromName(const std::string& name) {
  if (const Font* f = FindFont(name)) return f;
  Font f;
  for (const std::string& part : Split(name)) {
    if (IsHex6(part))
      ParseColor(("#" + part).c_str(), &f.color);
    else if (IsNumber(part))
      f.size = std::atoi(part.c_str());
    else if (part == "bold")
      f.bold = true;
  }
  return &(fonts_[name] = f);
}

int Skin::ImageId(const std::string& name) const {
  auto it = imageIds_.find(name);
  return it == imageIds_.end() ? 0 : it->second;
}

Image* Skin::GetImage(int id) {
  return id >= 1 && id <= static_cast<int>(images_.size()) ? &images_[id - 1] : nullptr;
}

Skin& TheSkin() {
  static Skin skin;
  return skin;
}

void SetDpiAware(bool aware) { g_dpiAware = aware; }

double ScaleFactor() { return g_dpiAware ? SystemDpi() / 96.0 : 1.0; }

// Rounds to the nearest pixel, halves away from zero, because the cast alone would cut towards
// zero. At a factor of 1.25, 6 gives 7.5 and so 8, and -6 gives -8.
int Scale(int length) {
  const double v = length * ScaleFactor();
  return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

std::string Utf8(LPCWSTR text) { return text ? win32::Utf16ToUtf8(text) : std::string(); }

std::u16string Utf16(const std::string& text) { return win32::Utf8ToUtf16(text); }

std::string PathFromWide(LPCWSTR path) {
  std::string p = Utf8(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace pelm
