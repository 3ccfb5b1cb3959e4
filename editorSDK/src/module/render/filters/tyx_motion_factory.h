// Motion hosts by motion code: one table of the four host classes and the
// code ranges they serve.
#pragma once

#include <cstddef>
#include <cstdint>

class TYXBaseMotion;

// What a host class does with its layer's data.
enum class TYXMotionHostKind { kSticker, kClip, kCaptionText, kCaptionWhole };

// One host class: the lowest code it serves (up to the next row's), its
// name, its kind and its maker (null while the class is not built: its
// layers are then drawn still).
struct TYXMotionHostEntry {
  int32_t lowestCode;
  const char* className;
  TYXMotionHostKind kind;
  TYXBaseMotion* (*make)(int32_t code);
};

// The table, highest range first; `count` receives its length.
const TYXMotionHostEntry* motionHostTable(size_t* count);

// The row serving `code` (every code has one).
const TYXMotionHostEntry& motionHostEntry(int32_t code);

// A new host for `code` (the caller owns it), never null. Caption kinds
// are TYXBaseSubtitleEffect objects.
TYXBaseMotion* createMotionWithType(int32_t code);
