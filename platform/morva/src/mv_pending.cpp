// Entry points not built yet: each answers with MV_E_STATE and a log line.
#include "libmorva.h"
#include "mv_log.h"

MV_API void* mv_timeline_create(int32_t) {
  morva::log(4, "mv_timeline_create: not available yet");
  return nullptr;
}

MV_API int32_t mv_timeline_free(void*) {
  morva::log(4, "mv_timeline_free: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_timeline_get_config(void*, mv_timeline_config*) {
  morva::log(4, "mv_timeline_get_config: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_timeline_reconfig(void*, const mv_timeline_config*) {
  morva::log(4, "mv_timeline_reconfig: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_timeline_get_duration(void*, int32_t, int64_t*) {
  morva::log(4, "mv_timeline_get_duration: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_track_add(void*, const mv_track_record*) {
  morva::log(4, "mv_track_add: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_track_del(void*, int32_t) {
  morva::log(4, "mv_track_del: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_track_get(void*, int32_t, mv_track_record*) {
  morva::log(4, "mv_track_get: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_track_mod(void*, const mv_track_record*) {
  morva::log(4, "mv_track_mod: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_track_get_clips_count(void*, int32_t, int32_t*) {
  morva::log(4, "mv_track_get_clips_count: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_track_get_clips(void*, int32_t, mv_clip_config*, int32_t) {
  morva::log(4, "mv_track_get_clips: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_track_get_overall_duration(void*, int32_t, int32_t, int64_t*) {
  morva::log(4, "mv_track_get_overall_duration: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_insert(void*, const mv_clip_config*, int32_t) {
  morva::log(4, "mv_clip_insert: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_del(void*, int32_t) {
  morva::log(4, "mv_clip_del: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_del_by_index(void*, int32_t, int32_t) {
  morva::log(4, "mv_clip_del_by_index: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_move(void*, int32_t, int32_t, int32_t) {
  morva::log(4, "mv_clip_move: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_get(void*, int32_t, mv_clip_config*) {
  morva::log(4, "mv_clip_get: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_mod(void*, const mv_clip_config*) {
  morva::log(4, "mv_clip_mod: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_get_duration(void*, int32_t, int64_t*) {
  morva::log(4, "mv_clip_get_duration: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_clip_fill_config(void*, mv_clip_config*) {
  morva::log(4, "mv_clip_fill_config: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_filter_add(void*, const mv_filter_record*) {
  morva::log(4, "mv_filter_add: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_filter_mod(void*, const mv_filter_record*) {
  morva::log(4, "mv_filter_mod: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_filter_del(void*, int32_t) {
  morva::log(4, "mv_filter_del: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_transition_add(void*, const mv_transition_record*) {
  morva::log(4, "mv_transition_add: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_transition_get(void*, int32_t, mv_transition_record*) {
  morva::log(4, "mv_transition_get: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_transition_mod(void*, const mv_transition_record*) {
  morva::log(4, "mv_transition_mod: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_transition_del(void*, int32_t, int32_t, int32_t) {
  morva::log(4, "mv_transition_del: not available yet");
  return MV_E_STATE;
}

MV_API void* mv_export_create(void*, mv_frame_fn, mv_event_fn, const mv_export_ctx*) {
  morva::log(4, "mv_export_create: not available yet");
  return nullptr;
}

MV_API int32_t mv_export_start(void*) {
  morva::log(4, "mv_export_start: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_export_pause(void*) {
  morva::log(4, "mv_export_pause: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_export_resume(void*) {
  morva::log(4, "mv_export_resume: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_export_cancel(void*) {
  morva::log(4, "mv_export_cancel: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_export_free(void*) {
  morva::log(4, "mv_export_free: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_export_send_filtered_data_back(void*, const mv_frame_back*) {
  morva::log(4, "mv_export_send_filtered_data_back: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_get_file_info(const char*, mv_media_info*) {
  morva::log(4, "mv_get_file_info: not available yet");
  return MV_E_STATE;
}

MV_API void* mv_thumbnail_new(int32_t) {
  morva::log(4, "mv_thumbnail_new: not available yet");
  return nullptr;
}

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

MV_API int32_t mv_thumbnail_decode(const char*, mv_decode_result*) {
  morva::log(4, "mv_thumbnail_decode: not available yet");
  return MV_E_STATE;
}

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

MV_API int32_t mv_set_virtualSource_open_func(void*, mv_vs_open_fn, void*) {
  morva::log(4, "mv_set_virtualSource_open_func: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_set_virtualSource_seek_func(void*, mv_vs_seek_fn) {
  morva::log(4, "mv_set_virtualSource_seek_func: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_set_virtualSource_read_func(void*, mv_vs_read_fn) {
  morva::log(4, "mv_set_virtualSource_read_func: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_set_virtualSource_release_func(void*, mv_vs_release_fn) {
  morva::log(4, "mv_set_virtualSource_release_func: not available yet");
  return MV_E_STATE;
}

MV_API int32_t mv_set_virtualSource_close_func(void*, mv_vs_close_fn) {
  morva::log(4, "mv_set_virtualSource_close_func: not available yet");
  return MV_E_STATE;
}
