// The timeline object: owns one editor, registers it under a process-wide
// timeline id and forwards almost every operation to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "module/tyx_sdk_defs.h"

class TYXEditor;
class TYXEffect;
class TYXTrack;

class TYXTimeline {
 public:
  // Creates the editor, takes the next timeline id and registers the editor.
  TYXTimeline();
  // Unregisters the editor and drops the timeline's reference on it.
  ~TYXTimeline();
  TYXTimeline(const TYXTimeline&) = delete;
  TYXTimeline& operator=(const TYXTimeline&) = delete;

  int32_t getId() const { return m_id; }
  // The editor (owned through its reference count).
  TYXEditor* editor() const { return m_editor.get(); }

  // The five text-renderer callbacks and their context (which may be null);
  // refused (logged) when any callback is null.
  void useWebRenderer(TYXTextOpenCallback open, TYXTextReadCallback read, TYXTextSeekCallback seek,
                      TYXTextCloseCallback close, TYXTextFreeCallback free, void* context);
  // Hardware codec hooks: refused (logged) when any of the first five is
  // null; otherwise handed to the editor, which uses none of them.
  void useHardwareCodec(void* hook1, void* hook2, void* hook3, void* hook4, void* hook5, void* context);

  // Length of the timeline (ms).
  int64_t getDuration();
  // Adds a track; on 0 the editor owns it.
  int32_t addTrack(TYXTrack* track);

  // Output settings; each returns the editor's status (0 or -1000).
  int32_t setOutputSize(int32_t width, int32_t height);
  int32_t setOutputFps(int32_t fps);
  int32_t setOutputBitrate(int32_t bps);
  int32_t setOutBpsMode(int32_t mode, int32_t value);
  int32_t setOutGopSize(int32_t gop);
  int32_t setGpuDevice(int32_t id);
  int32_t setVideoCodec(int32_t id);
  // Keeps its own copy of the text; the caller may free its text afterwards.
  int32_t setOutputPath(const char* path);
  int32_t setAudioSampleRate(int32_t rate);
  int32_t setAudioBitrate(int32_t bps);
  int32_t setSpeed(float speed);
  int32_t setVolume(int32_t value);
  int32_t reapplyConfig();
  // Returns 0.
  int32_t setBackgroundColor(float r, float g, float b, float a);

  // Throws the library timeline away and makes a new one with the same
  // output size and rate.
  void clear();
  int32_t setCanvas(const char* id);
  int32_t renderContext();
  int32_t outputWidth() const;
  int32_t outputHeight() const;
  int32_t deleteTrack(int32_t trackId);
  // Timeline effects through the editor; on a successful add the editor owns it.
  int32_t addEffect(TYXEffect* effect);
  int32_t deleteEffect(int32_t effectId);
  int32_t updateEffect(TYXEffect* effect);
  // Lock and unlock the editor's render mutex; the mutex call's result.
  int32_t lockRender();
  int32_t unlockRender();

 private:
  // Drops the timeline's reference on its editor.
  struct EditorReference {
    void operator()(TYXEditor* editor) const;
  };

  int32_t m_id = 0;
  std::unique_ptr<TYXEditor, EditorReference> m_editor;
  std::string m_outputPath;
  bool m_hasOutputPath = false;
};
