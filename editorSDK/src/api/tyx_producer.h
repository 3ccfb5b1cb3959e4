// The producer: drives one export of a timeline through the editing library,
// draws each requested frame and reports the export's events.
#pragma once

#include <cstdint>
#include <memory>

struct mv_export_event;
struct mv_frame;
class TYXEditor;
class TYXRender;
struct TYXRenderFrame;
class TYXTimeline;

// Receives -995 (no OpenGL context), -996 (export error) or -997 (no export).
typedef void (*TYXProducerErrorCallback)(int32_t code);
// Receives 0 when the export completed, 1 when it was cancelled.
typedef void (*TYXProducerStatusCallback)(int32_t status);
// Receives the library's progress value unchanged (percent).
typedef void (*TYXProducerProgressCallback)(float progress);

class TYXProducer {
 public:
  // Finds the timeline's editor, retains it and makes the compositor; logs
  // "timeline not exist" when there is no editor.
  explicit TYXProducer(TYXTimeline* timeline);
  // Deletes the compositor and the last frame, drops the editor reference.
  // Does not free the export: callers free it first.
  ~TYXProducer();
  TYXProducer(const TYXProducer&) = delete;
  TYXProducer& operator=(const TYXProducer&) = delete;

  // Stores the three callbacks; they are called on library threads.
  void init(TYXProducerErrorCallback error, TYXProducerStatusCallback status,
            TYXProducerProgressCallback progress);
  // Replaces any export by a new one and starts it; false (after -997 to the
  // error callback) when it could not be created.
  bool start();
  bool mv_createProducer();
  void startExport();
  void cancel();
  void pause();
  void resume();
  // Frees the export (joining its threads) and clears the handle.
  void freeExport();

  // Library and renderer callbacks, forwarded here from the trampolines.
  void onProducerVideoFrameCallback(mv_frame* frame);
  void onProducerEventCallback(const mv_export_event* event);
  void onProducerFrameRenderedCallback(uint8_t* pixels, int32_t width, int32_t height,
                                       int32_t length, int32_t timeMs);

  TYXEditor* editor() const { return m_editor; }
  void* exportHandle() const { return m_exportHandle; }

 private:
  TYXTimeline* m_timeline = nullptr;
  TYXEditor* m_editor = nullptr;
  std::unique_ptr<TYXRender> m_renderer;
  void* m_exportHandle = nullptr;
  std::unique_ptr<TYXRenderFrame> m_lastFrame;
  TYXProducerErrorCallback m_errorCallback = nullptr;
  TYXProducerStatusCallback m_statusCallback = nullptr;
  TYXProducerProgressCallback m_progressCallback = nullptr;
};

// The frame callback given to the library: forwards to the producer in `user`.
void producerVideoFrameCallback(void* exporter, mv_frame* frame, void* user);
// The event callback given to the library: forwards to the event's user.
void producerEventCallback(const mv_export_event* event);
// The renderer's frame callback: forwards frames with pixels to the producer.
void producerFrameRenderedCallback(uint8_t* pixels, int32_t width, int32_t height, int32_t length,
                                   int32_t reserved, int32_t timeMs, void* user);
