// Font enumeration over fontconfig.
#include "win32/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win32/text.h"

namespace {

// One face as the enumeration reports it.
struct Face {
  std::u16string family;
  std::u16string style;
  std::u16string full;
  bool outline = true;
  int weight = FW_NORMAL;
  bool italic = false;
  bool fixed = false;
};

// Cuts the name to fit and always terminates it; units must be at least 1, or the subtraction
// wraps.
void CopyName(WCHAR* out, size_t units, const std::u16string& name) {
  const size_t n = std::min(name.size(), units - 1);
  std::memcpy(out, name.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// Returns an empty string when the font has no value at that index, which ListFaces uses to detect
// the end of the family names.
std::u16string Text(FcPattern* font, const char* object, int index) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(font, object, index, &value) != FcResultMatch || !value) return {};
  return win32::Utf8ToUtf16(reinterpret_cast<const char*>(value));
}

// Every face of every installed font, one entry per family name it carries.
std::vector<Face> ListFaces(bool* ok) {
  std::vector<Face> faces;
  *ok = false;
  // fontconfig's own set-up is not safe against a concurrent first use.
  static std::mutex m;
  // Held until return, so the whole listing is serialised, not just the set-up.
  std::lock_guard<std::mutex> lock(m);
  if (!FcInit()) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_OUTLINE, FC_WEIGHT,
                                          FC_SLANT, FC_SPACING, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    *ok = true;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      // These defaults remain if the font lacks the property, because the getters write only on a
      // match.
      FcBool outline = FcTrue;
      FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
      // A font can carry several family names, often one per language, and gets a Face for each. A
      // font without a family gives none.
      for (int k = 0;; ++k) {
        Face face;
        face.family = Text(font, FC_FAMILY, k);
        if (face.family.empty()) break;
        // A face name holds at most LF_FACESIZE - 1 units, as on the platform.
        if (face.family.size() >= LF_FACESIZE) face.family.resize(LF_FACESIZE - 1);
        face.style = Text(font, FC_STYLE, 0);
        face.full = Text(font, FC_FULLNAME, 0);
        if (face.full.empty()) face.full = face.family + u" " + face.style;
        face.outline = outline != FcFalse;
        // fontconfig has its own weight scale: its regular, 80, becomes 400, the value of
        // FW_NORMAL.
        face.weight = FcWeightToOpenType(weight);
        face.italic = slant != FC_SLANT_ROMAN;
        face.fixed = spacing == FC_MONO || spacing == FC_CHARCELL;
        faces.push_back(face);
      }
    }
    // The set owns its patterns, so it is freed only after the strings have been copied into the
    // faces.
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return faces;
}

// The records live on this stack frame, so the callback must copy what it wants to keep. Its
// return value is passed back, and zero ends the enumeration.
int Report(const Face& face, BYTE charset, FONTENUMPROCW proc, LPARAM lParam) {
  ENUMLOGFONTEXW elf{};
  LOGFONTW& lf = elf.elfLogFont;
  lf.lfWeight = face.weight;
  lf.lfItalic = face.italic ? 1 : 0;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = face.outline ? OUT_OUTLINE_PRECIS : OUT_DEFAULT_PRECIS;
  lf.lfPitchAndFamily = face.fixed ? FIXED_PITCH : VARIABLE_PITCH;
  CopyName(lf.lfFaceName, LF_FACESIZE, face.family);
  CopyName(elf.elfFullName, LF_FULLFACESIZE, face.full);
  CopyName(elf.elfStyle, LF_FACESIZE, face.style);
  CopyName(elf.elfScript, LF_FACESIZE, u"Western");
  NEWTEXTMETRICEXW metric{};
  metric.ntmTm.tm.tmWeight = face.weight;
  metric.ntmTm.tm.tmItalic = lf.lfItalic;
  metric.ntmTm.tm.tmCharSet = charset;
  metric.ntmTm.tm.tmPitchAndFamily = lf.lfPitchAndFamily;
  const DWORD type = face.outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
  // elfLogFont is the first member, so a callback can cast this pointer back to ENUMLOGFONTEXW and
  // reach the full name and style.
  return proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&metric), type, lParam);
}

}  // namespace

HDC CreateCompatibleDC(HDC) { return GetDC(nullptr); }

// Pairs with CreateCompatibleDC, which obtains its context from GetDC, so it is released rather
// than destroyed.
BOOL DeleteDC(HDC hdc) { return ReleaseDC(nullptr, hdc) ? TRUE : FALSE; }

// An empty face name reports one face per family; a given name reports each face of that family,
// matched exactly and with case. Returns the callback's last result, 1 if nothing matched, or 0 if
// the listing failed.
int EnumFontFamiliesExW(HDC, LPLOGFONTW logfont, FONTENUMPROCW proc, LPARAM lParam, DWORD) {
  if (!logfont || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool ok = false;
  std::vector<Face> faces = ListFaces(&ok);
  if (!ok) return 0;
  // Sorting puts equal families side by side, which the duplicate test in the loop relies on.
  // Being stable, it keeps fontconfig's order within a family.
  std::stable_sort(faces.begin(), faces.end(),
                   [](const Face& a, const Face& b) { return a.family < b.family; });
  // Stops at LF_FACESIZE - 1 units even without a terminator. ListFaces cuts names to the same
  // length, so long ones still match.
  size_t length = 0;
  while (length < LF_FACESIZE - 1 && logfont->lfFaceName[length]) ++length;
  const std::u16string wanted(logfont->lfFaceName, length);
  // The charset only labels the reports; it filters no faces.
  const BYTE charset = logfont->lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : logfont->lfCharSet;
  int result = 1;
  for (size_t i = 0; i < faces.size(); ++i) {
    const Face& face = faces[i];
    if (wanted.empty()) {
      // One call per family: its first face stands for it.
      if (i > 0 && faces[i - 1].family == face.family) continue;
    } else if (face.family != wanted) {
      continue;
    }
    result = Report(face, charset, proc, lParam);
    if (result == 0) break;
  }
  return result;
}
