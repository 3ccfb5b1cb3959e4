/*
 * Holds the state behind one editing timeline and a process-wide table that finds an editor by
 * timeline id. An editor starts with a library timeline and one reference; the release that brings
 * the count to 0 deletes it. Clearing frees the timeline and then the objects in the id maps, and
 * resetting does the same before it builds a new timeline. The OpenGL context is made on first
 * demand, from a retry budget that all editors share, and can then move between threads by being
 * unbound on one and made current on another.
 */
#include "module/tyx_editor.h"

#include <GL/glew.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <thread>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_effect.h"
#include "api/tyx_track.h"
#include "helper/tyx_logger.h"
#include "helper/tyx_statistic.h"
#include "libmorva.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/codec/render/tyx_web_text.h"
#include "module/tyx_sdk_defs.h"
#include "tyxgl.h"

// __func__ expands inside the calling method, so each line is logged under that method's name.
#define EDITOR_LOG(level, ...) TYX_LOG(level, formatModuleLog("Editor", __func__, __VA_ARGS__))

namespace {

// Attempts to make a context, shared by every editor of the process.
constexpr int kContextAttempts = 30;
// Nothing here refills the count. Once it is used up, an editor that has no context yet can no
// longer get one, while existing contexts keep working.
std::atomic<int> g_contextBudget{kContextAttempts};

struct Registry {
  std::map<int, TYXEditor*> editors;
  // Unregistering does not lower this, so an id is not handed out again.
  int nextId = 0;
};

// The table is built on first use, so calls made during static initialisation find it ready.
// Access to the map takes no lock.
Registry& registry() {
  static Registry instance;
  return instance;
}

// Ends the process from whatever thread asked for the context: the log is
// flushed first, and no exit handlers run under other threads' feet.
[[noreturn]] void endProcess(int code) {
  google::FlushLogFiles(google::GLOG_INFO);
  // _exit skips the usual stdio flush, so buffered output of all open streams is written here.
  fflush(nullptr);
  _exit(code);
}

}  // namespace

// ---- registry -------------------------------------------------------------

int TYXEditorRegistry::nextTimelineId() { return registry().nextId++; }

void TYXEditorRegistry::registerEditor(int id, TYXEditor* editor) { registry().editors[id] = editor; }

void TYXEditorRegistry::unregisterEditor(int id) { registry().editors.erase(id); }

TYXEditor* TYXEditorRegistry::findEditor(int id) {
  auto& editors = registry().editors;
  auto it = editors.find(id);
  return it == editors.end() ? nullptr : it->second;
}

void set_pthread_mutex_t(pthread_mutex_t** slot, pthread_mutex_t* mutex) {
  TYX_LOG(1, formatModuleLog("Editor", "set_pthread_mutex_t", "_cacheMutex_:%p", static_cast<void*>(mutex)));
  if (slot) *slot = mutex;
}

// ---- lifecycle --------------------------------------------------------------

TYXEditor::TYXEditor(TYXTimeline* timeline)
    : m_owner(timeline), m_statistic(std::make_unique<TYXStatistic>()) {
  mv_createTimelineHandle();
  m_refCount = 1;
  pthread_mutex_init(&m_renderMutex, nullptr);
}

TYXEditor::~TYXEditor() {
  EDITOR_LOG(2, "[%p]", static_cast<void*>(this));
  // This runs while the members are still intact, and it takes the outside mutex itself, so the
  // caller must not already hold that mutex if it is not recursive.
  clear();
  m_canvasId.clear();
  m_hasCanvasId = false;
  // The library timeline is gone, so no virtual-source call can reach it.
  m_webText.reset();
  // Deleting GL objects needs their context current on this thread. When it cannot be made
  // current, the bookkeeping for it is dropped instead.
  if (useContext()) {
    TYXGLObjects::releaseAll();
  } else if (m_glContext) {
    TYXGLObjects::forgetContext(m_glContext);
  }
  m_statistic.reset();
  // No thread may still hold or wait for the render mutex at this point, as destroying a locked
  // mutex is undefined.
  pthread_mutex_destroy(&m_renderMutex);
  // Contexts are cheap to leak in one export but not in a long-lived host:
  // the context goes with its editor.
  if (m_glContext) {
    tyxgl::destroyContext(m_deviceContext, m_glContext);
    m_glContext = nullptr;
  }
}

void TYXEditor::retain() { ++m_refCount; }

