// An ordered set of filters drawn one after another, each over the
// previous one's picture.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

class TYXBaseFilter;

class TYXFilterStack {
 public:
  TYXFilterStack();
  // Cleans up and deletes every filter.
  ~TYXFilterStack();

  TYXFilterStack(const TYXFilterStack&) = delete;
  TYXFilterStack& operator=(const TYXFilterStack&) = delete;

  // Appends `filter` (null is ignored); the stack owns it from now on.
  void addFilter(TYXBaseFilter* filter);
  // Cleans up and deletes the first filter with the same id as `filter`
  // (which need not be the same object); nothing when there is none.
  void removeFilter(TYXBaseFilter* filter);
  // A copy of the list; the filters stay owned by the stack.
  std::vector<TYXBaseFilter*> getFilters() const;
  // The size and view scale handed to every filter at the next draw.
  void setOutputSize(int width, int height, float viewScaleX, float viewScaleY);
  // The scale pair handed to keyframe-animation filters.
  void setJsonScale(float x, float y);
  // Draws the filters in (level, id) order over `texture`; returns the last
  // picture drawn (owned by the framebuffer pool), or `texture` when the
  // stack is empty or no filter drew. A filter that fails is skipped.
  // `backgroundTexture` goes to keyframe-animation filters; `time` is unused.
  GLuint process(GLuint texture, GLuint backgroundTexture, int32_t time);
  // True when every filter of the last process() kept its input's alpha.
  bool keptInputAlpha() const { return m_keptAlpha; }

 private:
  std::vector<TYXBaseFilter*> m_filters;
  bool m_keptAlpha = true;
  int32_t m_width = 0;
  int32_t m_height = 0;
  float m_viewScaleX = 1.0f;
  float m_viewScaleY = 1.0f;
  float m_jsonScaleX = 1.0f;
  float m_jsonScaleY = 1.0f;
};
