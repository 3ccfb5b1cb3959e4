/*
 * Runs a picture through a chain of filters, each drawing from the texture the last successful one
 * returned. The stack owns its filters; removal and destruction both call cleanup before delete.
 * Sizes and scales are only stored when set: process sorts the list, hands them to each filter,
 * then activates its program, sets its attributes and draws, in that order.
 */
#include "module/render/filters/tyx_filters.h"

#include <algorithm>

#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_base_filter.h"

TYXFilterStack::TYXFilterStack() = default;

TYXFilterStack::~TYXFilterStack() {
  for (TYXBaseFilter* filter : m_filters) {
    filter->cleanup();
    delete filter;
  }
  m_filters.clear();
  m_width = 0;
  m_height = 0;
  m_viewScaleX = 1.0f;
  m_viewScaleY = 1.0f;
}

void TYXFilterStack::addFilter(TYXBaseFilter* filter) {
  if (filter != nullptr) m_filters.push_back(filter);
}

void TYXFilterStack::removeFilter(TYXBaseFilter* filter) {
  if (filter == nullptr) return;
  const int32_t id = filter->getId();
  auto it = std::find_if(m_filters.begin(), m_filters.end(),
                         [id](const TYXBaseFilter* f) { return f->getId() == id; });
  if (it == m_filters.end()) return;
  // The entry leaves the list before the delete. When the argument is the listed object itself,
  // the caller's pointer is dead afterwards.
  TYXBaseFilter* found = *it;
  m_filters.erase(it);
  found->cleanup();
  delete found;
}

std::vector<TYXBaseFilter*> TYXFilterStack::getFilters() const { return m_filters; }

void TYXFilterStack::setOutputSize(int width, int height, float viewScaleX, float viewScaleY) {
  m_width = width;
  m_height = height;
  m_viewScaleX = viewScaleX;
  m_viewScaleY = viewScaleY;
}

void TYXFilterStack::setJsonScale(float x, float y) {
  m_jsonScaleX = x;
  m_jsonScaleY = y;
}

GLuint TYXFilterStack::process(GLuint texture, GLuint backgroundTexture, int32_t) {
  m_keptAlpha = true;
  if (m_filters.empty()) return texture;
  // Sorts the member list in place, so later getFilters copies have this order too: level 1, id 9
  // runs before level 2, id 3.
  std::sort(m_filters.begin(), m_filters.end(), [](const TYXBaseFilter* a, const TYXBaseFilter* b) {
    if (a->getLevel() != b->getLevel()) return a->getLevel() < b->getLevel();
    return a->getId() < b->getId();
  });
  GLuint result = texture;
  for (TYXBaseFilter* filter : m_filters) {
    if (filter->isJsonAnima())
      filter->setAnimaBgInfo(backgroundTexture, m_jsonScaleX, m_jsonScaleY);
    filter->setOutputSize(m_width, m_height, m_viewScaleX, m_viewScaleY);
    filter->activeProgram();
    filter->setAttributesValue();
    const GLuint drawn = filter->draw(result);
    // A filter without a program draws nothing: keep the picture so far.
    if (drawn == 0) {
      TYX_LOG(4,
              formatModuleLog("Render", "process", "filter[%p] filterId[%d] drew nothing, skipped",
                              static_cast<void*>(filter), filter->getId()));
      continue;
    }
    result = drawn;
    // Skipped filters do not count here. Once false, it stays false until the next process call.
    m_keptAlpha = m_keptAlpha && filter->keptInputAlpha();
  }
  return result;
}
