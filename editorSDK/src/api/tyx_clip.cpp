/*
 * Keeps a clip's settings, text documents and render layers, and passes duration and effect calls
 * to the editor found at construction. Layers with an id below 1 are placement layers in a list;
 * the others are text layers keyed by text id. A text layer that is removed or replaced moves to a
 * release list, because the frame being rendered may still hold a plain pointer to it.
 * releaseFrameTexts clears the in-use marks, after which purgeReleasedTexts can delete such
 * layers. One non-recursive mutex guards the changes to the text tables and layers.
 */
#include "api/tyx_clip.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "api/tyx_timeline.h"
#include "helper/tyx_logger.h"
#include "module/render/filters/tyx_gl_objects.h"
#include "module/tyx_editor.h"
#include "module/tyx_sdk_defs.h"

#define API_LOG(level, function, ...) TYX_LOG(level, formatModuleLog("API", function, __VA_ARGS__))

namespace {

// Text ids of every clip of the process; main thread only.
int32_t g_nextTextId = 1;

}  // namespace

// ---- texture holder and layer -------------------------------------------------

void TYXTextureHolder::release() {
  if (editor == nullptr || notOwned) return;
  if (!editor->useContext()) return;
  switch (format) {
    case 0:
      for (const uint32_t texture : textures) TYXGLObjects::releaseUpload(texture);
      break;
    case 1:
    case 2:
      TYXGLObjects::releaseUpload(textures[0]);
      break;
    default:
      if (!libraryTextureReused) editor->releaseContext(textures[0]);
      break;
  }
}

// The textures go first, since release reads the format and editor out of the holder that is then
// freed.
void TYXTextureHolderRelease::operator()(TYXTextureHolder* holder) const {
  holder->release();
  std::default_delete<TYXTextureHolder>()(holder);
}

// The body runs before the members are destroyed, so the layer is forgotten while its texture
// holder still exists.
TYXRenderInfo::~TYXRenderInfo() {
  // A caption texture the render step placed here goes with the layer, and
  // the address may not find it again in a later layer.
  TYXGLObjects::forgetLayer(this);
}

// ---- clip -------------------------------------------------------------------------

TYXClip::TYXClip(TYXTimeline* timeline) {
  // The clip depends on the timeline's id being registered with an editor. Without one the object
  // still exists, but effect calls return TYX_ERR_ARGUMENT and getDuration returns 0.
  m_editor = timeline ? TYXEditorRegistry::findEditor(timeline->getId()) : nullptr;
  if (m_editor == nullptr) {
    API_LOG(4, "TYXClip", "timeline not exist");
    return;
  }
  m_id = static_cast<uint32_t>(m_editor->nextClipId());
}

TYXClip::~TYXClip() {
  TYX_LOG(1, formatModuleLog("Editor", "~TYXClip", "%p", static_cast<void*>(this)));
  // The frame's texts point into the tables: forget them first.
  m_frameTexts.clear();
  // Clearing the tables deletes the layers and, through their holders, textures. An editor named
  // by a holder that owns its textures must therefore still be alive here.
  m_renderInfos.clear();
  m_textRenderInfos.clear();
  m_releaseList.clear();
  m_textDocuments.clear();
  m_textTimes.clear();
}

int32_t TYXClip::setPath(const char* path, int32_t type) {
  // The flag keeps null apart from empty text: after setPath("") getPath returns "", after
  // setPath(nullptr) it returns null.
  m_hasPath = path != nullptr;
  m_path = path ? path : "";
  m_type = type;
  return TYX_OK;
}

int32_t TYXClip::setUrl(const char* url) {
  m_hasUrl = url != nullptr;
  m_url = url ? url : "";
  return TYX_OK;
}

// Stores the values as given, with no check of range or order. Like the setters after it, it
// changes this object and does not call the editor.
int32_t TYXClip::setInOut(int32_t in, int32_t out) {
  m_in = in;
  m_out = out;
  return TYX_OK;
}

int32_t TYXClip::setLoop(int32_t mode, int32_t length) {
  m_loopMode = mode;
  m_loopLength = length;
  return TYX_OK;
}

int32_t TYXClip::setSpeed(float speed) {
  m_speed = speed;
  return TYX_OK;
}

int32_t TYXClip::setKeepTone(int32_t keepTone) {
  m_keepTone = keepTone;
  return TYX_OK;
}

int32_t TYXClip::setVolume(int32_t volume) {
  m_volume = volume;
  return TYX_OK;
}

int32_t TYXClip::setVoiceChange(int32_t value) {
  m_voiceChange = value;
  return TYX_OK;
}

int32_t TYXClip::setInsertTime(int32_t time) {
  m_insertTime = time;
  return TYX_OK;
}

int32_t TYXClip::setSpareValue(int32_t value) {
  m_spareValue = value;
  return TYX_OK;
}

int32_t TYXClip::getDuration() {
  return m_editor ? m_editor->mv_clipDuration(static_cast<int32_t>(m_id)) : 0;
}

