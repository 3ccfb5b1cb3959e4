#include "module/render/filters/tyx_group_filter.h"

#include "api/tyx_clip.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_base_subtitle_effect.h"
#include "module/render/filters/tyx_filter_utils.h"
#include "module/render/filters/tyx_motion_factory.h"

namespace {

constexpr int32_t kFrameMs = 40;

}  // namespace

TYXGroupFilter::~TYXGroupFilter() {
  for (TYXBaseMotion* host : m_motions) delete host;
  m_motions.clear();
}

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
      delete host;
      break;
    }
    m_motions.push_back(host);
  }
  for (TYXBaseMotion* host : current) delete host;
}

bool TYXGroupFilter::SetMotionInfo(TYXRenderInfo* info, TYXBaseMotion* host, bool isNew) {
  const bool changed = info->changed != 0 || info->m_id != host->layerId() || isNew;
  const TYXMotionHostKind kind = motionHostEntry(host->motionType()).kind;
  if (kind == TYXMotionHostKind::kClip && info->animaParam != nullptr) {
    host->setBendAmount(*info->animaParam);
  }
  auto* caption = dynamic_cast<TYXBaseSubtitleEffect*>(host);
  if (caption != nullptr) {
    if (info->m_textureId <= 0) {
      TYX_LOG(3, formatModuleLog("Render", "SetMotionInfo",
                                 "=========SetMotionInfo m_textureId<=0============%d",
                                 info->m_textureId));
      return false;
    }
    const GLuint texture = static_cast<GLuint>(info->m_textureId);
    if (changed || texture != caption->texture()) {
      if (!caption->SetSubtitleData(true, info->wordIndices, info->wordRects, info->m_motionTimes,
                                    info->m_id, info->animaParam)) {
        return false;
      }
      caption->setTexture(texture);
    }
  } else {
    if (changed) {
      if (kind == TYXMotionHostKind::kSticker) {
        host->setMotionData(true, info->m_motionTimes, info->m_id, info->stickerValue, false);
        host->setLoopText(info->stickerPath);
      } else {
        host->setMotionData(true, info->m_motionTimes, info->m_id, info->stickerValue,
                            info->packedAlpha != 0);
      }
    }
    // The picture is handed over every frame: a layer track's holder is the
    // frame's new upload, and the previous one is released with its frame.
    if (info->textureHolder != nullptr) {
      host->setTextureRecord(info->textureHolder);
    } else {
      host->setTexture(static_cast<GLuint>(info->m_textureId));
    }
  }
  host->setOutputSize(_outputWidth, _outputHeight, _viewScaleX, _viewScaleY);
  host->setRotation(info->renderRotation);
  host->setCenter(info->renderRect[0], info->renderRect[1]);
  host->setScale(info->renderRect[2], info->renderRect[3]);
  host->setMirror(info->flipX != 0, info->flipY != 0);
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

GLuint TYXGroupFilter::Draw() {
  if (m_motions.empty()) {
    TYX_LOG(1, formatModuleLog("Render", "Draw", "=========TYXGroupFilter::Draw=====no draw"));
    return kTYXNothingToDraw;
  }
  textureIndex = 0;
  createSelfFBO();
  _fboTexture = TYXFilterUtils::startBindFramebuffer(GL_FRAMEBUFFER, _outputWidth, _outputHeight);
  TYXFilterUtils::selfViewport(0, 0, _outputWidth, _outputHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (TYXBaseMotion* host : m_motions) host->Draw();
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  TYXFilterUtils::freeFboRecords(FboRecord::kInput);
  return _fboTexture;
}
