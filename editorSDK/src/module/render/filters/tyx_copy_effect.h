// The pass-through effect: draws its input unchanged.
#pragma once

#include "module/render/filters/tyx_base_effect.h"

class TYXCopyEffect : public TYXBaseEffect {
 public:
  void initAttributes() override {}
  void setAttributesValue() override {}
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override {}
  // Returns INPUT at the coordinate received.
  std::string getEffectShader() override;
};