// m_trackId is -1 until setTrackId is called, and that value is what the editor would receive
// before then.
int32_t TYXClip::addEffect(TYXEffect* effect) {
  if (m_editor == nullptr) return TYX_ERR_ARGUMENT;
  return m_editor->clipAddEffect(m_trackId, static_cast<int32_t>(m_id), effect);
}

int32_t TYXClip::editEffect(TYXEffect* effect) {
  if (m_editor == nullptr) return TYX_ERR_ARGUMENT;
  return m_editor->mv_clipEditEffect(m_trackId, static_cast<int32_t>(m_id), effect);
}

int32_t TYXClip::deleteEffect(int32_t effectId) {
  if (m_editor == nullptr) return TYX_ERR_ARGUMENT;
  return m_editor->mv_clipDeleteEffect(effectId);
}

// ---- text documents -------------------------------------------------------------

int32_t TYXClip::addText(const char* function, const char* json, int32_t id) {
  // The caller already holds m_mutex; locking again here would deadlock. An id already in use gets
  // the new text and a zeroed time range but keeps its layer object, so pointers to that layer
  // stay valid.
  TYX_LOG(2, formatModuleLog("API", function, "addTextDocument %s", json));
  m_textDocuments[id] = json;
  m_textTimes[static_cast<uint32_t>(id)] = TYXTextTime();
  if (m_textRenderInfos.find(id) == m_textRenderInfos.end()) {
    auto info = std::make_unique<TYXRenderInfo>();
    info->m_id = id;
    m_textRenderInfos[id] = std::move(info);
  }
  return TYX_OK;
}

int32_t TYXClip::addTextDocument(const char* json, int32_t* outId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (json == nullptr) {
    API_LOG(4, "addTextDocument", "textJson is null");
    return TYX_ERR_ARGUMENT;
  }
  if (json[0] == '\0') {
    API_LOG(4, "addTextDocument", "textJson len <= 0");
    return TYX_ERR_ARGUMENT;
  }
  // Taken after the checks, so a refused call uses up no id. Numbering starts at 1 because
  // setRenderInfo takes ids below 1 for placement layers.
  const int32_t id = g_nextTextId++;
  addText("addTextDocument", json, id);
  if (outId) *outId = id;
  return TYX_OK;
}

int32_t TYXClip::addTextDocumentWithId(const char* json, int32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (json == nullptr) {
    API_LOG(4, "addTextDocumentWithId", "textJson is null");
    return TYX_ERR_ARGUMENT;
  }
  if (json[0] == '\0') {
    API_LOG(4, "addTextDocumentWithId", "textJson len <= 0");
    return TYX_ERR_ARGUMENT;
  }
  return addText("addTextDocumentWithId", json, id);
}

int32_t TYXClip::updateTextDocument(const char* json, int32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (json == nullptr) {
    API_LOG(4, "updateTextDocument", "textJson is null");
    return TYX_ERR_ARGUMENT;
  }
  // An update never creates a document. The time range and the layer stay as they were.
  auto it = m_textDocuments.find(id);
  if (it == m_textDocuments.end()) return TYX_ERR_UNKNOWN_ID;
  TYX_LOG(2, formatModuleLog("API", "updateTextDocument", "updateTextDocument %s,id = %d", json, id));
  it->second = json;
  return TYX_OK;
}

int32_t TYXClip::updateTextDocumentTime(int32_t id, int32_t in, int32_t out) {
  // The range is kept twice, in the time table and on the layer, and one lock covers both writes
  // so that they agree.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_textTimes.find(static_cast<uint32_t>(id));
  if (it == m_textTimes.end()) return TYX_ERR_UNKNOWN_ID;
  it->second.in = in;
  it->second.out = out;
  TYX_LOG(2, formatModuleLog("API", "updateTextDocumentTime", "updateTextDocumentTime id = %d,in = %d,out = %d",
                             id, in, out));
  auto layer = m_textRenderInfos.find(id);
  if (layer == m_textRenderInfos.end()) return TYX_ERR_UNKNOWN_ID;
  layer->second->in = in;
  layer->second->out = out;
  return TYX_OK;
}

int32_t TYXClip::removeTextDocument(int32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_textDocuments.find(id);
  if (it == m_textDocuments.end()) return TYX_ERR_UNKNOWN_ID;
  TYX_LOG(2, formatModuleLog("API", "removeTextDocument", "removeTextDocument id = %d", id));
  m_textDocuments.erase(it);
  m_textTimes.erase(static_cast<uint32_t>(id));
  auto layer = m_textRenderInfos.find(id);
  if (layer != m_textRenderInfos.end()) {
    // The layer is marked and moved out before its slot is erased; erasing first would delete it
    // while m_frameTexts may still point to it.
    layer->second->release_mark.exchange(1);
    m_releaseList.push_back(std::move(layer->second));
    m_textRenderInfos.erase(layer);
  }
  return TYX_OK;
}

int32_t TYXClip::setTextExtra(int32_t id, int32_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_textTimes.find(static_cast<uint32_t>(id));
  if (it == m_textTimes.end()) return TYX_ERR_UNKNOWN_ID;
  it->second.extra = value;
  return TYX_OK;
}

