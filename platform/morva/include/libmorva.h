// libmorva: the editing library under the editor SDK.
// Timeline model, decoding, audio mix, export with per-frame hand-back,
// encoding, probing, thumbnails, audio extraction, log hooks, virtual sources.
//
// Conventions:
// - Handles are opaque; every function accepts a null handle or record and
//   answers it with a non-zero status (or null) and a level-4 log line.
// - Statuses: 0 success; negative failure (MV_E_* below).
// - Times are milliseconds. Timeline times count from the start of the
//   timeline; clip in and out points count inside the source.
// - Records are copied by the library; the caller keeps ownership of what it
//   passes. Records holding std::string members must be built and destroyed
//   with the same C++ runtime (libstdc++), as the engine does.
#ifndef LIBMORVA_H
#define LIBMORVA_H

#include <cstddef>
#include <cstdint>
#include <string>

#define MV_API extern "C" __attribute__((visibility("default")))

// ---- statuses -------------------------------------------------------------
enum : int32_t {
  MV_OK = 0,
  MV_E_ARG = -1,        // null handle or record, bad value
  MV_E_NOT_FOUND = -2,  // unknown track, clip, filter or transition id
  MV_E_EXISTS = -3,     // an id that is already in use
  MV_E_STATE = -4,      // call not allowed in the current state
  MV_E_OPEN = -5,       // a file could not be opened
  MV_E_DECODE = -6,     // a file could not be decoded
  MV_E_ENCODE = -7,     // encoder failure
  MV_E_IO = -8,         // write failure
  MV_E_NOMEM = -9,
};

// ---- logging ------------------------------------------------------------
// Levels 1 detail, 2 information, 3 warning, 4 error.

// Receives each library message of a level at or above the enabled one.
// Called on the library's own threads; the text is only valid during the call.
typedef void (*mv_log_printer_fn)(unsigned level, char* text);

// Enables library messages of `level` and above; 0 switches them off.
// Returns 0.
MV_API int32_t mv_enable_log(int32_t level);

// Installs the printer (null removes it). Returns 0.
MV_API int32_t mv_set_log_printer(mv_log_printer_fn printer);

// ---- records ----------------------------------------------------------------

// Facts of a media file, filled by mv_get_file_info (168 bytes).
struct mv_media_info {
  int32_t kind = -1;          // 0 video, 1 audio only, 2 still image
  int32_t stream_count = -1;  // streams in the container
  int32_t bit_rate = 0;       // bits per second, whole file
  int32_t audio_bit_rate = 0;
  int32_t video_bit_rate = 0;
  int32_t width = 0;  // stored (coded) picture size
  int32_t height = 0;
  int32_t frame_rate = 1;         // frames per second, rounded
  int32_t frame_rate_milli = -1;  // frames per 1000 seconds (exact rate x 1000)
  int32_t sample_rate = 0;        // audio sample rate
  int32_t channels = 0;           // audio channels
  int32_t has_audio = 0;          // non-zero when an audio stream exists
  int32_t reserved_48 = 0;
  int32_t reserved_52[4] = {1, 1, 1, 1};
  int32_t frame_rate_num = 1;  // exact frame rate as a fraction
  int32_t frame_rate_den = 1;
  int32_t pad_76 = 0;
  int32_t duration = 0;  // milliseconds
  int32_t reserved_84[3] = {0, 0, 0};
  int64_t duration_us = 0;  // microseconds
  std::string format_name;  // container format name
  int32_t rotation = 0;     // quarter turns clockwise to show it upright (0..3)
  int32_t has_video = 0;    // non-zero for video files and still images
  int64_t file_size = 0;    // bytes
  uint8_t reserved_152[16] = {};
};
static_assert(sizeof(mv_media_info) == 168, "mv_media_info size");
static_assert(offsetof(mv_media_info, bit_rate) == 8, "");
static_assert(offsetof(mv_media_info, frame_rate) == 28, "");
static_assert(offsetof(mv_media_info, frame_rate_milli) == 32, "");
static_assert(offsetof(mv_media_info, sample_rate) == 36, "");
static_assert(offsetof(mv_media_info, channels) == 40, "");
static_assert(offsetof(mv_media_info, reserved_52) == 52, "");
static_assert(offsetof(mv_media_info, frame_rate_num) == 68, "");
static_assert(offsetof(mv_media_info, frame_rate_den) == 72, "");
static_assert(offsetof(mv_media_info, duration) == 80, "");
static_assert(offsetof(mv_media_info, duration_us) == 96, "");
static_assert(offsetof(mv_media_info, format_name) == 104, "");
static_assert(offsetof(mv_media_info, rotation) == 136, "");
static_assert(offsetof(mv_media_info, has_video) == 140, "");
static_assert(offsetof(mv_media_info, file_size) == 144, "");

