/*
 * Draws the layers of a clip in list order into one premultiplied picture, with one host object
 * per layer doing the drawing. SetRenderInfo matches the hosts to the layers and passes each
 * layer's data on through SetMotionInfo. createPrograms and updateMotionTime then reach the hosts
 * that exist at that moment, so they have to follow it. Draw renders into a fresh pooled target
 * and DrawOnto over a picture the caller already has, both through drawHosts. Draw also works out
 * the pixel rectangle the hosts can touch, which is kept in m_bound and is valid only while
 * m_boundKnown is set.
 */
#include "module/render/filters/tyx_group_filter.h"

#include <algorithm>
#include <typeinfo>

#include "api/tyx_clip.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/motion/tyx_motion_controller.h"
#include "module/render/filters/motion/tyx_motion_filter.h"
#include "module/render/filters/tyx_base_subtitle_effect.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_motion_factory.h"
#include "module/render/filters/tyx_pixel_bound.h"
#include "module/render/filters/tyx_still_motion.h"

namespace {

// Milliseconds per host frame. updateMotionTime divides by it in whole numbers, so times 0 to 39
// give frame 0, 40 gives frame 1 and 100 gives frame 2.
constexpr int32_t kFrameMs = 40;

// Hosts whose quad keeps its -1..1 corners and whose vertex shader only
// applies the matrix; other controllers move vertices or draw more quads.
bool placedByMatrixAlone(const TYXBaseMotion* host) {
  // The exact type is compared, not a cast tried, because a derived host could draw differently
  // and must not pass for one whose quad is known.
  if (typeid(*host) == typeid(TYXStillMotion)) return true;
  if (typeid(*host) != typeid(ZrMotionFiliter::MotionEffect)) return false;
  const auto* motion = static_cast<const ZrMotionFiliter::MotionEffect*>(host);
  const ZrMotionFiliter::Motion_Controller* c = motion->currentController();
  if (c == nullptr) return false;
  const std::type_info& type = typeid(*c);
  return type == typeid(ZrMotionFiliter::Stop_Controller) ||
         type == typeid(ZrMotionFiliter::Motion_Controller) ||
         type == typeid(ZrMotionFiliter::Test_Controller);
}

}  // namespace

TYXGroupFilter::~TYXGroupFilter() {
  for (TYXBaseMotion* host : m_motions) delete host;
  m_motions.clear();
}

// The old hosts are moved to `current` and each layer takes its own back by id, so m_motions ends
// up in the order of the layers whatever the order was before. A host taken is erased from
// `current`, so two layers with the same id never share one.
void TYXGroupFilter::SetRenderInfo(const std::list<TYXRenderInfo*>& renderInfos) {
  std::vector<TYXBaseMotion*> current;
  current.swap(m_motions);
  for (TYXRenderInfo* info : renderInfos) {
    if (info == nullptr) {
      TYX_LOG(3, formatModuleLog("Render", "SetRenderInfo",
                                 "=======TYXGroupFilter::SetRenderInfo======renderInfo=nullptr"));
      continue;
    }
    TYXBaseMotion* host = nullptr;
    for (auto it = current.begin(); it != current.end(); ++it) {
      if ((*it)->layerId() == info->m_id) {
        host = *it;
        current.erase(it);
        break;
      }
    }
    bool isNew = false;
    // A host serves a single motion code. When the layer's code has changed, its host is replaced
    // by a new one, which counts as new and so receives the full data below.
    if (host != nullptr && host->motionType() != info->motionType) {
      delete host;
      host = nullptr;
    }
    if (host == nullptr) {
      host = createMotionWithType(info->motionType);
      isNew = true;
    }
    if (!SetMotionInfo(info, host, isNew)) {
      TYX_LOG(3, formatModuleLog("Render", "SetRenderInfo",
                                 "=======TYXGroupFilter::SetMotionInfo======false"));
      // The host is in neither list at this point, having been erased from `current` or just made,
      // so it has to be deleted here or it would leak.
      delete host;
      break;
    }
    m_motions.push_back(host);
  }
  // What is left belongs to layers that have gone, or to layers behind the one that stopped the
  // loop.
  for (TYXBaseMotion* host : current) delete host;
}

