/*
 * Turns each read by the editing library into a timed frame of caption pictures. The text_*
 * functions at the end cast the context back to the source and forward to its methods: open stores
 * the clip id and frame rate, seek sets the time base, and read works out the time, asks the
 * editor which texts are visible then and fetches their pictures. The renderer callback is asked
 * only when the texts differ from the set kept in m_current. That set's counter is shared with the
 * records filled from it, and whoever drops the last reference frees the counter. m_mutex
 * serialises the operations.
 */
#include "module/codec/render/tyx_web_text.h"

#include <cstdlib>
#include <cstring>

#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/tyx_editor.h"

#define TEXT_LOG(level, function, ...) \
  TYX_LOG(level, formatModuleLog("text_render", function, __VA_ARGS__))

namespace {

// Frame kinds of a virtual-source record.
constexpr int32_t kFrameWithPictures = 8;
constexpr int32_t kFrameWithoutPictures = 0;
// Used when the library opened the source without a usable rate.
constexpr int32_t kFallbackFrameRate = 25;

// Writes one picture entry into the library record and counts it.
void putEntry(mv_vs_frame* frame, const TYXTextFrameEntry& entry) {
  // A full or negative count drops the entry, which keeps the index inside the record's fixed
  // array.
  if (frame->count < 0 || frame->count >= kTYXTextMaxEntries) return;
  mv_caption_item& item = frame->items[frame->count];
  item.id = entry.id;
  item.z_order = entry.zOrder;
  static_assert(sizeof(item.pixels) == sizeof(entry.value1), "picture value width");
  std::memcpy(&item.pixels, &entry.value1, sizeof(entry.value1));
  // value2 is copied over the record's last eight bytes, beginning at width; the assert stops the
  // build if a changed layout would make that copy overrun the item or leave a tail.
  static_assert(offsetof(mv_caption_item, width) + 8 == sizeof(mv_caption_item), "second value");
  std::memcpy(&item.width, &entry.value2, sizeof(entry.value2));
  frame->count += 1;
}

// Limits a count that comes from the renderer to the array's real size: 200 gives 128 and -3 gives
// 0.
int32_t entryCount(const TYXTextFrame* pictures) {
  if (pictures->count < 0) return 0;
  return pictures->count < kTYXTextMaxEntries ? pictures->count : kTYXTextMaxEntries;
}

}  // namespace

TYXWebText::TYXWebText(TYXEditor* editor) : m_editor(editor) {}

TYXWebText::~TYXWebText() {
  TEXT_LOG(1, "~TYXWebText", "[%p]", static_cast<void*>(this));
  m_open = nullptr;
  m_read = nullptr;
  m_seek = nullptr;
  m_close = nullptr;
  m_free = nullptr;
  if (m_current) {
    // Records the library still holds keep the counter; the set itself goes.
    if (m_current->ref && *m_current->ref <= 1) std::free(m_current->ref);
    std::free(m_current);
    m_current = nullptr;
  }
  m_cachedTexts.clear();
}

void TYXWebText::setCallbacks(TYXTextOpenCallback open, TYXTextReadCallback read,
                              TYXTextSeekCallback seek, TYXTextCloseCallback close,
                              TYXTextFreeCallback free) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = open;
    m_read = read;
    m_seek = seek;
    m_close = close;
    m_free = free;
  }
  // Runs after the lock's scope has closed: m_mutex is not recursive, so a library call that came
  // back into this source during registration would otherwise block forever.
  install();
}

void TYXWebText::install() {
  void* handle = m_editor ? m_editor->timelineHandle() : nullptr;
  mv_set_virtualSource_open_func(handle, text_open, this);
  mv_set_virtualSource_seek_func(handle, text_seek);
  mv_set_virtualSource_read_func(handle, text_read);
  mv_set_virtualSource_release_func(handle, text_release_frame);
  mv_set_virtualSource_close_func(handle, text_close);
  TEXT_LOG(2, "reset", "set source_func TYXWebText[%p]", static_cast<void*>(this));
}