// Output settings of a timeline (136 bytes).
// Video codec ids: 1 H.264 (libx264) into MP4; 3 VP9 with Opus into WebM
// (VP8 when the second text is "vp8"); 5, 8, 9 hardware H.264, which fall
// back to libx264 with a warning; any other id is H.264.
// Bit-rate modes: 0 average bit rate (video_bit_rate); 1 constant quality,
// mode value = CRF (0..51); 2 constant bit rate at video_bit_rate.
struct mv_timeline_config {
  int32_t timeline_id = -1;
  int32_t pad_4 = 0;
  std::string output_path;  // ".mp4" unless the codec id is 3
  std::string second_text;  // WebM: "vp8" selects VP8, else VP9
  int32_t video_codec = 1;
  int32_t width = 720;    // positive and even
  int32_t height = 1280;  // positive and even
  int32_t pad_84 = 0;
  int64_t reserved_88 = 0;
  int32_t frame_rate = 30;  // 1..60
  int32_t video_bit_rate = 4500000;
  int32_t audio_bit_rate = 128000;
  int32_t audio_sample_rate = 44100;
  int32_t bps_mode = 0;
  int32_t bps_mode_value = 0;
  int32_t gop_size = 60;   // 0 lets the encoder choose
  float speed = 1.0f;      // timeline playback speed (> 0)
  int32_t volume = 100;    // timeline volume in percent
  int32_t gpu_device = 0;  // kept; no GPU is used
};
static_assert(sizeof(mv_timeline_config) == 136, "mv_timeline_config size");
static_assert(offsetof(mv_timeline_config, output_path) == 8, "");
static_assert(offsetof(mv_timeline_config, second_text) == 40, "");
static_assert(offsetof(mv_timeline_config, video_codec) == 72, "");
static_assert(offsetof(mv_timeline_config, width) == 76, "");
static_assert(offsetof(mv_timeline_config, height) == 80, "");
static_assert(offsetof(mv_timeline_config, frame_rate) == 96, "");
static_assert(offsetof(mv_timeline_config, audio_sample_rate) == 108, "");
static_assert(offsetof(mv_timeline_config, bps_mode) == 112, "");
static_assert(offsetof(mv_timeline_config, gop_size) == 120, "");
static_assert(offsetof(mv_timeline_config, speed) == 124, "");
static_assert(offsetof(mv_timeline_config, volume) == 128, "");
static_assert(offsetof(mv_timeline_config, gpu_device) == 132, "");

// A track (48 bytes). A track without the overlay flag is a sequence track:
// its clips follow one another, joined by transitions, and it lasts the sum
// of its clips less its transitions. An overlay track places each clip at
// its insert time (a clip without one follows the clip before it).
struct mv_track_record {
  int32_t track_id = -1;
  int32_t audio = 0;    // 1: audio track (its clips give sound only)
  int32_t overlay = 0;  // 1: clips at their insert times
  float volume = 1.0f;  // 1.0 = unchanged
  int32_t level = 100;  // library level, kept
  int32_t pad_20 = 0;
  int64_t reserved_24 = 0;
  int32_t clip_count = 0;  // filled on a read
  int32_t index = -1;      // filled on a read: order of addition
  int32_t reserved_40 = 0;
  int32_t pad_44 = 0;
};
static_assert(sizeof(mv_track_record) == 48, "mv_track_record size");
static_assert(offsetof(mv_track_record, volume) == 12, "");
static_assert(offsetof(mv_track_record, level) == 16, "");
static_assert(offsetof(mv_track_record, clip_count) == 32, "");

// Source kinds of a clip (mv_clip_config::source_kind).
enum : int32_t {
  MV_SOURCE_VIDEO = 0,
  MV_SOURCE_IMAGE = 1,
  MV_SOURCE_AUDIO = 2,
  MV_SOURCE_CANVAS = 3,   // drawn by the engine; slot picture kind 7, no pixels
  MV_SOURCE_OTHER = 4,    // read as a video file
  MV_SOURCE_VIRTUAL = 5,  // read through the virtual-source functions
};

// Loop modes: 0 none; 1 repeat in..out until the loop length; 2 play in..out
// once and hold its last frame until the loop length.
enum : int32_t { MV_LOOP_NONE = 0, MV_LOOP_REPEAT = 1, MV_LOOP_HOLD = 2 };

