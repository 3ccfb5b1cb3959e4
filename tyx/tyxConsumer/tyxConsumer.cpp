/*
 * Takes a project file through to a running export. load reads the project and fixes the output
 * path, prepare builds the timeline and the producer from it, start passes the stored callbacks to
 * the producer, and release undoes it all. The calls need that order: prepare fails without a
 * project, and start finds nothing to run without a timeline. The kinds "audio" and "mask" leave
 * prepare before a timeline exists, which start reports as 3. The producer and the main track are
 * plain pointers with owners elsewhere, so release only clears them after stopping the export.
 */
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
#include "tyxConsumer/tyxClipSource.h"
#include "tyxConsumer/tyxNoTimeline.h"
#include "tyxProjectjson/tyx_project_json.h"
#include "utils/file_utils.h"

namespace {

// The producer's callbacks return nothing and carry no user pointer; these
// forward to the protocol callbacks of the one driver of the process.
TyxConsumer::ErrorCallback g_errorCallback = nullptr;
TyxConsumer::StatusCallback g_statusCallback = nullptr;
TyxConsumer::ProgressCallback g_progressCallback = nullptr;

// A null target is skipped, which covers callbacks that were not set and calls that arrive after
// release has cleared the globals.
void forwardError(int32_t code) {
  if (g_errorCallback) g_errorCallback(code);
}
void forwardStatus(int32_t status) {
  if (g_statusCallback) g_statusCallback(status);
}
void forwardProgress(float progress) {
  if (g_progressCallback) g_progressCallback(progress);
}

// Takes ownership of the record from getFileInfo, so it is freed when the caller's scope ends.
// Callers test for null before they read it.
std::unique_ptr<TYXFileInfo> mediaFacts(const std::string& path) {
  return std::unique_ptr<TYXFileInfo>(getFileInfo(path.c_str()));
}

}  // namespace

// Keys 0 and above 4 have no entry, so a lookup must cope with a missing key.
TyxConsumer::TyxConsumer() {
  m_voiceShiftTable.emplace(-1, 0);
  m_voiceShiftTable.emplace(1, 7);
  m_voiceShiftTable.emplace(2, 4);
  m_voiceShiftTable.emplace(3, -9);
  m_voiceShiftTable.emplace(4, -6);
}

// The producer is a plain pointer, so without this call nothing would cancel or free a running
// export.
TyxConsumer::~TyxConsumer() { release(); }

void TyxConsumer::setGpuId(int32_t id) { m_gpuId = id; }

void TyxConsumer::setRpcAddress(const std::string& address, int32_t port) {
  m_rpcAddress = address;
  m_rpcPort = port;
}

void TyxConsumer::setCacheDir(const std::string& folder) {
  m_cacheDir = folder;
  TYX_LOG(2, formatLog("Set cache dir:%s", m_cacheDir.c_str()));
}

void TyxConsumer::setVideoCodec(const std::string& name) {
  m_videoCodec = name;
  TYX_LOG(2, formatLog("Set Video codec:%s", m_videoCodec.c_str()));
}

bool TyxConsumer::load(const std::string& path, const std::string& output) {
  m_projectPath = path;
  const std::string fontsDir = workingDirectory() + "/fonts/";
  // The cache folder is copied only when the project object is made, so setCacheDir has to come
  // before the first load.
  if (!m_project) {
    m_project = std::make_unique<TyxProjectJson>(m_projectPath, fontsDir);
    m_project->cacheDir = m_cacheDir;
  }
  const bool ok = m_project->load();
  // Read after the project's load, because the header supplies the path when the argument is
  // empty.
  m_outputPath = !output.empty() ? output : m_project->header.outputPath;
  if (m_outputPath.empty()) {
    TYX_LOG(4, formatModuleLog("TyxConsumer", "load", "Output file path empty!"));
    return false;
  }
  // Nothing on disk changes for a project that did not load or whose output
  // cannot be written. The old output stays until the finished export
  // replaces it (the library writes a temporary file beside it).
  if (ok) {
    std::string why;
    if (!isWritableOutputPath(m_outputPath, &why) || outputIsAnInput(&why)) {
      TYX_LOG(4, formatLog("output refused: %s: %s", m_outputPath.c_str(), why.c_str()));
      return false;
    }
    createDirectories(m_outputPath.c_str());
  }
  return ok;
}

