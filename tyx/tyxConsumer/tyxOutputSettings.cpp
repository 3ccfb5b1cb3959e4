/*
 * Chooses encoder ids, rates and output sizes, and passes them to the timeline. Cut mode first
 * copies media facts into the project header, and the rate and encoder steps later read that
 * header, so the media has to be applied before them. Business projects replace the header's frame
 * rate with a profile picked by duration and size, and turn the GPU encoder off.
 */
#include "tyxConsumer/tyxOutputSettings.h"

#include "api/tyx_timeline.h"
#include "defs/tyx_project_defs.h"
#include "helper/tyx_logger.h"
#include "module/tyx_tools.h"
#include "tyxConsumer/tyxConsumer.h"
#include "tyxProjectjson/tyx_project_json.h"

namespace {

// Serves both as the id for unknown names and as the test in applyRateSettings for whether a
// hardware encoder was asked for.
constexpr int32_t kSoftwareEncoder = 1;
// Audio bit rate above which the media's bit rate gets the larger margin.
constexpr int32_t kCutModeAudioThreshold = 204800;
constexpr int32_t kCutModeLargeMargin = 233472;
constexpr int32_t kCutModeSmallMargin = 131072;

}  // namespace

int32_t encoderIdForName(const std::string& name) {
  if (name == "h264_nvenc") return 5;
  if (name == "h264_qsv") return 8;
  if (name == "h264_amf") return 9;
  return kSoftwareEncoder;
}

TyxBusinessProfile businessProfile(int64_t durationMs, int32_t outputWidth, int32_t outputHeight) {
  // Large means both sides above 1079: 1280 x 720 keeps the small column.
  const bool large = outputWidth > 1079 && outputHeight > 1079;
  // Bounds are exclusive and checked from longest to shortest, so the order matters. Exactly 50000
  // ms falls into the next row: {160, 20, 36} at 1920 x 1080, {140, 25, 30} at 1280 x 720.
  if (durationMs > 50000)
    return large ? TyxBusinessProfile{160, 20, 36} : TyxBusinessProfile{140, 25, 32};
  if (durationMs > 40000)
    return large ? TyxBusinessProfile{160, 20, 36} : TyxBusinessProfile{140, 25, 30};
  if (durationMs > 30000)
    return large ? TyxBusinessProfile{160, 20, 35} : TyxBusinessProfile{140, 25, 28};
  if (durationMs > 20000)
    return large ? TyxBusinessProfile{160, 20, 34} : TyxBusinessProfile{120, 25, 28};
  return large ? TyxBusinessProfile{140, 25, 30} : TyxBusinessProfile{120, 25, 28};
}

void applyCutModeOutput(TyxProjectHeader& header, const TYXFileInfo& info) {
  int32_t width = info.width;
  int32_t height = info.height;
  // Only an odd width makes both sides even.
  if (width % 2 != 0) {
    // Integer division drops the odd pixel: 1281 x 721 becomes 1280 x 720.
    width = width / 2 * 2;
    height = height / 2 * 2;
  }
  header.outputWidth = width;
  header.surfaceWidth = width;
  header.outputHeight = height;
  header.surfaceHeight = height;
  // The video size keeps the media's unrounded dimensions, unlike the output and surface sizes.
  header.videoWidth = info.width;
  header.videoHeight = info.height;
  // A bit rate of 4000000 with audio at 256000 gives 4233472. Audio at exactly 204800 still takes
  // the small margin and gives 4131072.
  header.outputBitrate =
      info.bitrate +
      (info.audioBitrate > kCutModeAudioThreshold ? kCutModeLargeMargin : kCutModeSmallMargin);
  header.outputFps = info.frameRate;
}

void TyxConsumer::applyCutModeMedia(const TYXFileInfo& info) {
  // Does nothing until a project is loaded.
  if (m_project) applyCutModeOutput(m_project->header, info);
}

void TyxConsumer::applyEncoderSettings() {
  const TyxProjectHeader& header = m_project->header;
  m_timeline->setVideoCodec(encoderIdForName(m_videoCodec));
  m_timeline->setOutputPath(m_outputPath.c_str());
  // Zero or less means the project sets no value, so the timeline keeps its own.
  if (header.outputSampleRate > 0) m_timeline->setAudioSampleRate(header.outputSampleRate);
  if (header.outputAudioBitrate > 0) m_timeline->setAudioBitrate(header.outputAudioBitrate);
}

void TyxConsumer::applyRateSettings() {
  const TyxProjectHeader& header = m_project->header;
  m_timeline->setOutputBitrate(header.outputBitrate);
  if (header.isBusiness) {
    // The duration is read at this moment, so the timeline must already hold its content for the
    // right profile to be picked.
    const TyxBusinessProfile profile =
        businessProfile(m_timeline->getDuration(), header.outputWidth, header.outputHeight);
    m_timeline->setOutBpsMode(1, profile.quality);
    m_timeline->setOutGopSize(profile.gop);
    m_timeline->setOutputFps(profile.fps);
    // Stays in the consumer after this call, so later checks of m_gpuId also find no GPU.
    m_gpuId = -1;
    TYX_LOG(3, "disable gpu encoder");
    return;
  }
  m_timeline->setOutputFps(header.outputFps);
  const bool hardware = encoderIdForName(m_videoCodec) != kSoftwareEncoder;
  // Needs both a hardware codec name and a device id of 0 or more; a device id alone does not
  // enable the GPU.
  if (hardware && m_gpuId >= 0) {
    TYX_LOG(3,
            formatLog("enable gpu encoder. device_id:%d, codec:%s", m_gpuId, m_videoCodec.c_str()));
    m_timeline->setGpuDevice(m_gpuId);
  } else {
    TYX_LOG(3, "disable gpu encoder");
  }
}