// A clip (1704 bytes). Its length on the timeline is `length` when a loop
// mode is set, else `length` / `speed`; a still image shows for `length`.
struct mv_clip_config {
  int32_t track_id = -1;
  int32_t clip_id = -1;
  int64_t reserved_8 = 0;
  int32_t source_kind = 0;
  int32_t pad_20 = 0;
  void* source_context = nullptr;  // set by mv_clip_fill_config for kinds 3 and 5
  int64_t timeline_start = 0;      // filled on a read: start on the timeline
  int64_t timeline_duration = 0;   // filled on a read: length on the timeline
  int32_t clip_index = 0;          // filled on a read: index in its track
  uint8_t reserved_52[20] = {};
  int64_t insert_time = -1;  // place on the track (index -1 inserts)
  int32_t reserved_80 = 0;
  int32_t pad_84 = 0;
  int64_t length = 0;  // ms: out - in, or the loop length
  int32_t loop_mode = 0;
  int32_t pad_100 = 0;
  std::string path;  // local media file
  std::string url;   // network address, read when path is empty
  int32_t reserved_168 = 0;
  int32_t pad_172 = 0;
  int64_t in = 0;  // inside the source; 0 and 0 = whole source
  int64_t out = 0;
  int32_t reserved_192 = 0;
  int32_t volume = 100;   // percent
  float speed = 1.0f;     // > 0
  int32_t keep_tone = 0;  // 1: speed changes keep the pitch
  char chars[1288] = {};  // library text: source id of kinds 3 and 5
  int32_t reserved_1496 = 5;
  int32_t pad_1500 = 0;
  uint8_t reserved_1504[16] = {};
  float reserved_1520 = 1.0f;
  int32_t reserved_1524 = 0;
  int32_t voice_change = 0;  // kept
  int32_t reserved_1532 = 0;
  mv_media_info media;  // filled by the library from the source
};
static_assert(sizeof(mv_clip_config) == 1704, "mv_clip_config size");
static_assert(offsetof(mv_clip_config, source_kind) == 16, "");
static_assert(offsetof(mv_clip_config, source_context) == 24, "");
static_assert(offsetof(mv_clip_config, insert_time) == 72, "");
static_assert(offsetof(mv_clip_config, length) == 88, "");
static_assert(offsetof(mv_clip_config, loop_mode) == 96, "");
static_assert(offsetof(mv_clip_config, path) == 104, "");
static_assert(offsetof(mv_clip_config, url) == 136, "");
static_assert(offsetof(mv_clip_config, in) == 176, "");
static_assert(offsetof(mv_clip_config, out) == 184, "");
static_assert(offsetof(mv_clip_config, volume) == 196, "");
static_assert(offsetof(mv_clip_config, speed) == 200, "");
static_assert(offsetof(mv_clip_config, keep_tone) == 204, "");
static_assert(offsetof(mv_clip_config, chars) == 208, "");
static_assert(offsetof(mv_clip_config, reserved_1496) == 1496, "");
static_assert(offsetof(mv_clip_config, reserved_1520) == 1520, "");
static_assert(offsetof(mv_clip_config, voice_change) == 1528, "");
static_assert(offsetof(mv_clip_config, media) == 1536, "");

// A filter (96 bytes). Level 0 timeline, 1 track, 2 clip. Start and end are
// timeline times for levels 0 and 1, and times from the start of the clip on
// the timeline for level 2; an end below 0 lasts to the end of its owner. A
// filter is active at t when start <= t < end. The frame record lists active
// filters with their span in timeline times.
// Audio envelope (audio 1): transfer 1 fades in (gain_min -> gain_max),
// 2 fades out (gain_max -> gain_min), any other value holds gain_max;
// curve 0 linear, 1 quadratic ease, 2 square root; gains in percent.
// Outside its span an envelope leaves the sound unchanged.
struct mv_filter_record {
  int32_t track_id = -1;
  int32_t filter_id = -1;
  int32_t audio = 0;
  int32_t level = 2;
  int32_t clip_id = -1;
  int32_t reserved_20 = -1;
  int64_t start = 0;
  int64_t end = -1;
  std::string text;  // kept
  int32_t reserved_72 = 0;
  int32_t transfer_type = 0;
  int32_t curve_type = 0;
  int32_t gain_min = 0;
  int32_t gain_max = 100;
  int32_t pad_92 = 0;
};
static_assert(sizeof(mv_filter_record) == 96, "mv_filter_record size");
static_assert(offsetof(mv_filter_record, start) == 24, "");
static_assert(offsetof(mv_filter_record, text) == 40, "");
static_assert(offsetof(mv_filter_record, transfer_type) == 76, "");
static_assert(offsetof(mv_filter_record, gain_max) == 88, "");

