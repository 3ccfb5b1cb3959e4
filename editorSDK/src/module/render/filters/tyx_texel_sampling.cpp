#include "module/render/filters/tyx_texel_sampling.h"

#include "module/render/tyx_render_shortcuts.h"

namespace {

GLuint g_sampler = 0;
// Units 0 .. 31 that have the sampler bound.
unsigned g_boundUnits = 0;

bool samplerObjects() { return GLEW_ARB_sampler_objects || GLEW_VERSION_3_3; }

}  // namespace

namespace TYXTexelSampling {

void sampleTexelCentres(GLuint unit) {
  if (unit >= 32 || !TYXRenderShortcuts::enabled() || !samplerObjects()) return;
  // A name from an earlier context means nothing in this one.
  if (g_sampler != 0 && glIsSampler(g_sampler) != GL_TRUE) g_sampler = 0;
  if (g_sampler == 0) {
    glGenSamplers(1, &g_sampler);
    glSamplerParameteri(g_sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(g_sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(g_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(g_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindSampler(unit, g_sampler);
  g_boundUnits |= 1u << unit;
}

void release(GLuint unit) {
  if (unit >= 32 || (g_boundUnits & (1u << unit)) == 0) return;
  glBindSampler(unit, 0);
  g_boundUnits &= ~(1u << unit);
}

void deleteSampler() {
  for (GLuint unit = 0; unit < 32; ++unit) release(unit);
  if (g_sampler != 0) glDeleteSamplers(1, &g_sampler);
  g_sampler = 0;
}

}  // namespace TYXTexelSampling
