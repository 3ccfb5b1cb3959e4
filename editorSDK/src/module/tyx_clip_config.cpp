// The library's clip configuration, filled from a clip before every insert
// or change.
#include <cstdint>

#include "api/tyx_clip.h"
#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/tyx_editor.h"

namespace {

// Types 1 to 5 have their own source kind. The rest, 0 included, count as video.
int32_t sourceKindOf(int32_t clipType) {
  switch (clipType) {
    case 1: return MV_SOURCE_AUDIO;
    case 2: return MV_SOURCE_IMAGE;
    case 3: return MV_SOURCE_CANVAS;
    case 4: return MV_SOURCE_OTHER;
    case 5: return MV_SOURCE_VIRTUAL;
    default: return MV_SOURCE_VIDEO;
  }
}

}  // namespace

mv_clip_config* TYXEditor::mv_setClipParams(mv_clip_config* record, int32_t trackId, TYXClip* clip) {
  if (record == nullptr) return nullptr;
  *record = mv_clip_config();
  // A null clip still gives the caller a default record, since the reset has already run.
  if (clip == nullptr) return record;
  record->track_id = trackId;
  record->clip_id = static_cast<int32_t>(clip->getId());
  record->source_kind = sourceKindOf(clip->getType());
  record->path = clip->getPath() ? clip->getPath() : "";
  record->url = clip->getUrl() ? clip->getUrl() : "";
  // One operand is widened before the subtraction, so the difference is taken in 64 bits. In 1000
  // and out 4000 give 3000.
  record->length = static_cast<int64_t>(clip->getOut()) - clip->getIn();
  // Type 2, the image, leaves in and out at the record's defaults, so its duration travels in the
  // length alone.
  if (clip->getType() != 2) {
    record->in = clip->getIn();
    record->out = clip->getOut();
  }
  record->insert_time = clip->getInsertTime();
  record->volume = clip->getVolume();
  record->speed = clip->getSpeed();
  record->keep_tone = clip->getKeepTone();
  record->voice_change = clip->getVoiceChange();
  record->loop_mode = clip->getLoopMode();
  // This has to follow the assignment from in and out, because a looping clip's own loop length
  // replaces that value.
  if (record->loop_mode != 0) record->length = clip->getLoopLength();
  record->chars[0] = '\0';
  if (record->source_kind == MV_SOURCE_CANVAS || record->source_kind == MV_SOURCE_VIRTUAL) {
    // Only these two kinds need the library to complete the record. A failure is logged and the
    // record is still returned.
    if (mv_clip_fill_config(m_timelineHandle, record) != 0) {
      TYX_LOG(4, formatModuleLog("Editor", "mv_setClipParams", "mv_clip_fill_config failed!"));
    } else {
      TYX_LOG(2, formatModuleLog("Editor", "mv_setClipParams", "set clip source callBack. clip=%x context=%x",
                                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)),
                                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(record->source_context))));
    }
  }
  return record;
}