// Compares the output with the project file, the four paths of each item in the lists below, and
// each sticker's special image. The first match ends the search and is named in `why`, which stays
// untouched when the result is false.
bool TyxConsumer::outputIsAnInput(std::string* why) const {
  std::vector<std::string> inputs = {m_projectPath};
  for (const std::list<TyxClipItem>* list :
       {&m_project->clips, &m_project->audios, &m_project->pips, &m_project->texts}) {
    for (const TyxClipItem& item : *list) {
      for (const std::string* path : {&item.path, &item.originUrl, &item.altPath, &item.maskPath}) {
        inputs.push_back(*path);
      }
    }
  }
  for (const TyxStickerItem& sticker : m_project->stickers) inputs.push_back(sticker.specialImage);
  for (const std::string& input : inputs) {
    if (isSameFile(m_outputPath, input)) {
      *why = "it is an input of the project (" + input + ")";
      return true;
    }
  }
  return false;
}

// Makes no project, so on a fresh driver a following prepare returns false and start returns 2.
bool TyxConsumer::loadTestInput(const std::string& inputPath, const std::string& output) {
  (void)inputPath;
  (void)output;
  return true;
}

bool TyxConsumer::prepare() {
  if (!m_project) return false;
  const std::string& kind = m_project->header.draftSource;
  // Runs before the timeline is made because the header's output size, which this step may change,
  // is read further down. A clip without a usable source stops prepare, while one that cannot be
  // probed or has no duration is passed over.
  if (kind == "cutMode") {
    for (const TyxClipItem& item : m_project->clips) {
      const std::string source =
          selectClipSource(item.mediaType, item.path, item.originUrl, item.altPath);
      if (source.empty()) return false;
      const std::unique_ptr<TYXFileInfo> info = mediaFacts(source);
      if (info && info->duration > 0) applyCutModeMedia(*info);
    }
  } else if (kind == "audio") {
    // Returning here leaves m_timeline null, and start relies on that to answer 3 for this kind.
    return prepareAudio();
  } else if (kind == "mask") {
    return prepareMask();
  }

  if (!checkCanvasSubtitles(m_project->textItems)) {
    TYX_LOG(4, "wait canvas_subtitle done.");
    // A missing picture does not end the build. The lock is dropped as soon as it is taken, so
    // this blocks only while another thread holds the mutex.
    m_canvasMutex.lock();
    m_canvasMutex.unlock();
    TYX_LOG(4, "got canvas_subtitle finish.");
  }

  m_timeline = std::make_unique<TYXTimeline>();
  auto mainTrack = std::make_unique<TYXSequenceTrack>();
  mainTrack->setTimeline(m_timeline.get());
  mainTrack->setType(0);
  m_timeline->useWebRenderer(onTextOpen, onTextRead, onTextSeek, onTextClose, onTextFree, this);
  if (m_timeline->addTrack(mainTrack.get()) != 0) {
    TYX_LOG(4, "set timeline failed.");
    return false;
  }
  // Ownership is given up only after addTrack has returned 0. On the failure path above, the
  // unique_ptr still deletes the track.
  m_mainTrack = mainTrack.release();
  const TyxProjectHeader& header = m_project->header;
  if (m_timeline->setOutputSize(header.outputWidth, header.outputHeight) != 0) {
    TYX_LOG(4, "set timeline failed.");
    return false;
  }
  m_timeline->setBackgroundColor(0.0f, 0.0f, 0.0f, 1.0f);
  applyEncoderSettings();
  if (!serialiseMultitrack()) {
    TYX_LOG(4, "serialise_multitrack failed");
    return false;
  }
  applyRateSettings();
  // Made last, from the finished timeline. If prepare stops earlier on a fresh driver, m_producer
  // stays null and start answers 2, or 0 while the timeline has no duration.
  m_producer = new TYXProducer(m_timeline.get());
  return true;
}

// Only stores the pointers; they take effect in start. release clears them, so they must be set
// again before another export.
void TyxConsumer::setCallbacks(ErrorCallback error, StatusCallback status,
                               ProgressCallback progress) {
  m_errorCallback = error;
  m_statusCallback = status;
  m_progressCallback = progress;
}