// A transition (56 bytes): joins the clip at clip_index of a sequence track
// with the clip before it; the two overlap for `duration` ms.
struct mv_transition_record {
  int32_t transition_id = -1;
  int32_t track_id = -1;
  int32_t clip_index = -1;
  int32_t pad_12 = 0;
  int64_t duration = 1000;
  std::string text;  // kept
};
static_assert(sizeof(mv_transition_record) == 56, "mv_transition_record size");
static_assert(offsetof(mv_transition_record, duration) == 16, "");
static_assert(offsetof(mv_transition_record, text) == 24, "");

// ---- the frame record read by the frame callback ---------------------------

// An active filter: id and its span on the timeline.
struct mv_effect_entry {
  int32_t effect_id;
  int32_t level;  // 0 timeline, 1 track, 2 clip
  int64_t start;
  int64_t end;  // resolved: never below 0
  int64_t reserved;
};
static_assert(sizeof(mv_effect_entry) == 32, "");

// A caption picture: RGBA 8-bit, rows top first, 4 x width bytes each.
struct mv_caption_item {
  int32_t id;
  int32_t reserved_4;
  int32_t z_order;
  int32_t reserved_12;
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
};
static_assert(sizeof(mv_caption_item) == 32, "");
static_assert(offsetof(mv_caption_item, pixels) == 16, "");

// Picture kinds of a clip slot.
enum : int32_t {
  MV_PICTURE_YUV420 = 0,    // planar Y, U, V; rows top first
  MV_PICTURE_BGRA = 5,      // four channels B, G, R, A (still images)
  MV_PICTURE_LAYER = 7,     // engine-drawn layer (canvas): no pixels
  MV_PICTURE_TEXTURE = 8,   // a GL texture of the library (not made here)
  MV_PICTURE_CAPTIONS = 9,  // caption items only (virtual sources)
  MV_PICTURE_NONE = -1,     // no picture (audio clip, failed decode)
};

// One clip of a track at the frame time (0x18E8 bytes).
struct mv_clip_slot {
  int32_t texture;  // kind 8 only; always 0 here
  int32_t pad_4;
  mv_caption_item captions[128];
  int32_t caption_count;
  uint8_t reserved_100c[0x1070 - 0x100C];
  const uint8_t* pixels;  // valid during the frame callback only
  int32_t pixels_size;    // bytes
  int32_t picture_kind;   // MV_PICTURE_*; slot 1 without partner: MV_PICTURE_NONE
  int32_t width;
  int32_t height;
  int32_t rotation;  // quarter turns clockwise
  int32_t pad_108c;
  int64_t source_time;  // ms inside the source of this picture
  int32_t pad_1098;
  int32_t clip_id;
  int32_t transition_id;     // slot 1
  int32_t not_owned;         // always 0: textures made from the pixels are the engine's
  int64_t transition_start;  // slot 1: timeline ms
  int64_t transition_end;    // slot 1: timeline ms
  int32_t has_transition;    // slot 1: 1 while a transition runs
  int32_t pad_10bc;
  int64_t reserved_10c0;
  mv_effect_entry effects[64];  // clip filters active at the frame time
  int32_t effect_count;
  int32_t pad_18cc;
  int32_t clip_start;   // start of the clip on the timeline, ms
  int32_t clip_time;    // frame time minus clip_start
  int32_t deinterlace;  // always 0
  uint8_t reserved_18dc[0x18E8 - 0x18DC];
};
static_assert(sizeof(mv_clip_slot) == 0x18E8, "mv_clip_slot size");
static_assert(offsetof(mv_clip_slot, captions) == 0x8, "");
static_assert(offsetof(mv_clip_slot, caption_count) == 0x1008, "");
static_assert(offsetof(mv_clip_slot, pixels) == 0x1070, "");
static_assert(offsetof(mv_clip_slot, picture_kind) == 0x107C, "");
static_assert(offsetof(mv_clip_slot, width) == 0x1080, "");
static_assert(offsetof(mv_clip_slot, height) == 0x1084, "");
static_assert(offsetof(mv_clip_slot, rotation) == 0x1088, "");
static_assert(offsetof(mv_clip_slot, clip_id) == 0x109C, "");
static_assert(offsetof(mv_clip_slot, transition_id) == 0x10A0, "");
static_assert(offsetof(mv_clip_slot, not_owned) == 0x10A4, "");
static_assert(offsetof(mv_clip_slot, transition_start) == 0x10A8, "");
static_assert(offsetof(mv_clip_slot, transition_end) == 0x10B0, "");
static_assert(offsetof(mv_clip_slot, has_transition) == 0x10B8, "");
static_assert(offsetof(mv_clip_slot, effects) == 0x10C8, "");
static_assert(offsetof(mv_clip_slot, effect_count) == 0x18C8, "");
static_assert(offsetof(mv_clip_slot, clip_start) == 0x18D0, "");
static_assert(offsetof(mv_clip_slot, deinterlace) == 0x18D8, "");

