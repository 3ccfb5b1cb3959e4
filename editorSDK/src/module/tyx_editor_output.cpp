// Output settings of the editor: one read-change-write of the library's
// timeline configuration per setting.
#include <string>

#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/tyx_editor.h"
#include "module/tyx_sdk_defs.h"

// __func__ expands where the macro is used, so each line carries the name of the logging method;
// inside a lambda passed to editConfig it would read "operator()".
#define EDITOR_LOG(level, ...) TYX_LOG(level, formatModuleLog("Editor", __func__, __VA_ARGS__))

namespace {

// Compares the last four characters, case-sensitively and without asking for a dot: "a.webm" and
// "mywebm" match, "a.WEBM" does not. The size test must come first, since for a shorter text
// size() - n would wrap around and compare would throw.
bool endsWithWebm(const std::string& text) {
  static const char kSuffix[] = "webm";
  const size_t n = sizeof(kSuffix) - 1;
  return text.size() >= n && text.compare(text.size() - n, n, kSuffix) == 0;
}

}  // namespace

// Any non-zero library status becomes TYX_ERR_ARGUMENT; the library's own number survives only in
// the log line.
int32_t TYXEditor::mv_timelineGetConfig(mv_timeline_config* config) {
  const int32_t status = mv_timeline_get_config(m_timelineHandle, config);
  if (status != 0) {
    EDITOR_LOG(4, "get timeline config error, %d", status);
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

int32_t TYXEditor::mv_timelineEditParam(mv_timeline_config* config) {
  const int32_t status = mv_timeline_reconfig(m_timelineHandle, config);
  if (status != 0) {
    EDITOR_LOG(4, "timeline edit param error, %d", status);
    return TYX_ERR_ARGUMENT;
  }
  return TYX_OK;
}

// Reads the library's current configuration, lets `change` modify it and writes the whole back, so
// fields a setter does not touch keep their values. A failed read returns before `change` runs.
template <typename Change>
int32_t TYXEditor::editConfig(Change change) {
  mv_timeline_config config;
  if (mv_timelineGetConfig(&config) != TYX_OK) return TYX_ERR_ARGUMENT;
  // A change that returns false skips the write and still counts as success.
  if (!change(config)) return TYX_OK;
  mv_timeline_config copy = config;
  return mv_timelineEditParam(&copy);
}

int32_t TYXEditor::setOutputSize(int32_t width, int32_t height) {
  if (width <= 0) {
    EDITOR_LOG(4, "error, width <= 0");
    return TYX_ERR_ARGUMENT;
  }
  if (height <= 0) {
    EDITOR_LOG(4, "error, height <= 0");
    return TYX_ERR_ARGUMENT;
  }
  // Stored before the library is asked, so the size stays remembered even if the write fails;
  // applyOutputFormat writes it again later.
  m_outputWidth = width;
  m_outputHeight = height;
  return editConfig([&](mv_timeline_config& c) {
    c.width = width;
    c.height = height;
    return true;
  });
}

int32_t TYXEditor::setOutputFps(int32_t fps) {
  // One unsigned comparison checks both ends: 1 gives 0 and 60 gives 59, which pass; 61 gives 60,
  // and 0 or a negative number wraps to a huge value, which are refused.
  if (static_cast<uint32_t>(fps) - 1u > 59u) {
    EDITOR_LOG(4, "error, fps need between 1 and 60");
    return TYX_ERR_ARGUMENT;
  }
  m_outputFps = fps;
  return editConfig([&](mv_timeline_config& c) {
    c.frame_rate = fps;
    return true;
  });
}

int32_t TYXEditor::setOutputBitrate(int32_t bps) {
  if (bps <= 0) {
    EDITOR_LOG(4, "error, bitrate <= 0");
    return TYX_ERR_ARGUMENT;
  }
  return editConfig([&](mv_timeline_config& c) {
    c.video_bit_rate = bps;
    return true;
  });
}

int32_t TYXEditor::setOutBpsMode(int32_t mode, int32_t value) {
  if (mode < 0 || value < 0) {
    EDITOR_LOG(4, "error, mode < 0");
    return TYX_ERR_ARGUMENT;
  }
  return editConfig([&](mv_timeline_config& c) {
    c.bps_mode = mode;
    c.bps_mode_value = value;
    return true;
  });
}

int32_t TYXEditor::setOutGopSize(int32_t gop) {
  // Zero is accepted here, unlike for the size and the bitrate.
  if (gop < 0) {
    EDITOR_LOG(4, "error, gop < 0");
    return TYX_ERR_ARGUMENT;
  }
  return editConfig([&](mv_timeline_config& c) {
    c.gop_size = gop;
    return true;
  });
}

int32_t TYXEditor::setGpuDevice(int32_t id) {
  m_gpuDevice = id;
  return editConfig([&](mv_timeline_config& c) {
    c.gpu_device = id;
    return true;
  });
}

int32_t TYXEditor::setVideoCodec(int32_t id) {
  return editConfig([&](mv_timeline_config& c) {
    // The path already in the configuration outranks the argument: with "out.webm" stored, 3 is
    // written whatever `id` is.
    c.video_codec = endsWithWebm(c.output_path) ? 3 : id;
    return true;
  });
}

int32_t TYXEditor::setOutputPath(const char* path) {
  if (path == nullptr) {
    EDITOR_LOG(4, "error, path is null");
    return TYX_ERR_ARGUMENT;
  }
  const std::string text(path);
  return editConfig([&](mv_timeline_config& c) {
    // Counterpart of the check in setVideoCodec, so a webm path ends up with codec 3 whichever
    // setter runs first. Any other path leaves the codec as it is.
    if (endsWithWebm(text)) c.video_codec = 3;
    c.output_path = text;
    return true;
  });
}

int32_t TYXEditor::setAudioSampleRate(int32_t rate) {
  return editConfig([&](mv_timeline_config& c) {
    // Tested inside the change, so a rate of 0 or less writes nothing and returns TYX_OK, provided
    // the configuration could be read.
    if (rate <= 0) return false;
    c.audio_sample_rate = rate;
    return true;
  });
}

int32_t TYXEditor::setAudioBitrate(int32_t bps) {
  return editConfig([&](mv_timeline_config& c) {
    if (bps <= 0) return false;
    c.audio_bit_rate = bps;
    return true;
  });
}

int32_t TYXEditor::setSpeed(float speed) {
  // Written as a negation so that NaN is refused too; `speed <= 0` would let it through.
  if (!(speed > 0.0f)) {
    EDITOR_LOG(4, "error, speed <= 0");
    return TYX_ERR_ARGUMENT;
  }
  return editConfig([&](mv_timeline_config& c) {
    c.speed = speed;
    return true;
  });
}

int32_t TYXEditor::setVolume(int32_t value) {
  return editConfig([&](mv_timeline_config& c) {
    c.volume = value;
    return true;
  });
}

// Returning true without a change still sends the configuration through mv_timeline_reconfig.
int32_t TYXEditor::reapplyConfig() {
  return editConfig([](mv_timeline_config&) { return true; });
}

// Writes the members kept by setOutputSize and setOutputFps in a single reconfiguration.
int32_t TYXEditor::applyOutputFormat() {
  return editConfig([&](mv_timeline_config& c) {
    c.frame_rate = m_outputFps;
    c.width = m_outputWidth;
    c.height = m_outputHeight;
    return true;
  });
}
