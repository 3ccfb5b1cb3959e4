// Entry points not built yet: each answers with MV_E_STATE and a log line.
#include "libmorva.h"
#include "mv_log.h"

// Null stands for failure here, since a call that hands out an object has no status to return.
MV_API void* mv_thumbnail_new(int32_t) {
  morva::log(4, "mv_thumbnail_new: not available yet");
  return nullptr;
}

// The request is not read or kept, so the caller is free to drop it at once.
MV_API int32_t mv_thumbnail_get(void*, const mv_thumbnail_request*) {
  morva::log(4, "mv_thumbnail_get: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_thumbnail_cancel(void*) {
  morva::log(4, "mv_thumbnail_cancel: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_thumbnail_free(void*) {
  morva::log(4, "mv_thumbnail_free: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_thumbnailCache_free(void*) {
  morva::log(4, "mv_thumbnailCache_free: not available yet");
  return MV_E_STATE;
}

// Writes nothing to the result, whose fields stay as the caller left them.
MV_API int32_t mv_thumbnail_decode(const char*, mv_decode_result*) {
  morva::log(4, "mv_thumbnail_decode: not available yet");
  return MV_E_STATE;
}

// The callbacks and the user pointer are dropped, so none of them is called later.
MV_API void* mv_audio_extract_create(mv_audio_data_fn, mv_audio_status_fn, mv_audio_progress_fn, void*) {
  morva::log(4, "mv_audio_extract_create: not available yet");
  return nullptr;
}

MV_API int32_t mv_audio_extract_start(void*, const char*, int64_t, int64_t) {
  morva::log(4, "mv_audio_extract_start: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_audio_extract_free(void*) {
  morva::log(4, "mv_audio_extract_free: not available yet");
  return MV_E_STATE;
}
