/*
 * Looks up the record of a transition type, builds a program around its snippet, then for each
 * frame binds the two pictures to texture units 0 and 1 and draws the quad. initShader must run
 * before processFrame can draw; until then, or when the program can't be built, the after picture
 * is handed back undrawn. processFrame stores its arguments in members and draw reads them from
 * there. The flags copied from the record steer each draw: whether the progress is halved and
 * whether exact texel sampling may be used.
 */
#include "module/render/filters/transition/tyx_transition_filter.h"

#include <cstring>

#include "helper/tyx_logger.h"
#include "module/render/filters/transition/tyx_transition_eases.h"
#include "module/render/filters/transition/tyx_transition_shader.h"
#include "module/render/filters/transition/tyx_transition_table.h"
#include "module/render/filters/tyx_base_filter.h"
#include "module/render/filters/tyx_base_shader.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/render/filters/tyx_texel_sampling.h"
#include "module/render/tyx_render_shortcuts.h"

namespace {

const char kModule[] = "Filter";

}  // namespace

TYXTransitionFilter::TYXTransitionFilter() : mPrefix("PREFIX_") {}

TYXTransitionFilter::~TYXTransitionFilter() {
  if (mProgram != 0) TYXGLObjects::releaseProgram(mProgram);
}

void TYXTransitionFilter::initShader(int width, int height, int type) {
  mReady = true;
  mWidth = width;
  mHeight = height;
  // The type asked for is kept even when another one is drawn: type 75 leaves 75 here and 0 in
  // mTransitionType, so isBuiltFor(75) holds and the caller can keep this filter.
  mRequestedType = type;
  const TYXTransitionSnippet* record = TYXTransitionShader::record(type);
  if (record != nullptr) {
    mTransitionType = type;
  } else {
    mTransitionType = 0;
    record = TYXTransitionShader::record(0);
  }
  // The half progress belongs to the type, whatever text is drawn.
  mHalfProgress = record->halfProgress;
  // A text of at most four characters can't be a snippet. The whole record is swapped, not only
  // its text, so that samplesInPlace and crossFade below describe what is really drawn.
  if (std::strlen(record->text) <= 4) record = &TYXTransitionShader::fallbackRecord();
  const char* text = record->text;
  mSamplesInPlace = record->samplesInPlace;
  mCrossFade = record->crossFade;
  TYX_LOG(1, formatModuleLog(kModule, "initShader",
                             "TYXTransitionFilter-initShader width_view:%d height_view:%d "
                             "mTransitionType:%d mTransitionType_:%d",
                             width, height, mTransitionType, type));

  if (mProgram != 0) {
    // The old program is given back before the member is overwritten, since its name is needed for
    // the release.
    TYXGLObjects::releaseProgram(mProgram);
    mProgram = 0;
  }
  mProgram = TYXGLObjects::acquireProgram(
      TYXBaseShader::quadVertex(), TYXTransitionShader::fragment(text), "TYXTransitionFilter");
  if (mProgram == 0) {
    // Without a program the track keeps the after picture (processFrame).
    mReady = false;
    return;
  }
  TYXBaseFilter::createSharedBuffers();
  mPositionBuffer = TYXBaseFilter::sharedPositionBuffer();
  mTexCoordBuffer = TYXBaseFilter::sharedTexCoordBuffer();
  mPositionLocation = TYXGLObjects::attribLocation(mProgram, "v3Position");
  mTexCoordLocation = TYXGLObjects::attribLocation(mProgram, "inUV");
  mIsDrawOnFboVsLocation = TYXGLObjects::uniformLocation(mProgram, "is_draw_on_fbo_vs");
  mIsDrawOnFboFsLocation = TYXGLObjects::uniformLocation(mProgram, "is_draw_on_fbo_fs");
  const char* prefix = mPrefix.c_str();
  // glUniform1f ignores location -1, so a uniform that a snippet never reads, and the linker
  // therefore drops, needs no check in draw.
  mProgressLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "uProgress");
  mStrengthLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "strength");
  mDissolveLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "dissolve");
  mCenterxLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "centerx");
  mWidthLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "width");
  mHeightLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "height");
  mTextureHeadLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "texture_head");
  mTextureTailLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "texture_tail");
  mCalEdgeLocation = TYXFilterUtils::getUniformLocation(mProgram, prefix, "cal_edge");
}

