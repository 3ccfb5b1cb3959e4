// Merges the before and after pictures of a transition with the snippet of
// its type, drawing one full-frame quad into a pooled framebuffer.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

class TYXTransitionFilter {
 public:
  // Ready, type 70 (none), no program yet.
  TYXTransitionFilter();
  // Ends its use of the shared GL program (context current).
  ~TYXTransitionFilter();

  TYXTransitionFilter(const TYXTransitionFilter&) = delete;
  TYXTransitionFilter& operator=(const TYXTransitionFilter&) = delete;

  // Builds the program of `type` for an output of width x height; a type
  // outside 0 .. 69 draws type 0. Called once after construction.
  void initShader(int width, int height, int type);
  // Draws the transition at `progress` (0 .. 1) and returns the pooled
  // texture drawn into (owned by the pool); returns `afterTexture` itself
  // when the filter is not ready or has no program.
  GLuint processFrame(GLuint beforeTexture, GLuint afterTexture, float progress);
  // Draws with the values stored by processFrame.
  GLuint draw();

  // The type whose snippet is drawn (0 for a type outside 0 .. 69).
  int getTransitionType() const { return mTransitionType; }
  // True when initShader was called with `type`, so that a caller keeps this
  // filter for every frame of that transition, whatever type it draws.
  bool isBuiltFor(int type) const { return mRequestedType == type; }
  // True when the built type is the plain cross-fade: the after picture
  // drawn over the before one at weight mixWeight(progress) is the same.
  bool isCrossFade() const { return mReady && mProgram != 0 && mCrossFade; }
  // The share of the after picture at `progress`, as draw() uses it.
  float mixWeight(float progress) const;
  // The GL program, 0 when none could be built.
  GLuint getProgram() const { return mProgram; }

 private:
  // The pooled framebuffer record of `texture` is read by this draw.
  void bindInput(GLuint texture, GLint samplerLocation);

  std::string mPrefix;
  bool mReady = true;
  // The type's properties, from its record.
  bool mHalfProgress = false;
  // The snippet reads both pictures at the fragment's own coordinate.
  bool mSamplesInPlace = false;
  bool mCrossFade = false;
  GLuint mFramebuffer = 0;
  GLuint mFboTexture = 0;
  GLuint mProgram = 0;
  GLuint mPositionBuffer = 0;
  GLuint mTexCoordBuffer = 0;
  GLint mPositionLocation = -1;
  GLint mTexCoordLocation = -1;
  GLint mIsDrawOnFboVsLocation = -1;
  GLint mIsDrawOnFboFsLocation = -1;
  int32_t mTextureIndex = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int mTransitionType = 70;
  float mProgress = 0.0f;
  GLuint mBeforeTexture = 0;
  GLuint mAfterTexture = 0;
  GLint mProgressLocation = -1;
  GLint mStrengthLocation = -1;
  GLint mDissolveLocation = -1;
  GLint mCenterxLocation = -1;
  GLint mWidthLocation = -1;
  GLint mHeightLocation = -1;
  GLint mTextureHeadLocation = -1;
  GLint mTextureTailLocation = -1;
  GLint mCalEdgeLocation = -1;
  // The type initShader was asked for; 70 before it.
  int mRequestedType = 70;
};