// One track at the frame time (0x39E0 bytes). Slot 0 is the clip at the frame
// time (the outgoing clip while a transition runs), slot 1 the transition
// partner (the incoming clip).
struct mv_track_entry {
  mv_clip_slot slots[2];
  int32_t track_id;
  int32_t pad_31d4;
  mv_effect_entry effects[64];  // track filters active at the frame time
  int32_t effect_count;
  int32_t pad_39dc;
};
static_assert(sizeof(mv_track_entry) == 0x39E0, "mv_track_entry size");
static_assert(offsetof(mv_track_entry, track_id) == 0x31D0, "");
static_assert(offsetof(mv_track_entry, effects) == 0x31D8, "");
static_assert(offsetof(mv_track_entry, effect_count) == 0x39D8, "");

// The frame handed to the frame callback. Tracks with a clip at the frame
// time are listed in the order they were added; audio tracks are not listed.
// Only entries below track_count are valid; read it in place.
struct mv_frame {
  mv_track_entry tracks[1000];
  int32_t track_count;
  int32_t pad_e21304;
  mv_effect_entry effects[64];  // timeline filters active at the frame time
  int32_t effect_count;
  int32_t pad_e21b0c;
  int64_t frame_index;
  int32_t time;  // frame time, ms
  int32_t pad_e21b1c;
};
static_assert(offsetof(mv_frame, track_count) == 0xE21300, "");
static_assert(offsetof(mv_frame, effects) == 0xE21308, "");
static_assert(offsetof(mv_frame, effect_count) == 0xE21B08, "");
static_assert(offsetof(mv_frame, time) == 0xE21B18, "");

// ---- export -----------------------------------------------------------------

// Given by address to mv_export_create; the library copies it.
struct mv_export_ctx {
  void* user = nullptr;
  int32_t reserved[7] = {};
};
static_assert(offsetof(mv_export_ctx, reserved) == 8, "");

// Export event kinds.
enum : int32_t {
  MV_EVENT_PROGRESS = 0,  // progress 0..100
  MV_EVENT_COMPLETE = 1,  // the output file is written and closed
  MV_EVENT_CANCELLED = 2,
  MV_EVENT_ERROR = -100,  // code holds the status
};

struct mv_export_event {
  void* exporter;  // the export handle
  int32_t kind;
  float progress;  // percent, 0..100
  int64_t code;    // error: the failing status
  void* user;      // mv_export_ctx::user
};
static_assert(offsetof(mv_export_event, kind) == 8, "");
static_assert(offsetof(mv_export_event, progress) == 12, "");
static_assert(offsetof(mv_export_event, user) == 24, "");

// The drawn picture handed back (48 bytes). RGBA 8-bit, rows of 4 x width
// bytes, bottom row first: the row order of a GL read-back of the output
// pass (its first row holds the finished picture at v = 1). The library flips
// it upright while it converts. Width and height must equal the output size.
struct mv_frame_back {
  int32_t reserved_0;
  int32_t pad_4;
  const uint8_t* pixels;
  int32_t size;  // bytes, at least 4 x width x height
  int32_t width;
  int32_t height;
  int32_t pad_28;
  int64_t time;    // ms of the frame
  int32_t format;  // 3 = RGBA (the only one)
  int32_t reserved_44;
};
static_assert(sizeof(mv_frame_back) == 48, "mv_frame_back size");
static_assert(offsetof(mv_frame_back, pixels) == 8, "");
static_assert(offsetof(mv_frame_back, size) == 16, "");
static_assert(offsetof(mv_frame_back, time) == 32, "");
static_assert(offsetof(mv_frame_back, format) == 40, "");

// Called once per output frame, in order, on one library thread. The callback
// should call mv_export_send_filtered_data_back before it returns; if it does
// not, the previous picture (black for the first) is used and a warning is
// logged. `exporter` is the export handle.
typedef void (*mv_frame_fn)(void* exporter, mv_frame* frame, void* user);
// Called on a library thread; the event is valid during the call only.
typedef void (*mv_event_fn)(const mv_export_event* event);

// ---- thumbnails and image decoding -----------------------------------------

struct mv_thumbnail_picture;
// Receives each thumbnail: status 0 a picture, 1 the last picture, 2 failure
// (picture null), 3 cancelled (picture null). Called on the library's thread.
typedef void (*mv_thumbnail_fn)(void* lib, const mv_thumbnail_picture* picture, int32_t status,
                                void* user);

