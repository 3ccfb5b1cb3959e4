// The web text source: answers the editing library's virtual-source calls for
// caption clips (source type 5) with pictures drawn by an outside text renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct mv_vs_frame;
class TYXEditor;

// Entries a request, an answer and a library frame record hold at most.
constexpr int32_t kTYXTextMaxEntries = 128;

// One text handed to the renderer; the JSON is valid during the call only.
struct TYXTextRequestEntry {
  int32_t id = 0;
  int32_t reserved = 0;
  const char* json = nullptr;
};

// What the read callback receives.
struct TYXTextRequest {
  int32_t count = 0;
  int32_t reserved = 0;
  TYXTextRequestEntry entries[kTYXTextMaxEntries];
};
static_assert(sizeof(TYXTextRequest) == 2056, "request layout");

// The reference count of one picture set, allocated with malloc.
using TYXTextFrameRef = int32_t;

// One drawn text: its id, its texture (not handed on), two picture values
// handed to the library unchanged, and its z-order.
struct TYXTextFrameEntry {
  int32_t id;
  int32_t textureId;
  uint64_t value1;
  uint64_t value2;
  int32_t zOrder;
  int32_t unused;
};

// What the read callback returns: allocated with malloc (zeroed), with a
// separately malloc'ed counter holding 1. The web text source frees both.
struct TYXTextFrame {
  int32_t count;
  int32_t reserved;
  TYXTextFrameEntry entries[kTYXTextMaxEntries];
  TYXTextFrameRef* ref;
};
static_assert(sizeof(TYXTextFrame) == 4112, "picture set layout");
static_assert(offsetof(TYXTextFrame, ref) == 4104, "picture set layout");

// The ids whose pictures the renderer may free: what the free callback's
// first argument points to.
struct TYXTextFreeRequest {
  int64_t count;
  int32_t ids[kTYXTextMaxEntries];
};

// The five text-renderer callbacks, in the order they are handed over. The
// same declarations may appear in the SDK's shared definitions.
typedef int64_t (*TYXTextOpenCallback)();
typedef TYXTextFrame* (*TYXTextReadCallback)(const char* sourceId, void* context,
                                             TYXTextRequest* request);
typedef int64_t (*TYXTextSeekCallback)();
typedef void (*TYXTextCloseCallback)(const char* sourceId);
// `freeRequest` points to a TYXTextFreeRequest.
typedef void (*TYXTextFreeCallback)(void* freeRequest, int32_t flag);

class TYXWebText {
 public:
  using TextTable = std::unordered_map<int32_t, std::string>;

  // A source for the clips of `editor` (not owned); no callbacks yet.
  explicit TYXWebText(TYXEditor* editor);
  // Logs, forgets the callbacks and frees the current picture set's tables.
  ~TYXWebText();
  TYXWebText(const TYXWebText&) = delete;
  TYXWebText& operator=(const TYXWebText&) = delete;

  // Stores the callbacks (any may be null), then install().
  void setCallbacks(TYXTextOpenCallback open, TYXTextReadCallback read, TYXTextSeekCallback seek,
                    TYXTextCloseCallback close, TYXTextFreeCallback free);
  // Registers the five virtual-source functions on the editor's library
  // timeline, with this source as context. Called again after the editor
  // replaced its timeline handle.
  void install();

  // The virtual-source operations behind text_open ... text_close.
  int32_t open(const char* sourceId, const int32_t* frameRate);
  int32_t read(const char* sourceId, mv_vs_frame* frame, int32_t* gotFrame, int32_t* end);
  int32_t seek(const char* sourceId, int64_t timeMs);
  void releaseFrame(mv_vs_frame* frame);
  int32_t close(const char* sourceId);

  // Zeroes the request's count and every entry.
  static void clearFrameTable(TYXTextRequest* request);
  // Clears the request, then adds (id, text) for every id of `ids` that the
  // table holds, in order, up to the request's capacity.
  static void buildRequest(const std::vector<int32_t>& ids, const TextTable& texts,
                           TYXTextRequest* request);
  // Whether the picture set and the library record hold the same count and
  // the same texture ids, entry by entry.
  static bool sameTextures(const TYXTextFrame* pictures, const mv_vs_frame* frame);

  // Frames read since the last seek, and the clip id taken at open.
  int32_t framesSinceSeek() const { return m_framesSinceSeek; }
  int32_t clipId() const { return m_clipId; }

 private:
  // The read proper: 0 a frame, 1 the end of the clip, -1 a failed render.
  int32_t readFrame(const char* sourceId, mv_vs_frame* frame);
  // Copies the current picture set into the record and shares its counter.
  void deliverCurrent(mv_vs_frame* frame, int64_t timeMs, bool logDelivery);
  // Drops the source's own reference on the current picture set.
  void releaseCurrentFrame();

  TYXEditor* m_editor = nullptr;
  TYXTextOpenCallback m_open = nullptr;
  TYXTextReadCallback m_read = nullptr;
  TYXTextSeekCallback m_seek = nullptr;
  TYXTextCloseCallback m_close = nullptr;
  TYXTextFreeCallback m_free = nullptr;
  int32_t m_clipId = 0;
  int32_t m_framesSinceSeek = 0;
  int32_t m_frameRate = 0;
  int64_t m_lastSeekTime = 0;
  TYXTextFrame* m_current = nullptr;
  TextTable m_cachedTexts;
  std::mutex m_mutex;
};

// The virtual-source functions registered with the library; `ctx` is the
// TYXWebText. A null context is logged and gives -1 (release: nothing).
int32_t text_open(void* ctx, const char* sourceId, int32_t* frameRate);
int32_t text_read(void* ctx, const char* sourceId, void* reserved, mv_vs_frame* frame,
                  int32_t* gotFrame, int32_t* end);
int32_t text_seek(void* ctx, const char* sourceId, int64_t timeMs);
void text_release_frame(void* ctx, void* reserved, mv_vs_frame* frame);
int32_t text_close(void* ctx, const char* sourceId);
