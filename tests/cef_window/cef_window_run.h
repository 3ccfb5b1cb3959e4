// The run of a browser-window test binary: a display of its own, one
// chromium for the binary, and nothing of either left at the end.
#pragma once

namespace ceftest {

// RunOnOwnDisplay: starts the display and chromium, runs every test, stops
// both; the binary's exit code (1 when anything could not start or was left).
int RunOnOwnDisplay();

}  // namespace ceftest
