// Effects by name: the factory's table of the effects outside the stylised
// pool, the pool's own rows for the others, and the per-frame bring-up of a
// filter stack from a list of effect references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/render/tyx_render_frame.h"

class TYXBaseFilter;
class TYXEditor;
class TYXEffect;
class TYXFilterStack;

// One factory name and the maker of its filter (null while the effect
// class is not built: the name is then a factory miss).
struct TYXEffectFactoryEntry {
  const char* name;
  TYXBaseFilter* (*make)();
};

// The factory's own table (every effect but the pool's members) in lookup
// order; `count` receives its length.
const TYXEffectFactoryEntry* effectFactoryTable(size_t* count);

// A new filter for `name` (the caller owns it): the factory's own table
// first, then the pool's rows; null when neither has the name or the entry
// has no maker yet.
TYXBaseFilter* createFilterWithName(const char* name);

// Called before a stack is drawn: removes filters of effects no longer
// referenced, creates the newly referenced ones and prepares every
// referenced filter for `time`. `clipFrame` is the clip being drawn (null
// for groups, tracks and the frame); its hasJsonAnima may be set.
void preProcessEffect(TYXEditor* editor, const std::vector<TYXEffectRef>& refs,
                      TYXFilterStack* stack, int32_t time, TYXClipFrame* clipFrame);

// Hands `filter` the effect's parameter sets around `time`: the last set
// at or before it, the next one after it (or the default set, stamped -1).
void applyEffectKeyframes(int32_t time, TYXEffect* effect, TYXBaseFilter* filter);
