// Effects placed on a clip, a track or the timeline, and their parameter sets.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TYXEditor;
class TYXTimeline;

// One parameter set of an effect: a time stamp, a value, a placement and a
// list of text key/value pairs (keys unique by exact text).
class TYXEffectParams {
 public:
  using ParamList = std::vector<std::pair<std::string, std::string>>;

  // Defaults: time 0, value 0, translation (0.5, 0.5), scale (1, 1), rotation 0.
  TYXEffectParams();
  // Logs its address at level 1 and releases the pairs.
  ~TYXEffectParams();
  TYXEffectParams(const TYXEffectParams&) = delete;
  TYXEffectParams& operator=(const TYXEffectParams&) = delete;

  // Stores copies of both texts; an existing key keeps its place and gets the
  // new value. Null texts are ignored.
  void setParam(const char* key, const char* value);
  // The value of the first pair whose key equals `key` byte for byte, or null.
  // Valid until the key is set again or the set is destroyed.
  const char* getParam(const char* key) const;
  // The pairs themselves, for readers that walk them all.
  ParamList& paramMap() { return m_params; }
  const ParamList& paramMap() const { return m_params; }

  int32_t time = 0;   // time stamp of the set (ms)
  int32_t value = 0;  // handed with the chosen set to the render effect
  float translationX = 0.5f;
  float translationY = 0.5f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float rotation = 0.0f;  // degrees

 private:
  ParamList m_params;
};

// An effect: name, id from the editor, kind (0 video filter, 1 audio
// envelope, 2 "mix"), time range and parameter sets.
class TYXEffect {
 public:
  // Finds the timeline's editor and takes an effect id from it; logs "timeline
  // not exist" or "effect name is null" on failure and keeps a null name.
  TYXEffect(TYXTimeline* timeline, const char* name);
  // Logs its address at level 1; destroys its parameter sets.
  ~TYXEffect();
  TYXEffect(const TYXEffect&) = delete;
  TYXEffect& operator=(const TYXEffect&) = delete;

  // The name (null after a failed construction); owned by the effect.
  const char* getName() const { return m_hasName ? m_name.c_str() : nullptr; }
  uint32_t getId() const { return m_id; }
  // The editor found at construction (not owned), or null.
  TYXEditor* editor() const { return m_editor; }

  int32_t setKind(int32_t kind);
  int32_t getKind() const { return m_kind; }
  int32_t setTimeRange(int32_t start, int32_t end);
  int32_t getStart() const { return m_start; }
  int32_t getEnd() const { return m_end; }
  int32_t setRenderFlag(int32_t value);
  int32_t getRenderFlag() const { return m_renderFlag; }

  // Appends a parameter set; the effect takes ownership.
  void addParams(TYXEffectParams* params);
  // Removes and destroys the first entry equal to `params`; no-op when absent.
  void removeParams(TYXEffectParams* params);
  // The set pointers in the order added; the sets stay owned by the effect.
  std::list<TYXEffectParams*> copyParams() const;

 private:
  std::string m_name;
  bool m_hasName = false;
  uint32_t m_id = static_cast<uint32_t>(-1);
  TYXEditor* m_editor = nullptr;
  int32_t m_kind = 0;
  int32_t m_start = 0;
  int32_t m_end = 0;
  int32_t m_renderFlag = 0;
  std::list<std::unique_ptr<TYXEffectParams>> m_params;
};