// Motion data is sent again only when the layer is marked changed, the host is new or the ids
// differ. Picture, output size and placement are set on every call, since they can differ from
// frame to frame without the mark.
bool TYXGroupFilter::SetMotionInfo(TYXRenderInfo* info, TYXBaseMotion* host, bool isNew) {
  const bool changed = info->changed != 0 || info->m_id != host->layerId() || isNew;
  const TYXMotionHostKind kind = motionHostEntry(host->motionType()).kind;
  if (kind == TYXMotionHostKind::kClip && info->animaParam != nullptr) {
    host->setBendAmount(info->animaParam[0]);
  }
  auto* caption = dynamic_cast<TYXBaseSubtitleEffect*>(host);
  if (caption != nullptr) {
    // A canvas text comes as a texture of its own; a caption picture of a
    // caption track as the frame's upload (one BGRA or RGBA texture).
    GLuint texture = info->m_textureId > 0 ? static_cast<GLuint>(info->m_textureId) : 0;
    // The holder is looked at only when the layer has no texture of its own, so a canvas text wins
    // over the frame's upload. A holder in another format leaves `texture` at 0 and the layer is
    // refused.
    const TYXTextureHolder* holder = texture == 0 ? info->textureHolder.get() : nullptr;
    if (holder != nullptr && (holder->format == 1 || holder->format == 2)) {
      texture = holder->textures[0];
    }
    if (texture == 0) {
      TYX_LOG(3, formatModuleLog("Render", "SetMotionInfo",
                                 "=========SetMotionInfo m_textureId<=0============%d",
                                 info->m_textureId));
      return false;
    }
    // A new caption texture also sends the glyph data again, even when the layer itself is not
    // marked changed.
    if (changed || texture != caption->texture()) {
      if (!caption->SetSubtitleData(true, info->wordIndices.get(), info->wordRects.get(),
                                    info->m_motionTimes.get(), info->m_id, info->animaParam.get())) {
        return false;
      }
    }
    if (holder != nullptr) {
      caption->setTextureRecord(holder);
    } else {
      caption->setTexture(texture);
    }
  } else {
    if (changed) {
      if (kind == TYXMotionHostKind::kSticker) {
        host->setMotionData(true, info->m_motionTimes.get(), info->m_id, info->stickerValue, false);
        host->setLoopText(info->stickerPath);
      } else {
        host->setMotionData(true, info->m_motionTimes.get(), info->m_id, info->stickerValue,
                            info->packedAlpha != 0);
      }
    }
    // The picture is handed over every frame: a layer track's holder is the
    // frame's new upload, and the previous one is released with its frame.
    if (info->textureHolder != nullptr) {
      host->setTextureRecord(info->textureHolder.get());
    } else {
      host->setTexture(static_cast<GLuint>(info->m_textureId));
    }
  }
  host->setOutputSize(_outputWidth, _outputHeight, _viewScaleX, _viewScaleY);
  host->setRotation(info->renderRotation);
  host->setCenter(info->renderRect[0], info->renderRect[1]);
  host->setScale(info->renderRect[2], info->renderRect[3]);
  host->setMirror(info->flipX != 0, info->flipY != 0);
  // The mark is cleared in the caller's layer and only on success. A caption refused above keeps
  // it.
  info->changed = 0;
  return true;
}

void TYXGroupFilter::createPrograms() {
  for (TYXBaseMotion* host : m_motions) host->CreateProgram();
}

void TYXGroupFilter::updateMotionTime(int32_t time, int32_t startTime, int32_t endTime) {
  setPlayTimeData(time, startTime, endTime);
  for (TYXBaseMotion* host : m_motions) host->setFrameTime(time / kFrameMs);
}

// Returns a texture owned by the pool. With `boundOnly` the rectangle is predicted, cleared, drawn
// into and then compared with the rectangle found after the draw. If the two differ, pixels
// outside the cleared part may hold an old picture, so everything is cleared and drawn a second
// time.
GLuint TYXGroupFilter::Draw(bool boundOnly) {
  if (m_motions.empty()) {
    TYX_LOG(1, formatModuleLog("Render", "Draw", "=========TYXGroupFilter::Draw=====no draw"));
    m_boundKnown = false;
    return kTYXNothingToDraw;
  }
  int32_t cleared[4] = {0, 0, 0, 0};
  const bool inside = boundOnly && boundBeforeDraw(cleared);
  textureIndex = 0;
  createSelfFBO();
  _fboTexture = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, _outputWidth, _outputHeight);
  // A clear of the whole picture costs the rasterizer more than a small
  // layer's own draw.
  const auto clear = [&](const int32_t* rect) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (rect != nullptr) {
      // glClear ignores the viewport but obeys the scissor, so the scissor is what limits the
      // clear. It is switched off again so that the hosts' draws are not cut.
      glEnable(GL_SCISSOR_TEST);
      glScissor(rect[0], rect[1], rect[2], rect[3]);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (rect != nullptr) glDisable(GL_SCISSOR_TEST);
  };
  TYXFilterUtils::selfViewport(0, 0, _outputWidth, _outputHeight);
  clear(inside ? cleared : nullptr);
  drawHosts();
  computeDrawnBound();
  if (inside && (!m_boundKnown || !std::equal(m_bound, m_bound + 4, cleared))) {
    // The draw placed the hosts elsewhere: the whole picture after all.
    glBindFramebuffer(GL_FRAMEBUFFER,
                      TYXFilterUtils::pooledFramebuffer(_fboTexture, _outputWidth, _outputHeight));
    // drawHosts ended by unbinding the framebuffer, which is why target and viewport are set again
    // before the second round.
    TYXFilterUtils::selfViewport(0, 0, _outputWidth, _outputHeight);
    clear(nullptr);
    drawHosts();
    computeDrawnBound();
  }
  return _fboTexture;
}

