// Draws the layers of a group, overlay or caption clip, each through the
// motion host of its motion code, into one pooled framebuffer.
#pragma once

#include <list>
#include <vector>

#include "module/render/filters/tyx_base_filter.h"

class TYXBaseMotion;
struct TYXRenderInfo;

// The result of a draw that has nothing to show (all bits set).
constexpr GLuint kTYXNothingToDraw = static_cast<GLuint>(-1);

class TYXGroupFilter : public TYXBaseFilter {
 public:
  TYXGroupFilter() = default;
  // Deletes every host.
  ~TYXGroupFilter() override;

  // The group builds no program of its own.
  void initAttributes() override {}
  void setAttributesValue() override {}
  void processParams(TYXEffectParams*, TYXEffectParams*, float, int) override {}

  // Brings the hosts in line with the clip's layers, in their order: a host
  // is kept while its layer keeps its id and motion code. Stops at the first
  // layer whose data a host refuses; later layers get no host this frame.
  // The layers stay the clip's.
  void SetRenderInfo(const std::list<TYXRenderInfo*>& renderInfos);
  // Hands one layer's data to its host; false when a caption layer has no
  // picture or no glyph data. `isNew` marks a host made for this frame.
  bool SetMotionInfo(TYXRenderInfo* renderInfo, TYXBaseMotion* host, bool isNew = false);
  // CreateProgram of every host in order.
  void createPrograms();
  // Stores the play times and gives every host its frame index.
  void updateMotionTime(int32_t time, int32_t startTime, int32_t endTime);
  // Draws every host over the earlier ones (premultiplied) into a pooled
  // framebuffer; its texture (owned by the pool), or kTYXNothingToDraw when
  // there is no host.
  // With `boundOnly`, for a caller that reads the picture inside
  // drawnBound alone: when that bound is known before the draw
  // (boundBeforeDraw), only it is cleared.
  GLuint Draw(bool boundOnly = false);
  // True when every host keeps to its quad placed by the matrix and draws
  // it with the group's blend: drawing them over another picture is then
  // that picture with the group's picture over it.
  bool hostsPlacedByMatrix() const;
  // Draws every host straight over `lower`, a pooled picture of the output
  // size, and returns it; 0 when `lower` is not one, kTYXNothingToDraw when
  // there is no host. Leaves no drawn bound.
  GLuint DrawOnto(GLuint lower);

  // The hosts in drawing order; they stay owned by the group.
  const std::vector<TYXBaseMotion*>& hosts() const { return m_motions; }

  // The pixels {x, y, width, height} of the last Draw's picture outside
  // which it is clear; false when a host may draw beyond its placed quad.
  bool drawnBound(int32_t* rect) const;

 private:
  // The bound of the hosts' placed quads, when every host is a still one.
  void computeDrawnBound();
  // The bound of the hosts' quads as they are placed for this frame, known
  // before the draw when every host is placed by its matrix alone
  // (hostsPlacedByMatrix); false otherwise.
  bool boundBeforeDraw(int32_t* rect);
  // Draws the hosts in order into the bound framebuffer, premultiplied.
  void drawHosts();

  std::vector<TYXBaseMotion*> m_motions;
  bool m_boundKnown = false;
  int32_t m_bound[4] = {0, 0, 0, 0};
};
