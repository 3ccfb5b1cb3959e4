/*
 * Keeps one nearest, edge-clamped sampler object in TYXGLObjects and binds it to a texture unit
 * around a draw. sampleTexelCentres goes before the draw and release after it; a unit left bound
 * would override the parameters of the next texture sampled there.
 */
#include "module/render/filters/tyx_texel_sampling.h"

#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/tyx_render_shortcuts.h"

namespace {

bool samplerObjects() { return GLEW_ARB_sampler_objects || GLEW_VERSION_3_3; }

}  // namespace

namespace TYXTexelSampling {

void sampleTexelCentres(GLuint unit) {
  if (unit >= 32 || !TYXRenderShortcuts::enabled() || !samplerObjects()) return;
  using TYXGLObjects::Shared;
  GLuint sampler = TYXGLObjects::shared(Shared::kNearestSampler);
  if (sampler == 0) {
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    TYXGLObjects::keepShared(Shared::kNearestSampler, sampler);
  }
  glBindSampler(unit, sampler);
  TYXGLObjects::setSamplerUnit(unit, true);
}

void release(GLuint unit) {
  // Units not marked by sampleTexelCentres are left alone, so release can follow even when that
  // call did nothing.
  if (!TYXGLObjects::samplerUnit(unit)) return;
  glBindSampler(unit, 0);
  TYXGLObjects::setSamplerUnit(unit, false);
}

void deleteSampler() { TYXGLObjects::deleteShared(TYXGLObjects::Shared::kNearestSampler); }

}  // namespace TYXTexelSampling