int32_t TYXWebText::open(const char* sourceId, const int32_t* frameRate) {
  std::lock_guard<std::mutex> lock(m_mutex);
  TEXT_LOG(2, "text_open", "sourceId[%s] init[%d] WebText[%p]", sourceId ? sourceId : "",
           m_open != nullptr ? 1 : 0, static_cast<void*>(this));
  // A missing rate is stored as 0, which readFrame replaces with the fallback rate.
  m_frameRate = frameRate ? *frameRate : 0;
  // The source id is the clip id in decimal. strtol stops at the first other character, so "12a"
  // gives 12 and text without leading digits gives 0.
  m_clipId = sourceId ? static_cast<int32_t>(std::strtol(sourceId, nullptr, 10)) : 0;
  // The open callback is tested for presence and not called; the rate and clip id above are stored
  // even when the answer is -1.
  return m_open ? 0 : -1;
}

int32_t TYXWebText::read(const char* sourceId, mv_vs_frame* frame, int32_t* gotFrame,
                         int32_t* end) {
  // Held through the renderer callback as well, so a seek, close or frame release on another
  // thread waits for the drawing to finish. The renderer must not call back into this source on
  // the same thread, as that would deadlock.
  std::lock_guard<std::mutex> lock(m_mutex);
  const int32_t result = frame ? readFrame(sourceId, frame) : -1;
  if (result == 0) {
    if (gotFrame) *gotFrame = 1;
    frame->flags[0] = 1;
    frame->flags[1] = 1;
    return 0;
  }
  // The end of the clip is a successful call without a frame: gotFrame 0, end 1 and result 0. Only
  // a failed render or a missing record gives -1.
  if (result == 1) {
    if (gotFrame) *gotFrame = 0;
    if (end) *end = 1;
    TEXT_LOG(2, "text_read", "got eof ,TYXWebText[%p]", static_cast<void*>(this));
    return 0;
  }
  TEXT_LOG(4, "text_read", "failed get text textureId. TYXWebText[%p]", static_cast<void*>(this));
  return -1;
}

int32_t TYXWebText::readFrame(const char* sourceId, mv_vs_frame* frame) {
  const char* id = sourceId ? sourceId : "";
  TEXT_LOG(1, "text_read", "sourceId[%s] counters[%d] lastseek[%lld] update[%d] WebText[%p]", id,
           m_framesSinceSeek, static_cast<long long>(m_lastSeekTime), m_current ? 1 : 0,
           static_cast<void*>(this));
  if (m_read == nullptr) return 0;

  // Serves only the elapsed time logged after a fresh render.
  const int64_t clock = currentTimeUs(1);
  const int32_t rate = m_frameRate > 0 ? m_frameRate : kFallbackFrameRate;
  // Milliseconds from the last seek plus the frames read since. After a seek to 2000 at 25 frames
  // per second, the fourth read has a count of 3 and gives 2000 + 3000 / 25 = 2120. Multiplying
  // before dividing keeps rounding from adding up: at 30 frames per second the steps are 33, 66,
  // 100.
  const int64_t t = m_lastSeekTime + (m_framesSinceSeek * 1000) / rate;
  // Counted before the outcome is known, so empty frames and failed renders also move the time
  // forward, and the next read asks for the next moment.
  m_framesSinceSeek += 1;

  TYXTextRequest request;
  clearFrameTable(&request);

  bool atEnd = false;
  std::vector<int32_t> visible;
  if (m_editor) {
    // The lock spans the reading of the text times and the clip's range, and ends with this block,
    // before the documents are fetched.
    std::unique_lock<std::mutex> texts = m_editor->lockClipTexts(m_clipId);
    const TYXClip::TextTimes times = m_editor->clipTextTimes(m_clipId);
    int32_t in = 0;
    int32_t out = 0;
    m_editor->clipInOut(m_clipId, &in, &out);
    // The out point is exclusive: a clip ending at 5000 is over at t = 5000.
    if (t >= out) {
      atEnd = true;
    } else {
      for (const auto& entry : times) {
        // Half-open range: of two texts that meet at 2000, only the second is visible at t = 2000,
        // so they never overlap for one frame.
        if (entry.second.in <= t && t < entry.second.out) {
          visible.push_back(static_cast<int32_t>(entry.first));
        }
      }
    }
  } else {
    atEnd = true;
  }
  // A local copy that must live until the renderer returns, because the request's json pointers
  // lead into its strings.
  const TextTable documents = m_editor ? m_editor->clipTextDocuments(m_clipId) : TextTable();

  // A gap between texts is still a frame, delivered with count 0 and result 0, and only the end
  // gives 1. m_current is left alone, so the same text after the gap needs no new drawing.
  if (visible.empty()) {
    frame->kind = kFrameWithoutPictures;
    frame->time = t;
    frame->count = 0;
    return atEnd ? 1 : 0;
  }

  buildRequest(visible, documents, &request);

  // The kept set is reused only if its count, its ids in the same order and each text's JSON match
  // the request. With 7 and 9 on screen, editing the JSON of 9 makes the loop stop at i = 1 and
  // both are drawn again. A request without entries, where no visible text has a document, goes to
  // the renderer every time.
  bool changed = m_current == nullptr || m_current->count != request.count || request.count < 1;
  for (int32_t i = 0; !changed && i < request.count; ++i) {
    const TYXTextRequestEntry& asked = request.entries[i];
    const auto cached = m_cachedTexts.find(asked.id);
    changed = m_current->entries[i].id != asked.id || cached == m_cachedTexts.end() ||
              cached->second != asked.json;
  }

  if (!changed) {
    deliverCurrent(frame, t, true);
    return 0;
  }

  m_cachedTexts = documents;
  TYXTextFrame* pictures = m_read(id, m_editor->webRendererContext(), &request);
  if (pictures == nullptr) {
    TEXT_LOG(1, "text_read", "text renderer render failed \n");
    return -1;
  }
  // The old set is dropped only once the new one has arrived, and before the assignment, since
  // releaseCurrentFrame works on m_current.
  releaseCurrentFrame();
  m_current = pictures;
  deliverCurrent(frame, t, false);
  TEXT_LOG(1, "text_read", "sourceId[%s] render text elapsed time:[%f]", id,
           static_cast<double>(elapsedTimeUs(clock, 1)) / 1000.0);
  return 0;
}

