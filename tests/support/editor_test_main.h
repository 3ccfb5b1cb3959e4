// What the main of tyx_test_editor gives the tests of its binary.
#pragma once

class TYXTimeline;

namespace tyx_test {

// The binary's one timeline, made by the main before the tests run and
// deleted after them; its editor's GL context is the binary's one context.
TYXTimeline* sharedTimeline();

}  // namespace tyx_test
