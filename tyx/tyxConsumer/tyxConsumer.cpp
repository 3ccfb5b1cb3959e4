#include "tyxConsumer/tyxConsumer.h"

#include <cstdio>
#include <string>
#include <vector>

#include "api/tyx_clip.h"
#include "api/tyx_producer.h"
#include "api/tyx_timeline.h"
#include "api/tyx_track.h"
#include "app/command_line.h"
#include "helper/tyx_logger.h"
#include "module/tyx_tools.h"
#include "tyxConsumer/tyxNoTimeline.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/file_utils.h"

namespace {

// The producer's callbacks return nothing and carry no user pointer; these
// forward to the protocol callbacks of the one driver of the process.
TyxConsumer::ErrorCallback g_errorCallback = nullptr;
TyxConsumer::StatusCallback g_statusCallback = nullptr;
TyxConsumer::ProgressCallback g_progressCallback = nullptr;

void forwardError(int32_t code) {
  if (g_errorCallback) g_errorCallback(code);
}
void forwardStatus(int32_t status) {
  if (g_statusCallback) g_statusCallback(status);
}
void forwardProgress(float progress) {
  if (g_progressCallback) g_progressCallback(progress);
}

std::unique_ptr<TYXFileInfo> mediaFacts(const std::string& path) {
  return std::unique_ptr<TYXFileInfo>(getFileInfo(path.c_str()));
}

}  // namespace

TyxConsumer::TyxConsumer() {
  voiceShiftTable.emplace(-1, 0);
  voiceShiftTable.emplace(1, 7);
  voiceShiftTable.emplace(2, 4);
  voiceShiftTable.emplace(3, -9);
  voiceShiftTable.emplace(4, -6);
}

TyxConsumer::~TyxConsumer() { release(); }

void TyxConsumer::setGpuId(int32_t id) { gpuId = id; }

void TyxConsumer::setRpcAddress(const std::string& address, int32_t port) {
  rpcAddress = address;
  rpcPort = port;
}

void TyxConsumer::setCacheDir(const std::string& folder) {
  cacheDir = folder;
  TYX_LOG(2, formatLog("Set cache dir:%s", cacheDir.c_str()));
}

void TyxConsumer::setVideoCodec(const std::string& name) {
  videoCodec = name;
  TYX_LOG(2, formatLog("Set Video codec:%s", videoCodec.c_str()));
}

bool TyxConsumer::load(const std::string& path, const std::string& output) {
  projectPath = path;
  const std::string fontsDir = workingDirectory() + "/fonts/";
  if (!project) {
    project = std::make_unique<TyxProjectJson>(projectPath, fontsDir);
    project->cacheDir = cacheDir;
  }
  const bool ok = project->load();
  outputPath = !output.empty() ? output : project->header.outputPath;
  if (outputPath.empty()) {
    TYX_LOG(4, formatModuleLog("TyxConsumer", "load", "Output file path empty!"));
    return false;
  }
  // Nothing on disk changes for a project that did not load or whose output
  // cannot be written. The old output stays until the finished export
  // replaces it (the library writes a temporary file beside it).
  if (ok) {
    std::string why;
    if (!isWritableOutputPath(outputPath, &why) || outputIsAnInput(&why)) {
      TYX_LOG(4, formatLog("output refused: %s: %s", outputPath.c_str(), why.c_str()));
      return false;
    }
    createDirectories(outputPath.c_str());
  }
  return ok;
}

bool TyxConsumer::outputIsAnInput(std::string* why) const {
  std::vector<std::string> inputs = {projectPath};
  for (const std::list<TyxClipItem>* list :
       {&project->clips, &project->audios, &project->pips, &project->texts}) {
    for (const TyxClipItem& item : *list) {
      for (const std::string* path : {&item.path, &item.originUrl, &item.altPath, &item.maskPath}) {
        inputs.push_back(*path);
      }
    }
  }
  for (const TyxStickerItem& sticker : project->stickers) inputs.push_back(sticker.specialImage);
  for (const std::string& input : inputs) {
    if (isSameFile(outputPath, input)) {
      *why = "it is an input of the project (" + input + ")";
      return true;
    }
  }
  return false;
}

bool TyxConsumer::loadTestInput(const std::string& inputPath, const std::string& output) {
  (void)inputPath;
  (void)output;
  return true;
}

bool TyxConsumer::prepare() {
  if (!project) return false;
  const std::string& kind = project->header.draftSource;
  if (kind == "cutMode") {
    for (const TyxClipItem& item : project->clips) {
      const std::string source =
          selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
      if (source.empty()) return false;
      const std::unique_ptr<TYXFileInfo> info = mediaFacts(source);
      if (info && info->duration > 0) applyCutModeMedia(*info);
    }
  } else if (kind == "audio") {
    return prepareAudio();
  } else if (kind == "mask") {
    return prepareMask();
  }

  if (!checkCanvasSubtitles(project->textItems)) {
    TYX_LOG(4, "wait canvas_subtitle done.");
    canvasMutex.lock();
    canvasMutex.unlock();
    TYX_LOG(4, "got canvas_subtitle finish.");
  }

  timeline = std::make_unique<TYXTimeline>();
  mainTrack = new TYXSequenceTrack();
  mainTrack->setTimeline(timeline.get());
  mainTrack->setType(0);
  timeline->useWebRenderer(onTextOpen, onTextRead, onTextSeek, onTextClose, onTextFree, this);
  if (timeline->addTrack(mainTrack) != 0) {
    TYX_LOG(4, "set timeline failed.");
    delete mainTrack;
    mainTrack = nullptr;
    return false;
  }
  const TyxProjectHeader& header = project->header;
  if (timeline->setOutputSize(header.outputWidth, header.outputHeight) != 0) {
    TYX_LOG(4, "set timeline failed.");
    return false;
  }
  timeline->setBackgroundColor(0.0f, 0.0f, 0.0f, 1.0f);
  applyEncoderSettings();
  if (!serialiseMultitrack()) {
    TYX_LOG(4, "serialise_multitrack failed");
    return false;
  }
  applyRateSettings();
  producer = new TYXProducer(timeline.get());
  return true;
}