void TYXWebText::deliverCurrent(mv_vs_frame* frame, int64_t timeMs, bool logDelivery) {
  const int32_t count = entryCount(m_current);
  for (int32_t i = 0; i < count; ++i) {
    const TYXTextFrameEntry& entry = m_current->entries[i];
    putEntry(frame, entry);
    if (logDelivery) {
      TEXT_LOG(1, "text_read", "get frame textid = %d textureid = %d", entry.id, entry.textureId);
    } else {
      TEXT_LOG(1, "text_read", "text num[%d],id[%d],textureId[%d],zorder[%d],ctx=%x", i, entry.id,
               entry.textureId, entry.zOrder,
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_editor->webRendererContext())));
    }
  }
  frame->time = timeMs;
  frame->kind = kFrameWithPictures;
  frame->ref = m_current->ref;
  // Each delivered record takes one reference, which releaseFrame gives back. A new set starts at
  // 1 for the source itself, so after two deliveries the counter stands at 3.
  if (m_current->ref) *m_current->ref += 1;
}

void TYXWebText::releaseCurrentFrame() {
  if (m_current == nullptr || m_free == nullptr) return;
  if (m_current->ref == nullptr) {
    TEXT_LOG(3, "textTextureFree", "TYXTextFrameRef is null when textTextureFreeCB.");
    return;
  }
  // The test sees the value before the decrement, so 1 means the source was the last holder. With
  // a record still out the counter goes from 2 to 1, and releaseFrame frees it later.
  if ((*m_current->ref)-- == 1) {
    const int32_t count = entryCount(m_current);
    for (int32_t i = 0; i < count; ++i) {
      TEXT_LOG(1, "textTextureFree", "TYXTextFrame textureId[%d] id[%d] freeCB[%d] WebText[%p]",
               m_current->entries[i].textureId, m_current->entries[i].id, 1,
               static_cast<void*>(this));
    }
    std::free(m_current->ref);
  }
  // The set can go even while records are out: they hold copies of the entries and share only the
  // counter.
  std::free(m_current);
  m_current = nullptr;
}

int32_t TYXWebText::seek(const char* sourceId, int64_t timeMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  TEXT_LOG(2, "text_seek", "sourceId[%s] statusCB[%p] WebText[%p]", sourceId ? sourceId : "",
           reinterpret_cast<void*>(m_seek), static_cast<void*>(this));
  // Time base and frame count change together, so the next read gives exactly timeMs. Once the set
  // is dropped, the next read with visible texts goes to the renderer again.
  m_lastSeekTime = timeMs;
  m_framesSinceSeek = 0;
  releaseCurrentFrame();
  return 0;
}

