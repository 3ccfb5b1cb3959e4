// Helpers of the layer construction that need no driver.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

struct TyxClipItem;

// A "#RRGGBB" or "#AARRGGBB" text (primary, else fallback) packed with red
// in the lowest byte, then green, blue, alpha; 0xFF29313D without either.
uint32_t parseColourText(const std::string& primary, const std::string& fallback);

// (a, b) when `keep` is set, else the largest size of aspect c / d inside
// a x b, each side rounded to the nearest integer.
std::array<float, 2> fitInside(int32_t a, int32_t b, int32_t c, int32_t d, bool keep);

// Walks the caption items with a placeholder for empty texts on copies
// that are dropped: nothing changes. Returns true.
bool fillEmptyCaptionTexts(const std::list<TyxClipItem>& items);

// With `flag`, logs "id:%d  status:%d" at level 4.
void logItemStatus(int32_t id, int32_t status, bool flag);