void TyxConsumer::setCallbacks(ErrorCallback error, StatusCallback status,
                               ProgressCallback progress) {
  errorCallback = error;
  statusCallback = status;
  progressCallback = progress;
}

int TyxConsumer::start(int32_t* durationMs) {
  if (timeline) {
    const int64_t duration = timeline->getDuration();
    if (durationMs) *durationMs = static_cast<int32_t>(duration);
    if (duration <= 0) {
      TYX_LOG(4, "timeline duration < 0");
      return 0;
    }
    if (producer == nullptr) return 2;
    g_errorCallback = errorCallback;
    g_statusCallback = statusCallback;
    g_progressCallback = progressCallback;
    producer->init(forwardError, forwardStatus, forwardProgress);
    if (!producer->start()) return 99;
    TYX_LOG(2, "TyxConsumer::start export started!");
    return 1;
  }
  // Only the test-input road comes here without a project: nothing to run.
  const std::string kind = project ? project->header.draftSource : std::string();
  TYX_LOG(4, "ffmpeg done!");
  return kind == "audio" || kind == "mask" ? 3 : 2;
}

void TyxConsumer::release() {
  if (project) {
    removeTemporaryFiles();
    TYX_LOG(4, "TyxConsumer::release release project");
    project.reset();
  }
  if (producer) {
    producer->cancel();
    producer->freeExport();
    // The producer holds the editor until the process ends.
    producer = nullptr;
  }
  m_unplacedCanvasTrack.reset();
  captionCanvasTrack = nullptr;
  captionCanvasClip = nullptr;
  timeline.reset();
  mainTrack = nullptr;
  errorCallback = nullptr;
  statusCallback = nullptr;
  progressCallback = nullptr;
  g_errorCallback = nullptr;
  g_statusCallback = nullptr;
  g_progressCallback = nullptr;
}

void TyxConsumer::cancel() {
  if (producer) producer->cancel();
}

void TyxConsumer::removeTemporaryFiles() {
  auto removeAlternatives = [](const std::list<TyxClipItem>& items) {
    for (const TyxClipItem& item : items) {
      if (item.altPath.empty()) continue;
      if (std::remove(toPosixSeparators(item.altPath).c_str()) == 0) {
        TYX_LOG(2, formatLog("file removed:%s.", item.altPath.c_str()));
      }
    }
  };
  removeAlternatives(project->pips);
  removeAlternatives(project->clips);
}

std::string TyxConsumer::selectClipSource(int32_t mediaType, const std::string& path,
                                          const std::string& originUrl,
                                          const std::string& altPath) {
  if (originUrl.empty()) return path;
  if (!altPath.empty()) return altPath;
  if (path.empty()) return path;
  if (originUrl.compare(0, 4, "http") == 0) return path;
  if (mediaType == 2) return originUrl;
  const TyxProjectHeader* header = project ? &project->header : nullptr;
  if (header && header->outputWidth >= 721 && header->outputHeight >= 721) {
    const std::unique_ptr<TYXFileInfo> info = mediaFacts(originUrl);
    if (info && info->width >= 721 && info->height >= 721) return originUrl;
  }
  return path;
}

bool TyxConsumer::checkCanvasSubtitles(const std::vector<TyxClipItem>& items) {
  const TyxProjectHeader& header = project->header;
  if (header.videoWidth <= 0 || header.videoHeight <= 0 || header.surfaceWidth <= 0) {
    TYX_LOG(4, "drop text, view size <= 0.");
    return false;
  }
  bool ready = true;
  for (const TyxClipItem& item : items) {
    const ProjectClip& detail = item.detail;
    if (item.kind == "SubtitleSticker" && detail.isText &&
        (detail.pngWidth <= 0 || detail.pngHeight <= 0) && !detail.textContent.empty()) {
      TYX_LOG(4, "Subtitle image not ready");
      ready = false;
    }
  }
  if (!ready) {
    TYX_LOG(4, "Subtitle image canvas < 0");
    return false;
  }
  return true;
}

bool TyxConsumer::checkProjectCanvasSubtitles() {
  return project ? checkCanvasSubtitles(project->textItems) : false;
}

void TyxConsumer::onCanvasSubtitleStatus(TyxConsumer* consumer, int32_t status) {
  if (status == 0) return;
  TYX_LOG(4, formatLog("update canvas_subtitle status:%d.", status));
  if (status != 1 || consumer == nullptr) return;
  // Nothing holds the wait any longer (prepare takes and drops it at once);
  // passing through the lock is the release that stays defined either way.
  std::unique_lock<std::mutex> pass(consumer->canvasMutex, std::try_to_lock);
}

bool TyxConsumer::prepareAudio() { return prepareAudioWithoutTimeline(*project, outputPath); }

bool TyxConsumer::prepareMask() { return prepareMaskWithoutTimeline(*project, outputPath); }

bool TyxConsumer::prepareMaskLayout() {
  return project ? prepareMaskLayoutWithoutTimeline(*project) : false;
}
