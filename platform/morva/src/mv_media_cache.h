// Each media input probed once: what a probe found is kept per file, keyed on
// its path, size and modification time, so that the engine's questions, the
// timeline's clips and the decoders of an export share one probe, and a file
// changed on disk is probed again.
#pragma once

#include <string>

#include "libmorva.h"
#include "mv_util.h"

namespace morva {

// Fills `info` with the media facts of `path`. Returns 0, MV_E_OPEN (cannot
// be opened) or MV_E_DECODE (no decodable audio or video stream); logs
// failures. Failures are not kept: a broken file is looked at every time.
int32_t probeMedia(const std::string& path, mv_media_info* info);

// Opens `path` for decoding, as openInput does. When the file was probed and
// its header gives the same streams, the stream facts come from the probe
// instead of being read again; a first open is kept as the file's probe.
FormatPtr openMedia(const std::string& path, int* err);

}  // namespace morva
