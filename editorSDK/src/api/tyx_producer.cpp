/*
 * Runs an export in which the compositor draws the frames that the library asks for. Starting
 * creates the export handle; the library then calls the free functions, which turn their user
 * pointer back into the producer. For a video frame the parameters are resolved, the compositor
 * draws, and its own callback sends the pixels to the export before the draw call returns. Events
 * end in the callbacks stored by init, which belongs before start because an unset callback is
 * skipped silently.
 */
#include "api/tyx_producer.h"

#include "api/tyx_timeline.h"
#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/render/tyx_render.h"
#include "module/render/tyx_render_frame.h"
#include "module/render/tyx_render_params.h"
#include "module/tyx_editor.h"
#include "module/tyx_sdk_defs.h"

#define PRODUCER_LOG(level, ...) TYX_LOG(level, formatModuleLog("Producer", __func__, __VA_ARGS__))

namespace {

constexpr int32_t kPictureFormatRgba = 3;

}  // namespace

void producerVideoFrameCallback(void* exporter, mv_frame* frame, void* user) {
  (void)exporter;
  if (user) static_cast<TYXProducer*>(user)->onProducerVideoFrameCallback(frame);
}

void producerEventCallback(const mv_export_event* event) {
  if (event && event->user) static_cast<TYXProducer*>(event->user)->onProducerEventCallback(event);
}

void producerFrameRenderedCallback(uint8_t* pixels, int32_t width, int32_t height, int32_t length,
                                   int32_t reserved, int32_t timeMs, void* user) {
  (void)reserved;
  // A picture without bytes stops here, so nothing is sent back to the export for it.
  if (length > 0 && user) {
    static_cast<TYXProducer*>(user)->onProducerFrameRenderedCallback(pixels, width, height, length,
                                                                     timeMs);
  }
}

TYXProducer::TYXProducer(TYXTimeline* timeline) : m_timeline(timeline) {
  m_editor = timeline ? TYXEditorRegistry::findEditor(timeline->getId()) : nullptr;
  if (m_editor == nullptr) {
    TYX_LOG(4, formatModuleLog("API", "TYXProducer", "timeline not exist"));
    return;
  }
  // The timeline drops only its own reference, so this one keeps the editor alive until the
  // destructor gives it back.
  m_editor->retain();
  m_renderer = std::make_unique<TYXRender>(m_editor, false);
  m_renderer->setFrameCallback(producerFrameRenderedCallback, this);
}

TYXProducer::~TYXProducer() {
  // The compositor's GL objects and the last frame's textures go with the
  // context current on this thread (the export thread released it).
  const bool current = m_editor != nullptr && m_editor->useContext();
  m_renderer.reset();
  m_lastFrame.reset();
  // Unbound only if useContext succeeded above, and only after both resets, whose GL deletions
  // need the context.
  if (current) m_editor->unbindContext();
  m_timeline = nullptr;
  m_exportHandle = nullptr;
  m_errorCallback = nullptr;
  m_statusCallback = nullptr;
  m_progressCallback = nullptr;
  if (m_editor) {
    // Comes last because the context calls and the compositor built on this editor are finished
    // with it by now.
    m_editor->release();
    m_editor = nullptr;
  }
}

void TYXProducer::init(TYXProducerErrorCallback error, TYXProducerStatusCallback status,
                       TYXProducerProgressCallback progress) {
  m_errorCallback = error;
  m_statusCallback = status;
  m_progressCallback = progress;
}

bool TYXProducer::start() {
  // mv_createProducer overwrites the handle, so an earlier export is freed first; otherwise its
  // pointer would be lost. If creation then fails, the handle stays null.
  if (m_exportHandle) {
    mv_export_free(m_exportHandle);
    m_exportHandle = nullptr;
  }
  const bool created = mv_createProducer();
  if (created) mv_export_start(m_exportHandle);
  return created;
}