void TYXEditor::release() {
  // The count is a plain int, so callers must not retain and release from several threads at once.
  // Nothing may touch the editor after the last release.
  if (--m_refCount == 0) delete this;
}

void TYXEditor::clear() {
  EDITOR_LOG(1, "_cacheMutex:%p", static_cast<void*>(_cacheMutex));
  // The lock is optional: without an outside mutex in the slot, clearing runs unlocked.
  if (_cacheMutex) pthread_mutex_lock(_cacheMutex);
  EDITOR_LOG(2, "[%p]", static_cast<void*>(this));
  if (m_timelineHandle) {
    mv_timeline_free(m_timelineHandle);
    m_timelineHandle = nullptr;
  }
  for (auto& entry : m_tracks) {
    EDITOR_LOG(1, "free trackId[%d] track[%p]", entry.first, static_cast<void*>(entry.second.get()));
    entry.second.reset();
  }
  m_tracks.clear();
  for (auto& entry : m_clips) entry.second.reset();
  m_clips.clear();
  // The clip it pointed to was freed with the map above.
  m_canvasClip = nullptr;
  for (auto& entry : m_effects) entry.second.reset();
  m_effects.clear();
  // These are plain pointers to records owned by the tracks, which are already gone, so the
  // entries are dropped without being read.
  m_transitions.clear();
  if (_cacheMutex) pthread_mutex_unlock(_cacheMutex);
}

void TYXEditor::reset() {
  clear();
  // Clearing left the handle null, so the new timeline must exist before the output format and the
  // text source are applied to it. The id counters are not reset, so new objects do not reuse old
  // ids.
  mv_createTimelineHandle();
  applyOutputFormat();
  if (m_webText) {
    EDITOR_LOG(2, "[%p] reset webtext", static_cast<void*>(this));
    m_webText->install();
  }
}

// The previous handle is overwritten, not freed, so it has to be released before this is called.
// When creation fails, the member keeps the value it had.
int32_t TYXEditor::mv_createTimelineHandle() {
  void* handle = mv_timeline_create(0);
  if (handle == nullptr) {
    EDITOR_LOG(4, "create timeline handle error");
    return TYX_ERR_EXPORT_CREATE;
  }
  m_timelineHandle = handle;
  EDITOR_LOG(1, "editor[%p] handle[%p]", static_cast<void*>(this), handle);
  return TYX_OK;
}

void TYXEditor::freeTimelineHandle() {
  if (m_timelineHandle) mv_timeline_free(m_timelineHandle);
  // The null keeps a later clear from freeing the same timeline twice.
  m_timelineHandle = nullptr;
}

int64_t TYXEditor::mv_timelineDuration() {
  int64_t duration = 0;
  const int32_t status = mv_timeline_get_duration(m_timelineHandle, 1, &duration);
  if (status != 0) EDITOR_LOG(4, "get timeline duration error, %d", status);
  return duration;
}

int32_t TYXEditor::setBackgroundColor(const float rgba[4]) {
  // A null pointer keeps the stored colour, which starts as opaque black, and still reports
  // success.
  if (rgba) std::memcpy(m_backgroundColor, rgba, sizeof(m_backgroundColor));
  return TYX_OK;
}

// ---- ids and maps -----------------------------------------------------------

TYXClip* TYXEditor::findClip(int32_t id) const {
  auto it = m_clips.find(id);
  return it == m_clips.end() ? nullptr : it->second.get();
}

TYXEffect* TYXEditor::findEffect(int32_t id) const {
  auto it = m_effects.find(id);
  return it == m_effects.end() ? nullptr : it->second.get();
}

TYXTrack* TYXEditor::findTrack(int32_t id) const {
  auto it = m_tracks.find(id);
  return it == m_tracks.end() ? nullptr : it->second.get();
}

TYXTransition* TYXEditor::findTransition(int32_t id) const {
  auto it = m_transitions.find(id);
  return it == m_transitions.end() ? nullptr : it->second;
}

int32_t TYXEditor::setCanvas(const char* id) {
  if (id == nullptr) {
    EDITOR_LOG(4, "canvasId is null");
    return TYX_ERR_ARGUMENT;
  }
  // The id "preview" is stored as "#preview".
  m_canvasId = std::string("#") + id;
  m_hasCanvasId = true;
  return TYX_OK;
}