// Request of mv_thumbnail_get (88 bytes): `count` pictures of
// width x height (aspect kept inside that box, even sizes) at times evenly
// spread over start..end (end <= 0: the whole source).
struct mv_thumbnail_request {
  const char* path;
  int32_t width;
  int32_t height;
  int64_t start;
  int64_t end;
  int32_t count;  // 1..1000
  int32_t reserved_36;
  int32_t reserved_40;
  int32_t format;  // 0 RGBA pixels, 1 JPEG file bytes
  const char* reserved_text;
  mv_thumbnail_fn callback;
  void* reserved_64;
  void* user;
  int64_t reserved_80;
};
static_assert(sizeof(mv_thumbnail_request) == 88, "");
static_assert(offsetof(mv_thumbnail_request, start) == 16, "");
static_assert(offsetof(mv_thumbnail_request, count) == 32, "");
static_assert(offsetof(mv_thumbnail_request, format) == 44, "");
static_assert(offsetof(mv_thumbnail_request, callback) == 56, "");
static_assert(offsetof(mv_thumbnail_request, user) == 72, "");

// One thumbnail; valid during the callback only.
struct mv_thumbnail_picture {
  int32_t request_count;  // pictures asked for
  int32_t reserved_4;
  int32_t width;
  int32_t height;
  int32_t format;  // as requested
  int32_t index;   // 0..count-1
  const uint8_t* data;
  int32_t size;  // bytes
  int32_t reserved_36;
  int32_t time;  // ms inside the source
  int32_t reserved_44;
};
static_assert(offsetof(mv_thumbnail_picture, width) == 8, "");
static_assert(offsetof(mv_thumbnail_picture, index) == 20, "");
static_assert(offsetof(mv_thumbnail_picture, data) == 24, "");
static_assert(offsetof(mv_thumbnail_picture, size) == 32, "");
static_assert(offsetof(mv_thumbnail_picture, time) == 40, "");

// Result of mv_thumbnail_decode (24 bytes).
struct mv_decode_result {
  uint8_t* pixels;  // malloc'ed; the caller frees it with free()
  int32_t size;     // bytes
  int32_t width;
  int32_t height;
  int32_t pixel_type;  // 1 RGBA (rows top first), 0 RGB
};
static_assert(sizeof(mv_decode_result) == 24, "");

// ---- audio extraction -------------------------------------------------------

// Output bytes of a WAV file (16-bit PCM, the source's rate, stereo):
// offset -1 and whence -1 append; otherwise the bytes replace as many bytes
// at offset + whence (the header is patched at the end).
typedef void (*mv_audio_data_fn)(void* lib, const uint8_t* bytes, int32_t size, int64_t offset,
                                 int32_t whence, void* user);
// Status 0 finished, negative failure; called once, last, and never after
// mv_audio_extract_free.
typedef void (*mv_audio_status_fn)(void* lib, int32_t status, void* user);
// Progress as a fraction 0..1.
typedef void (*mv_audio_progress_fn)(void* lib, float progress, void* user);

// ---- virtual sources ----------------------------------------------------------

// The frame a virtual source fills (4296 bytes). The library hands it with
// count 0; the source writes caption pictures (first value: RGBA pixels
// pointer, second value: width in the low, height in the high 32 bits).
struct mv_vs_frame {
  uint8_t reserved_0[96];
  int32_t kind;  // 8: carries pictures, 0: none
  int32_t pad_100;
  uint8_t reserved_104[8];
  int32_t texture;  // unused
  int32_t pad_116;
  mv_caption_item items[128];
  int32_t count;
  int32_t pad_4220;
  int64_t time;      // ms inside the source
  int32_t flags[2];  // both 1 when a frame was delivered
  uint8_t reserved_4240[48];
  void* ref;  // source's shared picture reference
};
static_assert(offsetof(mv_vs_frame, kind) == 96, "");
static_assert(offsetof(mv_vs_frame, items) == 120, "");
static_assert(offsetof(mv_vs_frame, count) == 4216, "");
static_assert(offsetof(mv_vs_frame, time) == 4224, "");
static_assert(offsetof(mv_vs_frame, flags) == 4232, "");
static_assert(offsetof(mv_vs_frame, ref) == 4288, "");

// The five functions of a virtual source; `ctx` is the context given with the
// open function. The source id is the clip's id in decimal.
typedef int32_t (*mv_vs_open_fn)(void* ctx, const char* source_id, int32_t* frame_rate);
typedef int32_t (*mv_vs_seek_fn)(void* ctx, const char* source_id, int64_t time_ms);
typedef int32_t (*mv_vs_read_fn)(void* ctx, const char* source_id, void* reserved,
                                 mv_vs_frame* frame, int32_t* got_frame, int32_t* end);
typedef void (*mv_vs_release_fn)(void* ctx, void* reserved, mv_vs_frame* frame);
typedef int32_t (*mv_vs_close_fn)(void* ctx, const char* source_id);

// ---- timeline -------------------------------------------------------------------