// The duration is written before any check, so the caller gets it with result 0, 2 or 99 too.
// Without a timeline `durationMs` is left as it was, and it may be null.
int TyxConsumer::start(int32_t* durationMs) {
  if (m_timeline) {
    const int64_t duration = m_timeline->getDuration();
    if (durationMs) *durationMs = static_cast<int32_t>(duration);
    if (duration <= 0) {
      TYX_LOG(4, "timeline duration < 0");
      return 0;
    }
    if (m_producer == nullptr) return 2;
    // The globals are filled before init, so even the producer's first call finds its target.
    g_errorCallback = m_errorCallback;
    g_statusCallback = m_statusCallback;
    g_progressCallback = m_progressCallback;
    m_producer->init(forwardError, forwardStatus, forwardProgress);
    if (!m_producer->start()) return 99;
    TYX_LOG(2, "TyxConsumer::start export started!");
    return 1;
  }
  // Only the test-input road comes here without a project: nothing to run.
  const std::string kind = m_project ? m_project->header.draftSource : std::string();
  TYX_LOG(4, "ffmpeg done!");
  return kind == "audio" || kind == "mask" ? 3 : 2;
}

void TyxConsumer::release() {
  if (m_project) {
    // Needs the item lists of the project, so it comes before the reset.
    removeTemporaryFiles();
    TYX_LOG(4, "TyxConsumer::release release project");
    m_project.reset();
  }
  if (m_producer) {
    // The producer was built on the timeline's pointer, so it is stopped and freed before the
    // timeline goes.
    m_producer->cancel();
    m_producer->freeExport();
    // The producer holds the editor until the process ends.
    m_producer = nullptr;
  }
  m_unplacedCanvasTrack.reset();
  m_captionCanvasTrack = nullptr;
  m_captionCanvasClip = nullptr;
  m_timeline.reset();
  m_mainTrack = nullptr;
  m_errorCallback = nullptr;
  m_statusCallback = nullptr;
  m_progressCallback = nullptr;
  g_errorCallback = nullptr;
  g_statusCallback = nullptr;
  g_progressCallback = nullptr;
}

// Does nothing before prepare has made the producer or after release has dropped it.
void TyxConsumer::cancel() {
  if (m_producer) m_producer->cancel();
}

// A file that cannot be removed is passed over without a log line. That also covers two items
// sharing one path, where the second removal finds nothing.
void TyxConsumer::removeTemporaryFiles() {
  auto removeAlternatives = [](const std::list<TyxClipItem>& items) {
    for (const TyxClipItem& item : items) {
      if (item.altPath.empty()) continue;
      if (std::remove(toPosixSeparators(item.altPath).c_str()) == 0) {
        TYX_LOG(2, formatLog("file removed:%s.", item.altPath.c_str()));
      }
    }
  };
  removeAlternatives(m_project->pips);
  removeAlternatives(m_project->clips);
}

// Works without a project too, by passing a null header.
std::string TyxConsumer::selectClipSource(int32_t mediaType, const std::string& path,
                                          const std::string& originUrl,
                                          const std::string& altPath) {
  return chooseClipSource(m_project ? &m_project->header : nullptr, mediaType, path, originUrl,
                          altPath);
}

bool TyxConsumer::checkCanvasSubtitles(const std::vector<TyxClipItem>& items) {
  return captionPicturesReady(m_project->header, items);
}

// False can mean either that no project is loaded or that the check failed.
bool TyxConsumer::checkProjectCanvasSubtitles() {
  return m_project ? checkCanvasSubtitles(m_project->textItems) : false;
}

// Status 0 is ignored, other values are logged, and only 1 goes on to the lock. try_to_lock keeps
// the calling thread from blocking there.
void TyxConsumer::onCanvasSubtitleStatus(TyxConsumer* consumer, int32_t status) {
  if (status == 0) return;
  TYX_LOG(4, formatLog("update canvas_subtitle status:%d.", status));
  if (status != 1 || consumer == nullptr) return;
  // Nothing holds the wait any longer (prepare takes and drops it at once);
  // passing through the lock is the release that stays defined either way.
  std::unique_lock<std::mutex> pass(consumer->m_canvasMutex, std::try_to_lock);
}

// Uses the project without a null test, so one must be loaded; prepare checks this before it calls
// here. The same holds for prepareMask.
bool TyxConsumer::prepareAudio() { return prepareAudioWithoutTimeline(*m_project, m_outputPath); }

bool TyxConsumer::prepareMask() { return prepareMaskWithoutTimeline(*m_project, m_outputPath); }

bool TyxConsumer::prepareMaskLayout() {
  return m_project ? prepareMaskLayoutWithoutTimeline(*m_project) : false;
}