void TYXEditor::useWebRenderer(TYXTextOpenCallback open, TYXTextReadCallback read, TYXTextSeekCallback seek,
                               TYXTextCloseCallback close, TYXTextFreeCallback free, void* context) {
  if (m_webText) return;
  m_webRendererContext = context;
  m_webText = std::make_unique<TYXWebText>(this);
  m_webText->setCallbacks(open, read, seek, close, free);
}

void TYXEditor::useHardwareCodec() {}

// ---- OpenGL context -----------------------------------------------------------

bool TYXEditor::initContext() {
  // No window class or window here: the surfaceless display stands for the
  // hidden window's device context (platform/gl).
  m_deviceContext = tyxgl::openDisplay();
  m_window = m_deviceContext;
  if (m_deviceContext == nullptr) {
    EDITOR_LOG(4, "ERROR: GetDC() failed\n");
    endProcess(1);
  }
  tyxgl::Config config = nullptr;
  if (!tyxgl::choosePixelFormat(m_deviceContext, &config)) {
    fprintf(stderr, " ERROR: Couldn't set pixel format for device context (0x%x).\n", tyxgl::lastError());
  }
  tyxgl::Context context = tyxgl::createContext(m_deviceContext, config);
  if (context == nullptr) {
    EDITOR_LOG(4, "ERROR: wglCreateContext() failed(0x %x).\n", tyxgl::lastError());
    endProcess(1);
  }
  // This is the one failure reported with false, which makes renderContext try again. The context
  // just made is destroyed first, so each retry starts from nothing.
  if (!tyxgl::isCurrent(context) && !tyxgl::makeCurrent(m_deviceContext, context)) {
    EDITOR_LOG(4, "ERROR: wglMakeCurrent() failed(0x %x).\n", tyxgl::lastError());
    tyxgl::destroyContext(m_deviceContext, context);
    m_glContext = nullptr;
    return false;
  }
  m_glContext = context;
  if (!tyxgl::initGlew()) {
    EDITOR_LOG(4, "Failed to initialize GLEW");
    tyxgl::terminateWindowSystem();
    endProcess(1);
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  EDITOR_LOG(2, "OpenGL version: %s", version ? version : "");
  EDITOR_LOG(2, "OpenGL Language version:%f", shadingLanguageVersion());
  return true;
}

double TYXEditor::shadingLanguageVersion() {
  const char* raw = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  if (raw == nullptr || raw[0] == '\0') return -0.0;
  std::string text(raw);
  const size_t dot = text.find('.');
  if (dot != std::string::npos) {
    // Keeps major and minor only: "4.60 vendor" and "4.60.1" are both cut to "4.60" and read as
    // 4.6. A text that does not begin with a number reads as 0.
    const size_t cut = text.find_first_of(" .", dot + 1);
    if (cut != std::string::npos) text.resize(cut);
  }
  std::istringstream in(text);
  // A global locale with a decimal comma would otherwise stop the number at the point.
  in.imbue(std::locale::classic());
  double value = 0.0;
  in >> value;
  return value;
}

int32_t TYXEditor::renderContext() {
  if (m_glContext) return 1;
  // fetch_sub returns the old value: the first attempt sees 30 and leaves 29, the thirtieth sees 1
  // and leaves 0, and the next caller is refused.
  if (g_contextBudget.fetch_sub(1) <= 0) return 0;
  while (!initContext()) {
    const int left = g_contextBudget.load();
    EDITOR_LOG(4, "try load gpu count:%d", kContextAttempts - left);
    if (left <= 0) {
      EDITOR_LOG(4, "EGL initContext failed!");
      return 0;
    }
    // A single editor that fails all 30 attempts waits 29 times, about 5.8 seconds, and blocks the
    // calling thread meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Another editor may have taken the last attempt during the wait.
    if (g_contextBudget.fetch_sub(1) <= 0) return 0;
  }
  return m_glContext ? 1 : 0;
}

bool TYXEditor::useContext() {
  bool ok = renderContext() > 0;
  // The context may have been made on another thread (which released it).
  if (ok && !tyxgl::isCurrent(m_glContext)) ok = tyxgl::makeCurrent(m_deviceContext, m_glContext);
  if (!ok) EDITOR_LOG(4, "linux EGL create Context failed!");
  return ok;
}

void TYXEditor::unbindContext() {
  // The check keeps a different editor's context bound if that is the one current on this thread.
  if (m_glContext && tyxgl::isCurrent(m_glContext)) tyxgl::releaseCurrent(m_deviceContext);
}

void TYXEditor::releaseContext(uint32_t texture) { (void)texture; }
