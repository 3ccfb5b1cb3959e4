// Motion controllers by code: one table per host of (code, direction,
// class, maker). A class that is not built yet has a null maker; its codes
// draw their layer still.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/render/filters/motion/tyx_motion_controller.h"

namespace ZrMotionFiliter {

// The hosts, each with its own code table.
enum class MotionHost { kClip, kSticker, kCaption };

// What a code gives as the direction flag: the host's flag for an entrance
// (true on every host), false for an exit, a fixed value for a loop.
enum class MotionDirection { kIn, kOut, kLoopTrue, kLoopFalse };

using MotionControllerMaker = Motion_Controller* (*)(int32_t code, bool isIn);

// A maker of the table's signature for any controller class.
template <typename Controller>
Motion_Controller* makeController(int32_t code, bool isIn) {
  return new Controller(code, isIn);
}

struct MotionControllerRow {
  int32_t code;  // clip codes for the clip and caption hosts (caption = code - 10000)
  MotionDirection direction;
  const char* className;  // without the namespace and the ending "_Controller"
  MotionControllerMaker make;
};

// The rows of a host's own table; `count` receives their number. The
// caption host uses the clip rows (its codes 10000 lower) and its own.
const MotionControllerRow* motionControllerRows(MotionHost host, size_t* count);

// The row of `code` for `host`, or null when the code is not in its table.
const MotionControllerRow* findMotionController(MotionHost host, int32_t code);

// The direction flag that `row` gives under a host whose flag is `hostDirection`.
bool motionControllerDirection(const MotionControllerRow& row, bool hostDirection);

// A new controller (the caller owns it) for `code` from its row: the row's
// class, or a Stop_Controller (direction false) while the class is not built.
Motion_Controller* makeMotionController(const MotionControllerRow& row, int32_t code,
                                        bool hostDirection);

}  // namespace ZrMotionFiliter
