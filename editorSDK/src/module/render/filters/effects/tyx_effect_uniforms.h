// What the named effects share: reading their keys from the chosen
// parameter set, their float uniforms kept as one table of data, and a
// picture loaded once from a key.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

class TYXEffectParams;

namespace TYXEffectUniforms {

// The set an effect reads: `current`, else `next` (either may be null).
TYXEffectParams* chosenSet(TYXEffectParams* current, TYXEffectParams* next);
// atof of the key's text into `value` when the set has the key; false (and
// `value` unchanged) when the set is null or lacks it.
bool readFloat(const TYXEffectParams* set, const char* key, float* value);
// The same, truncated toward zero to an integer.
bool readInt(const TYXEffectParams* set, const char* key, int32_t* value);

}  // namespace TYXEffectUniforms

// Float uniforms named "PREFIX_" + name, each bound to a value the effect
// owns (the effect outlives the table and is not copied).
class TYXFloatUniformTable {
 public:
  // Appends one uniform; the lookup and upload order is the order added.
  void add(const char* name, float* value);
  // Looks up every location in `program` (-1 for names it lacks).
  void lookUp(GLuint program);
  // glUniform1f of every value, in table order.
  void upload() const;
  size_t size() const { return m_slots.size(); }

 private:
  struct Slot {
    const char* name;
    float* value;
    GLint location;
  };
  std::vector<Slot> m_slots;
};

class TYXBaseEffect;

// A picture an effect loads once from a parameter key and binds on its own
// texture unit every draw.
class TYXEffectPicture {
 public:
  // While nothing is loaded and the set has `key`, decodes the file it names
  // (the effect's enable flag follows the decode, so a failure passes the
  // input through for one draw and is retried on the next call).
  void loadOnce(TYXBaseEffect& effect, const TYXEffectParams* set, const char* key);
  // Binds the texture on the effect's next unit and points `sampler` at it.
  void bind(TYXBaseEffect& effect, GLint sampler) const;
  // Deletes the texture (context current); a later loadOnce loads again.
  void release();
  GLuint texture() const { return m_texture; }
  bool loaded() const { return m_loaded; }
  const std::string& path() const { return m_path; }

 private:
  GLuint m_texture = 0;
  bool m_loaded = false;
  std::string m_path;
};