bool TYXProducer::mv_createProducer() {
  void* timeline = m_editor ? m_editor->timelineHandle() : nullptr;
  if (timeline == nullptr) {
    PRODUCER_LOG(4, "create producer error, get timeline handle error");
    if (m_errorCallback) m_errorCallback(TYX_ERR_EXPORT_CREATE);
    return false;
  }
  mv_export_ctx context;
  // This pointer comes back in the library callbacks and is how they find the producer, which must
  // therefore outlive the export.
  context.user = this;
  m_exportHandle =
      mv_export_create(timeline, producerVideoFrameCallback, producerEventCallback, &context);
  if (m_exportHandle) return true;
  PRODUCER_LOG(4, "create producer error, create handle error");
  if (m_errorCallback) m_errorCallback(TYX_ERR_EXPORT_CREATE);
  return false;
}

void TYXProducer::startExport() {
  if (m_exportHandle) mv_export_start(m_exportHandle);
}

void TYXProducer::cancel() {
  // Status 1 is not reported here but from the MV_EVENT_CANCELLED branch, once that event arrives.
  if (m_exportHandle) mv_export_cancel(m_exportHandle);
}

void TYXProducer::pause() {
  if (m_exportHandle) mv_export_pause(m_exportHandle);
}

void TYXProducer::resume() {
  if (m_exportHandle) mv_export_resume(m_exportHandle);
}

void TYXProducer::freeExport() {
  if (m_exportHandle) mv_export_free(m_exportHandle);
  // Cleared so that a later cancel, pause, resume or second freeExport does nothing.
  m_exportHandle = nullptr;
}

void TYXProducer::onProducerVideoFrameCallback(mv_frame* frame) {
  if (m_editor == nullptr || !m_editor->useContext()) {
    if (m_errorCallback) m_errorCallback(TYX_ERR_NO_CONTEXT);
    return;
  }
  TYXRenderFrame* current = resolveRenderParams(m_editor, frame);
  if (current != nullptr) {
    // Needs the old and the new frame together, so it runs before reset destroys the old one. The
    // new frame is then kept until the next one replaces it.
    if (m_lastFrame) markLastRenderFrameUnused(m_lastFrame.get(), current);
    m_lastFrame.reset(current);
    // Draws and, from inside this call, hands the picture back.
    if (m_renderer) m_renderer->processFrame(current, "onProducerVideoFrameCallback");
  }
  // The context is current on one thread at a time: leave it free for
  // whoever needs it after this frame (teardown runs on another thread).
  m_editor->unbindContext();
}

void TYXProducer::onProducerFrameRenderedCallback(uint8_t* pixels, int32_t width, int32_t height,
                                                  int32_t length, int32_t timeMs) {
  PRODUCER_LOG(1, "width[%d] height[%d] len[%d] time[%d]", width, height, length, timeMs);
  // Value-initialised, so a field not set below is zero. The struct borrows the pixels; nothing is
  // copied here.
  mv_frame_back back{};
  back.reserved_0 = 0;
  back.pixels = pixels;
  back.size = length;
  back.width = width;
  back.height = height;
  back.time = static_cast<int64_t>(timeMs);
  back.format = kPictureFormatRgba;
  mv_export_send_filtered_data_back(m_exportHandle, &back);
}

void TYXProducer::onProducerEventCallback(const mv_export_event* event) {
  if (event == nullptr) return;
  // Completion and cancellation both go to the status callback, as 0 and 1, while an error goes to
  // the error callback without a status. Progress is passed on unscaled: 42.5 is logged as 42.50
  // and delivered as 42.5. Other kinds are ignored.
  switch (event->kind) {
    case MV_EVENT_PROGRESS:
      PRODUCER_LOG(2, "producer processing, %.2f", static_cast<double>(event->progress));
      if (m_progressCallback) m_progressCallback(event->progress);
      break;
    case MV_EVENT_COMPLETE:
      PRODUCER_LOG(2, "producer complete");
      if (m_statusCallback) m_statusCallback(0);
      break;
    case MV_EVENT_CANCELLED:
      PRODUCER_LOG(2, "producer cancel");
      if (m_statusCallback) m_statusCallback(1);
      break;
    case MV_EVENT_ERROR:
      PRODUCER_LOG(2, "producer err");
      if (m_errorCallback) m_errorCallback(TYX_ERR_EXPORT_EVENT);
      break;
    default:
      break;
  }
}
