/*
 * Ties one editor to a numeric id and passes calls on to it. The constructor registers the editor,
 * which lets effects and producers find it from the timeline's id. Most methods forward their
 * arguments and return the editor's result unchanged; a few check callbacks, keep the output path
 * or supply their own return value. The editor is reference counted, so destroying the timeline
 * ends the registration and one reference, not necessarily the editor.
 */
#include "api/tyx_timeline.h"

#include "helper/tyx_logger.h"
#include "module/tyx_editor.h"
#include "module/tyx_sdk_defs.h"

// Releases rather than deletes, because a producer may still hold a reference. No null check is
// needed, as unique_ptr does not call its deleter on null.
void TYXTimeline::EditorReference::operator()(TYXEditor* editor) const { editor->release(); }

// The editor receives this timeline while it is still under construction and m_id is still 0; the
// real id is taken and registered only once the editor exists.
TYXTimeline::TYXTimeline() : m_editor(new TYXEditor(this)) {
  m_id = TYXEditorRegistry::nextTimelineId();
  TYXEditorRegistry::registerEditor(m_id, m_editor.get());
}

TYXTimeline::~TYXTimeline() {
  TYX_LOG(2, formatModuleLog("Editor", "~TYXTimeline", "[%p]", static_cast<void*>(this)));
  if (m_editor) {
    // Done before the reference is dropped, so a lookup by id cannot find an editor that this
    // release may have destroyed.
    TYXEditorRegistry::unregisterEditor(m_id);
    m_editor.reset();
  }
}

void TYXTimeline::useWebRenderer(TYXTextOpenCallback open, TYXTextReadCallback read, TYXTextSeekCallback seek,
                                 TYXTextCloseCallback close, TYXTextFreeCallback free, void* context) {
  // One missing callback rejects the whole set, and the editor is not called.
  if (!open || !read || !seek || !close || !free) {
    TYX_LOG(4, formatModuleLog("API", "useWebRenderer", "regist callback is null"));
    return;
  }
  m_editor->useWebRenderer(open, read, seek, close, free, context);
}

void TYXTimeline::useHardwareCodec(void* hook1, void* hook2, void* hook3, void* hook4, void* hook5,
                                   void* context) {
  (void)context;
  if (!hook1 || !hook2 || !hook3 || !hook4 || !hook5) {
    TYX_LOG(4, formatModuleLog("API", "useHardwareCodec", "regist callback is null"));
    return;
  }
  m_editor->useHardwareCodec();
}

int64_t TYXTimeline::getDuration() { return m_editor->mv_timelineDuration(); }

int32_t TYXTimeline::addTrack(TYXTrack* track) { return m_editor->mv_timelineAddTrack(track); }

int32_t TYXTimeline::setOutputSize(int32_t width, int32_t height) {
  return m_editor->setOutputSize(width, height);
}

int32_t TYXTimeline::setOutputFps(int32_t fps) { return m_editor->setOutputFps(fps); }

int32_t TYXTimeline::setOutputBitrate(int32_t bps) { return m_editor->setOutputBitrate(bps); }

int32_t TYXTimeline::setOutBpsMode(int32_t mode, int32_t value) { return m_editor->setOutBpsMode(mode, value); }

int32_t TYXTimeline::setOutGopSize(int32_t gop) { return m_editor->setOutGopSize(gop); }

int32_t TYXTimeline::setGpuDevice(int32_t id) { return m_editor->setGpuDevice(id); }

int32_t TYXTimeline::setVideoCodec(int32_t id) { return m_editor->setVideoCodec(id); }

int32_t TYXTimeline::setOutputPath(const char* path) {
  // The flag tells null from empty text, since both leave m_outputPath empty; null thus still
  // reaches the editor as null.
  m_hasOutputPath = path != nullptr;
  m_outputPath = path ? path : "";
  // The pointer passed on belongs to m_outputPath and holds until the next setOutputPath or the
  // end of the timeline.
  return m_editor->setOutputPath(m_hasOutputPath ? m_outputPath.c_str() : nullptr);
}

int32_t TYXTimeline::setAudioSampleRate(int32_t rate) { return m_editor->setAudioSampleRate(rate); }

int32_t TYXTimeline::setAudioBitrate(int32_t bps) { return m_editor->setAudioBitrate(bps); }

int32_t TYXTimeline::setSpeed(float speed) { return m_editor->setSpeed(speed); }

int32_t TYXTimeline::setVolume(int32_t value) { return m_editor->setVolume(value); }

int32_t TYXTimeline::reapplyConfig() { return m_editor->reapplyConfig(); }

int32_t TYXTimeline::setBackgroundColor(float r, float g, float b, float a) {
  const float rgba[4] = {r, g, b, a};
  m_editor->setBackgroundColor(rgba);
  // No status is taken from the editor here, so the result is the same for any colour.
  return TYX_OK;
}

void TYXTimeline::clear() {
  TYX_LOG(2, formatModuleLog("Editor", "clear", "[%p]", static_cast<void*>(this)));
  // Works on the same editor object, so the timeline id and its registration stay as they are.
  m_editor->reset();
}

int32_t TYXTimeline::setCanvas(const char* id) { return m_editor->setCanvas(id); }

int32_t TYXTimeline::renderContext() { return m_editor->renderContext(); }

int32_t TYXTimeline::outputWidth() const { return m_editor->outputWidth(); }

int32_t TYXTimeline::outputHeight() const { return m_editor->outputHeight(); }

int32_t TYXTimeline::deleteTrack(int32_t trackId) { return m_editor->mv_timelineDeleteTrack(trackId); }

int32_t TYXTimeline::addEffect(TYXEffect* effect) { return m_editor->addEffect(effect); }

int32_t TYXTimeline::deleteEffect(int32_t effectId) { return m_editor->mv_timelineDeleteEffect(effectId); }

int32_t TYXTimeline::updateEffect(TYXEffect* effect) { return m_editor->mv_timelineUpdateEffect(effect); }

// Returns the pthread result, so 0 means locked. Pair each success with unlockRender on the same
// thread, since a pthread mutex is to be unlocked by the thread that locked it.
int32_t TYXTimeline::lockRender() { return pthread_mutex_lock(m_editor->cacheMutex()); }

int32_t TYXTimeline::unlockRender() { return pthread_mutex_unlock(m_editor->cacheMutex()); }
