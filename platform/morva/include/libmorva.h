// libmorva: the editing library under the editor SDK.
// Timeline model, decoding, audio mix, export with per-frame hand-back,
// encoding, probing, thumbnails, audio extraction, log hooks, virtual sources.
#ifndef LIBMORVA_H
#define LIBMORVA_H

#include <cstdint>

#define MV_API extern "C" __attribute__((visibility("default")))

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

#endif  // LIBMORVA_H