void TYXWebText::releaseFrame(mv_vs_frame* frame) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_free == nullptr || frame == nullptr) return;
  TYXTextFrameRef* ref = static_cast<TYXTextFrameRef*>(frame->ref);
  if (ref == nullptr) {
    TEXT_LOG(1, "text_release_frame", "TYXTextFrameRef is null when textTextureFreeCB.");
    return;
  }
  // Pairs with the increment in deliverCurrent; if the source has already dropped its own
  // reference, the last record to come back frees the counter.
  if ((*ref)-- == 1) {
    const int32_t count = frame->count < kTYXTextMaxEntries ? frame->count : kTYXTextMaxEntries;
    for (int32_t i = 0; i < count; ++i) {
      TEXT_LOG(1, "text_release_frame", "textureId[%d] id[%d] freeCB[%d] WebText[%p]",
               frame->items[i].reserved_4, frame->items[i].id, 1, static_cast<void*>(this));
    }
    frame->count = 0;
    frame->ref = nullptr;
    std::free(ref);
  }
}

int32_t TYXWebText::close(const char* sourceId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  TEXT_LOG(2, "text_close", "sourceId[%s] closeCB[%p] WebText[%p]", sourceId ? sourceId : "",
           reinterpret_cast<void*>(m_close), static_cast<void*>(this));
  if (m_close) m_close(sourceId);
  return 0;
}

void TYXWebText::clearFrameTable(TYXTextRequest* request) {
  if (request == nullptr) return;
  request->count = 0;
  for (TYXTextRequestEntry& entry : request->entries) {
    entry.id = 0;
    entry.json = nullptr;
  }
}

void TYXWebText::buildRequest(const std::vector<int32_t>& ids, const TextTable& texts,
                              TYXTextRequest* request) {
  clearFrameTable(request);
  if (request == nullptr) return;
  for (int32_t id : ids) {
    if (request->count >= kTYXTextMaxEntries) break;
    const auto text = texts.find(id);
    // A text without a document takes no slot: ids 4, 5, 6 with 5 missing fill slots 0 and 1 with
    // 4 and 6.
    if (text == texts.end()) continue;
    request->entries[request->count].id = id;
    // Borrowed pointer: `texts` must stay alive and unchanged for as long as the request is used.
    request->entries[request->count].json = text->second.c_str();
    request->count += 1;
  }
}

bool TYXWebText::sameTextures(const TYXTextFrame* pictures, const mv_vs_frame* frame) {
  if (pictures == nullptr || frame == nullptr || pictures->count != frame->count) return false;
  const int32_t count = entryCount(pictures);
  for (int32_t i = 0; i < count; ++i) {
    // The record's texture slot is the word after the id.
    if (pictures->entries[i].textureId != frame->items[i].reserved_4) return false;
  }
  return true;
}

int32_t text_open(void* ctx, const char* sourceId, int32_t* frameRate) {
  if (ctx == nullptr) {
    TEXT_LOG(4, "text_open", "text_open. context is null.");
    return -1;
  }
  // The cast relies on install() having registered a TYXWebText pointer as the context; the
  // functions below rely on the same.
  return static_cast<TYXWebText*>(ctx)->open(sourceId, frameRate);
}

int32_t text_read(void* ctx, const char* sourceId, void* reserved, mv_vs_frame* frame,
                  int32_t* gotFrame, int32_t* end) {
  (void)reserved;
  if (ctx == nullptr) {
    TEXT_LOG(4, "text_read", "text_read. context is null.");
    return -1;
  }
  return static_cast<TYXWebText*>(ctx)->read(sourceId, frame, gotFrame, end);
}

int32_t text_seek(void* ctx, const char* sourceId, int64_t timeMs) {
  if (ctx == nullptr) {
    TEXT_LOG(4, "text_seek", "text_seek. context is null.");
    return -1;
  }
  return static_cast<TYXWebText*>(ctx)->seek(sourceId, timeMs);
}

void text_release_frame(void* ctx, void* reserved, mv_vs_frame* frame) {
  (void)reserved;
  if (ctx == nullptr) {
    TEXT_LOG(4, "text_release_frame", "text_release_frame. context is null.");
    return;
  }
  static_cast<TYXWebText*>(ctx)->releaseFrame(frame);
}

int32_t text_close(void* ctx, const char* sourceId) {
  if (ctx == nullptr) {
    TEXT_LOG(4, "text_close", "text_close. context is null.");
    return -1;
  }
  return static_cast<TYXWebText*>(ctx)->close(sourceId);
}