// The clip keeps ownership. The pointer can dangle once the layer has been removed or replaced and
// then purged.
TYXRenderInfo* TYXClip::findTextRenderInfo(int32_t id) const {
  auto it = m_textRenderInfos.find(id);
  return it == m_textRenderInfos.end() ? nullptr : it->second.get();
}

// ---- layers -----------------------------------------------------------------------

int32_t TYXClip::setRenderInfo(TYXRenderInfo* info) {
  if (info == nullptr) {
    API_LOG(4, "setRenderInfo", "renderInfo is nullptr");
    return TYX_ERR_ARGUMENT;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Placement layers carry the default id -1, so the id alone decides which container takes the
  // layer.
  if (info->m_id < 1) {
    // The clip owns each layer once, however often it is handed over.
    if (findLayer(info) == m_renderInfos.end()) m_renderInfos.emplace_back(info);
    return TYX_OK;
  }
  auto it = m_textRenderInfos.find(info->m_id);
  if (it == m_textRenderInfos.end()) {
    m_textRenderInfos[info->m_id].reset(info);
  } else if (it->second.get() != info) {
    // Reached just for a different object under the same id. Handing over the current layer again
    // changes nothing; replacing it with itself would give one object two owners.
    TYXRenderInfo& old = *it->second;
    // The replacement takes over the range set for the document: an old range of 1000 to 3000 ms
    // overwrites the new layer's -1 and -1.
    info->in = old.in;
    info->out = old.out;
    // A frame may still hold the old layer: it waits in the release list.
    old.release_mark.exchange(1);
    m_releaseList.push_back(std::move(it->second));
    // The move left this slot empty, so reset deletes nothing and just takes ownership of the new
    // layer.
    it->second.reset(info);
  }
  return TYX_OK;
}

int32_t TYXClip::removeRenderInfo(TYXRenderInfo* info) {
  if (info == nullptr) {
    API_LOG(4, "removeRenderInfo", "renderInfo is nullptr");
    return TYX_ERR_ARGUMENT;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Searches the placement layers alone. A text layer or an unknown pointer is left as it is and
  // still gives TYX_OK; a match is deleted, so the caller's pointer is dead afterwards.
  auto it = findLayer(info);
  if (it != m_renderInfos.end()) m_renderInfos.erase(it);
  return TYX_OK;
}

std::list<TYXRenderInfo*> TYXClip::copyRenderInfos() const {
  std::list<TYXRenderInfo*> layers;
  for (const auto& layer : m_renderInfos) layers.push_back(layer.get());
  return layers;
}

// Compares addresses, not ids, as placement layers can share the id -1. Both callers hold m_mutex.
std::list<std::unique_ptr<TYXRenderInfo>>::iterator TYXClip::findLayer(const TYXRenderInfo* info) {
  return std::find_if(
      m_renderInfos.begin(), m_renderInfos.end(),
      [info](const std::unique_ptr<TYXRenderInfo>& layer) { return layer.get() == info; });
}

// ---- frame texts ----------------------------------------------------------------

void TYXClip::releaseFrameTexts() {
  // The marks must be cleared before the list is, because the list is the way to reach the layers.
  // Removed layers can be purged from then on.
  for (TYXRenderInfo* info : m_frameTexts) info->inUse.exchange(0);
  m_frameTexts.clear();
}

// Stores the pointer and does not touch inUse. The purge goes by inUse, so it has to be 1 for as
// long as the layer is in this list.
void TYXClip::pushFrameText(TYXRenderInfo* info) { m_frameTexts.push_back(info); }

// Equal zOrder falls back to the id for a fixed order: layers (zOrder 2, id 1), (1, 7), (1, 3)
// come out as ids 3, 7, 1.
void TYXClip::sortFrameTexts() {
  m_frameTexts.sort([](const TYXRenderInfo* a, const TYXRenderInfo* b) {
    if (a->zOrder != b->zOrder) return a->zOrder < b->zOrder;
    return a->m_id < b->m_id;
  });
}

// Deletes the released layers whose inUse is 0 and keeps the others for a later call. A deleted
// layer may release GL textures through its holder.
void TYXClip::purgeReleasedTexts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_releaseList.remove_if(
      [](const std::unique_ptr<TYXRenderInfo>& info) { return info->inUse.load() == 0; });
}

// Goes through the whole list, since an id can occur more than once: replacing the layer of text 5
// twice leaves two entries with id 5.
void TYXClip::setReleasedTextTexture(int32_t id, int32_t texture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& info : m_releaseList) {
    if (info->m_id == id) info->m_textureId = texture;
  }
}

// A refused call leaves the earlier text and its flag in place, so getSubtitleInfo goes on
// returning the last accepted text.
int32_t TYXClip::setSubtitleInfo(const char* info) {
  if (info == nullptr) {
    API_LOG(4, "setSubtitleInfo", "info is null");
    return TYX_ERR_ARGUMENT;
  }
  if (info[0] == '\0') {
    API_LOG(4, "setSubtitleInfo", "info len <= 0");
    return TYX_ERR_ARGUMENT;
  }
  m_subtitleInfo = info;
  m_hasSubtitleInfo = true;
  return TYX_OK;
}
