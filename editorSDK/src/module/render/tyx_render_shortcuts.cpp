/*
 * Picks which cheaper drawing path a mix may take; its one piece of state is an atomic flag, read
 * afresh on each choice, so a switch affects the very next mix.
 */
#include "module/render/tyx_render_shortcuts.h"

#include <atomic>

namespace {

std::atomic<bool> g_enabled{true};

}  // namespace

namespace TYXRenderShortcuts {

bool enabled() { return g_enabled.load(std::memory_order_relaxed); }

void setEnabled(bool on) { g_enabled.store(on, std::memory_order_relaxed); }

bool plainOver(int mixType, float intensity, bool unmoved) {
  return enabled() && mixType == 0 && intensity >= 1.0f && unmoved;
}

MixPath mixPath(int mixType, float intensity, bool unmoved, bool haveBelow, bool aboveOpaque) {
  if (!plainOver(mixType, intensity, unmoved)) return MixPath::kFull;
  // A lower picture decides first; aboveOpaque counts only without one.
  if (haveBelow) return MixPath::kOverBelow;
  return aboveOpaque ? MixPath::kPassAbove : MixPath::kColourUnder;
}

}  // namespace TYXRenderShortcuts
