// What the media-service tests share: the network table loaded from the
// build's own network support library.
#pragma once

namespace mediatest {
// LoadNetLibrary: InitNetLibrary on build/bin's Durnap64; true when ready.
bool LoadNetLibrary();
}  // namespace mediatest
