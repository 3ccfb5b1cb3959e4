/*
 * Two nested GDI enumeration callbacks gather the installed non-raster fonts into the FontList
 * passed through lParam. The family callback starts a second enumeration for its face name, and
 * the face callback enters the name in the list.
 */
#include "Cutils.h"

#include <cstring>

int CALLBACK EnumFontFamilyProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD type,
                                LPARAM lParam) {
  // Returning 1 keeps the enumeration going; 0 would end it.
  if (!font || (type & RASTER_FONTTYPE)) return 1;
  LOGFONTW family{};
  family.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(family.lfFaceName, font->lfFaceName, sizeof family.lfFaceName);
  family.lfFaceName[LF_FACESIZE - 1] = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  EnumFontFamiliesExW(dc, &family, &EnumFontFaceProc, lParam, 0);
  if (dc) DeleteDC(dc);
  return 1;
}

int CALLBACK EnumFontFaceProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD type,
                              LPARAM lParam) {
  auto* list = reinterpret_cast<FontList*>(lParam);
  if (!font || !list || (type & RASTER_FONTTYPE)) return 1;
  size_t length = 0;
  while (length < LF_FACESIZE - 1 && font->lfFaceName[length]) ++length;
  std::u16string name(font->lfFaceName, length);
  // Tested before the "@" is removed, so "@X" gets past this check even when "X" is listed.
  if (list->count(name)) return 1;
  // Vertical-writing variants are the same family.
  if (!name.empty() && name[0] == u'@') name.erase(0, 1);
  FontInfo info;
  info.faceName = CString(name.c_str());
  info.fullName = info.faceName;
  list->emplace(name, info);
  return 1;
}
