// An effect whose uniforms are a table of its own float values: the lookup
// and the upload walk the table.
#pragma once

#include "module/render/filters/effects/tyx_effect_uniforms.h"
#include "module/render/filters/tyx_base_effect.h"

class TYXTableEffect : public TYXBaseEffect {
 public:
  // Looks up every table entry in the built program.
  void initAttributes() override { m_uniforms.lookUp(_program); }
  // Uploads every table value.
  void setAttributesValue() override { m_uniforms.upload(); }

 protected:
  TYXFloatUniformTable m_uniforms;
};