GLuint TYXTransitionFilter::processFrame(GLuint beforeTexture, GLuint afterTexture,
                                         float progress) {
  if (!mReady) {
    TYX_LOG(1, formatModuleLog(kModule, "processFrame", "TYXTransitionFilter-processFrame-return"));
    return afterTexture;
  }
  mBeforeTexture = beforeTexture;
  mAfterTexture = afterTexture;
  mProgress = progress;
  return draw();
}

// Call order picks the unit: draw starts mTextureIndex at 0, so the first call takes unit 0 and
// the second unit 1. Records marked kInput here are the ones freeFboRecords handles at the end of
// draw.
void TYXTransitionFilter::bindInput(GLuint texture, GLint samplerLocation) {
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + mTextureIndex));
  TYXFilterUtils::setFboStateOfTexture(texture, FboRecord::kInput);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(samplerLocation, mTextureIndex++);
}

// A progress of 0.8 gives 0.4 for a half-progress type, which thus runs over 0 .. 0.5, and 0.8 for
// the others.
float TYXTransitionFilter::mixWeight(float progress) const {
  return mHalfProgress ? progress * 0.5f : progress;
}

GLuint TYXTransitionFilter::draw() {
  if (mProgram == 0) return mAfterTexture;
  // The weight replaces the stored progress, so the eases and uProgress below see the same value.
  // Each draw therefore needs a fresh progress from processFrame.
  mProgress = mixWeight(mProgress);

  mFboTexture = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, mWidth, mHeight);
  mFramebuffer = TYXFilterUtils::pooledFramebuffer(mFboTexture, mWidth, mHeight);
  TYXFilterUtils::selfViewport(0, 0, mWidth, mHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  mTextureIndex = 0;
  glUseProgram(mProgram);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  glBindBuffer(GL_ARRAY_BUFFER, mPositionBuffer);
  glEnableVertexAttribArray(mPositionLocation);
  // Two floats per vertex give the stride of 8 bytes, and nullptr means offset 0 in the buffer
  // bound at this moment, so each glBindBuffer has to come before its pointer call.
  glVertexAttribPointer(mPositionLocation, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, mTexCoordBuffer);
  glEnableVertexAttribArray(mTexCoordLocation);
  glVertexAttribPointer(mTexCoordLocation, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  bindInput(mBeforeTexture, mTextureHeadLocation);
  bindInput(mAfterTexture, mTextureTailLocation);
  // Both pictures of the target's size read at the fragment's own texel.
  const bool exact = mSamplesInPlace &&
                     TYXFilterUtils::pooledAtSize(mBeforeTexture, mWidth, mHeight) &&
                     TYXFilterUtils::pooledAtSize(mAfterTexture, mWidth, mHeight);
  if (exact) {
    // Units 0 and 1 are those the two bindInput calls above have just used, in that order.
    TYXTexelSampling::sampleTexelCentres(0);
    TYXTexelSampling::sampleTexelCentres(1);
  }
  // Over the cleared target the blend keeps the drawn colour as it is.
  const bool blend = !TYXRenderShortcuts::enabled();
  if (!blend) glDisable(GL_BLEND);

  const TYXTransitionEases eases = transitionEases(mProgress);
  glUniform1f(mCalEdgeLocation, 1.0f);
  glUniform1f(mWidthLocation, static_cast<float>(mWidth));
  glUniform1f(mHeightLocation, static_cast<float>(mHeight));
  glUniform1f(mCenterxLocation, static_cast<float>(eases.centerx));
  glUniform1f(mDissolveLocation, static_cast<float>(eases.dissolve));
  glUniform1f(mStrengthLocation, static_cast<float>(eases.strength));
  glUniform1f(mProgressLocation, mProgress);
  glUniform1i(mIsDrawOnFboVsLocation, 1);
  glUniform1i(mIsDrawOnFboFsLocation, 1);

  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Released only after the draw call, because the setting must hold while the quad is sampled,
  // and under the same condition that set it.
  if (exact) {
    TYXTexelSampling::release(0);
    TYXTexelSampling::release(1);
  }
  // Blending goes back on so that both paths leave the same GL state behind.
  if (!blend) glEnable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::freeFboRecords(FboRecord::kInput);
  return mFboTexture;
}