// Makes an empty timeline (argument: 0). Returns the handle (owned by the
// caller, freed with mv_timeline_free) or null.
MV_API void* mv_timeline_create(int32_t flags);
// Frees the timeline and everything in it. An export of it must be freed first.
MV_API int32_t mv_timeline_free(void* timeline);
// Copies the configuration into `config`.
MV_API int32_t mv_timeline_get_config(void* timeline, mv_timeline_config* config);
// Replaces the configuration; refused (MV_E_ARG, nothing changed) when a value
// is out of range: size not positive and even, rate outside 1..60, speed <= 0.
MV_API int32_t mv_timeline_reconfig(void* timeline, const mv_timeline_config* config);
// Writes the timeline's length (end of its longest track; flag 1 applies the
// timeline speed, 0 does not) into `duration`.
MV_API int32_t mv_timeline_get_duration(void* timeline, int32_t flag, int64_t* duration);

// ---- tracks -----------------------------------------------------------------------

// Adds a track with the record's id (refused when the id exists).
MV_API int32_t mv_track_add(void* timeline, const mv_track_record* track);
// Removes a track with its clips, filters and transitions.
MV_API int32_t mv_track_del(void* timeline, int32_t track_id);
// Copies the track's record into `track`.
MV_API int32_t mv_track_get(void* timeline, int32_t track_id, mv_track_record* track);
// Changes volume, level and flags of the track named by the record's id.
MV_API int32_t mv_track_mod(void* timeline, const mv_track_record* track);
// Writes the number of clips of the track.
MV_API int32_t mv_track_get_clips_count(void* timeline, int32_t track_id, int32_t* count);
// Copies the first `count` clips of the track, in track order, into the
// caller's array of `count` records.
MV_API int32_t mv_track_get_clips(void* timeline, int32_t track_id, mv_clip_config* clips,
                                  int32_t count);
// Writes the track's length (end of its last clip); flag as for the timeline.
MV_API int32_t mv_track_get_overall_duration(void* timeline, int32_t track_id, int32_t flag,
                                             int64_t* duration);

// ---- clips ------------------------------------------------------------------------

// Inserts a clip into the record's track at `index` (0..count; larger values
// append); index -1 places it by its insert time among the track's clips
// (appends when the insert time is below 0). The source is probed here: a
// missing or undecodable file is refused with MV_E_OPEN or MV_E_DECODE.
MV_API int32_t mv_clip_insert(void* timeline, const mv_clip_config* clip, int32_t index);
// Removes a clip by id.
MV_API int32_t mv_clip_del(void* timeline, int32_t clip_id);
// Removes the clip at `index` of a track.
MV_API int32_t mv_clip_del_by_index(void* timeline, int32_t track_id, int32_t index);
// Moves a clip of a track from one index to another.
MV_API int32_t mv_clip_move(void* timeline, int32_t track_id, int32_t from, int32_t to);
// Copies a clip's record (with its placement and media facts) into `clip`.
MV_API int32_t mv_clip_get(void* timeline, int32_t clip_id, mv_clip_config* clip);
// Replaces a clip's settings (source, times, volume, speed, loop); the track
// and place stay; a changed insert time moves the clip on its track.
MV_API int32_t mv_clip_mod(void* timeline, const mv_clip_config* clip);
// Writes the clip's length on the timeline.
MV_API int32_t mv_clip_get_duration(void* timeline, int32_t clip_id, int64_t* duration);
// Completes a record of source kind 3 or 5: source context = the timeline,
// chars = the source id (the clip id in decimal). Other kinds: MV_E_ARG.
MV_API int32_t mv_clip_fill_config(void* timeline, mv_clip_config* clip);

// ---- filters and transitions ----------------------------------------------------

// Adds a filter to the timeline, a track or a clip by the record's level.
MV_API int32_t mv_filter_add(void* timeline, const mv_filter_record* filter);
// Replaces a filter's settings (its owner stays).
MV_API int32_t mv_filter_mod(void* timeline, const mv_filter_record* filter);
// Removes a filter by id.
MV_API int32_t mv_filter_del(void* timeline, int32_t filter_id);
// Adds a transition before the clip at clip_index (1..count-1) of a sequence
// track; its duration is cut to the shorter of the two clips.
MV_API int32_t mv_transition_add(void* timeline, const mv_transition_record* transition);
// Copies a transition's record into `transition`.
MV_API int32_t mv_transition_get(void* timeline, int32_t transition_id,
                                 mv_transition_record* transition);
// Replaces a transition's track, clip index and duration.
MV_API int32_t mv_transition_mod(void* timeline, const mv_transition_record* transition);
// Removes a transition; the id must match the track and clip index given.
MV_API int32_t mv_transition_del(void* timeline, int32_t transition_id, int32_t track_id,
                                 int32_t clip_index);