bool TYXGroupFilter::boundBeforeDraw(int32_t* rect) {
  // Hosts placed by their matrix alone draw nothing after their draw.
  if (!hostsPlacedByMatrix()) return false;
  // The matrices the hosts' draws would make first.
  for (TYXBaseMotion* host : m_motions) host->UpdateMatrix();
  // This writes m_bound and m_boundKnown as a prediction. Draw overwrites both after drawing, from
  // the matrices the hosts really used.
  computeDrawnBound();
  return drawnBound(rect);
}

bool TYXGroupFilter::hostsPlacedByMatrix() const {
  for (const TYXBaseMotion* host : m_motions) {
    if (!placedByMatrixAlone(host)) return false;
  }
  return true;
}

// Nothing is cleared here, as the hosts blend over what `lower` already shows. The bound is
// dropped because it would no longer enclose all the drawn pixels of the picture.
GLuint TYXGroupFilter::DrawOnto(GLuint lower) {
  m_boundKnown = false;
  if (m_motions.empty()) return kTYXNothingToDraw;
  const GLuint framebuffer =
      TYXFilterUtils::pooledFramebuffer(lower, _outputWidth, _outputHeight);
  if (framebuffer == 0) return 0;
  textureIndex = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  TYXFilterUtils::selfViewport(0, 0, _outputWidth, _outputHeight);
  drawHosts();
  return lower;
}

void TYXGroupFilter::drawHosts() {
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Colours are premultiplied: a source of (0.5, 0, 0, 0.5) over opaque green (0, 1, 0, 1) gives
  // (0.5, 0.5, 0, 1).
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (TYXBaseMotion* host : m_motions) host->Draw();
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::freeFboRecords(FboRecord::kInput);
}

void TYXGroupFilter::computeDrawnBound() {
  m_boundKnown = false;
  if (_outputWidth <= 0 || _outputHeight <= 0) return;
  TYXPixelBound bound;
  for (const TYXBaseMotion* host : m_motions) {
    if (!placedByMatrixAlone(host)) return;
    // The quad spans -1..1 and is placed by the matrix alone.
    const float* m = host->mvpMatrix();
    // The corners go through the column-major matrix with z = 0 and w = 1 and then to pixels. With
    // a pure scale of 0.5 on a 1920 wide output, x = -1 lands at (-0.5 + 1) * 0.5 * 1920 = 480 and
    // x = 1 at 1440.
    for (int corner = 0; corner < 4; ++corner) {
      const double x = (corner & 1) ? 1.0 : -1.0;
      const double y = (corner & 2) ? 1.0 : -1.0;
      const double cw = m[3] * x + m[7] * y + m[15];
      // Written as a negation so that a NaN is turned down as well. A corner with w of 0 or less
      // has no usable position, and the bound stays unknown.
      if (!(cw > 0.0)) return;
      const double cx = (m[0] * x + m[4] * y + m[12]) / cw;
      const double cy = (m[1] * x + m[5] * y + m[13]) / cw;
      if (!bound.add((cx + 1.0) * 0.5 * _outputWidth, (cy + 1.0) * 0.5 * _outputHeight)) return;
    }
  }
  m_boundKnown = bound.rect(_outputWidth, _outputHeight, m_bound);
}

bool TYXGroupFilter::drawnBound(int32_t* rect) const {
  if (!m_boundKnown) return false;
  std::copy(m_bound, m_bound + 4, rect);
  return true;
}