// ---- export -----------------------------------------------------------------------

// Makes an export of the timeline as it is at this moment (later edits do
// not reach it). Returns the handle (freed with mv_export_free) or null (bad
// arguments, empty timeline, no output path, a virtual-source clip without
// open/read functions). Once started, a frame thread calls on_frame for every
// output frame; pictures are decoded ahead on one thread per shown source,
// sound is mixed and encoded on one thread, and the handed-back pictures are
// converted and encoded on two more. Events come on the frame thread; a
// failure to open, decode, encode or write ends the export with an error
// event. The export writes a temporary file in the output's folder and
// renames it over the output path only once it is closed, whole and
// readable; otherwise only that temporary file is removed, and whatever stood
// at the output path stays. A link there is replaced, never followed; a
// folder, device, fifo or socket there is refused with an error event.
MV_API void* mv_export_create(void* timeline, mv_frame_fn on_frame, mv_event_fn on_event,
                              const mv_export_ctx* ctx);
// Starts the export threads; events follow. Only once per export.
MV_API int32_t mv_export_start(void* exporter);
// Holds the frame thread before its next frame.
MV_API int32_t mv_export_pause(void* exporter);
MV_API int32_t mv_export_resume(void* exporter);
// Stops the export: its temporary file is removed and a cancelled event is
// sent. After completion it does nothing (the file stays).
MV_API int32_t mv_export_cancel(void* exporter);
// Stops and joins every thread of the export, then frees it; a running
// export is stopped as if cancelled. Called from inside the export's own
// callbacks it stops the export and the library frees it when its thread ends.
MV_API int32_t mv_export_free(void* exporter);
// Hands the drawn picture of the current frame back, from inside the frame
// callback; the library copies it before it returns.
MV_API int32_t mv_export_send_filtered_data_back(void* exporter, const mv_frame_back* back);

// ---- probe ------------------------------------------------------------------------

// Fills `info` for a video, audio or still-image file. Returns 0, or a
// negative status (missing file, no decodable stream). A local file is read
// once while its size and modification time stay the same; the timeline and
// the export's decoders share that probe. Failures are looked at again.
MV_API int32_t mv_get_file_info(const char* path, mv_media_info* info);

// ---- thumbnails -------------------------------------------------------------------

// Makes a thumbnail maker that caches up to `cache_size` pictures (<= 0: 300).
// Returns the handle (freed with mv_thumbnail_free) or null.
MV_API void* mv_thumbnail_new(int32_t cache_size);
// Queues a request; its pictures come through the request's callback on the
// maker's thread. Returns 0 when queued.
MV_API int32_t mv_thumbnail_get(void* thumbnails, const mv_thumbnail_request* request);
// Cancels the queued and the running requests (their callbacks get status 3).
MV_API int32_t mv_thumbnail_cancel(void* thumbnails);
// Cancels, joins the maker's thread and frees it (refused from its callbacks).
MV_API int32_t mv_thumbnail_free(void* thumbnails);
// Empties the picture cache.
MV_API int32_t mv_thumbnailCache_free(void* thumbnails);
// Decodes an image file (or the first frame of a video) into RGBA pixels.
MV_API int32_t mv_thumbnail_decode(const char* path, mv_decode_result* result);

// ---- audio extraction -------------------------------------------------------------

// Makes an extraction task with its callbacks. Returns the handle or null.
MV_API void* mv_audio_extract_create(mv_audio_data_fn on_data, mv_audio_status_fn on_status,
                                     mv_audio_progress_fn on_progress, void* user);
// Starts extracting start..end ms (end <= 0: to the end) on the task's
// thread. Returns 0 when started; a missing file fails here.
MV_API int32_t mv_audio_extract_start(void* task, const char* path, int64_t start, int64_t end);
// Stops and joins the task, then frees it (refused from its callbacks).
MV_API int32_t mv_audio_extract_free(void* task);

// ---- virtual sources --------------------------------------------------------------

// Installs the functions through which clips of source kind 5 are read.
// The context given here is passed to all five.
MV_API int32_t mv_set_virtualSource_open_func(void* timeline, mv_vs_open_fn fn, void* ctx);
MV_API int32_t mv_set_virtualSource_seek_func(void* timeline, mv_vs_seek_fn fn);
MV_API int32_t mv_set_virtualSource_read_func(void* timeline, mv_vs_read_fn fn);
MV_API int32_t mv_set_virtualSource_release_func(void* timeline, mv_vs_release_fn fn);
MV_API int32_t mv_set_virtualSource_close_func(void* timeline, mv_vs_close_fn fn);

#endif  // LIBMORVA_H
