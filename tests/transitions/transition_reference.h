// CPU references of the transition formulas that the tests check in full:
// the own types and the simple published wipes, warps and fades.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "transition_test_util.h"

namespace transition_test {

// What a reference sees: both pictures, the progress and the output size.
struct Scene {
  const Picture* before;
  const Picture* after;
  double progress;
  double width;
  double height;
};

using Reference = std::function<Color(const Scene&, Vec2 uv)>;

struct ReferenceCase {
  int type;
  Reference reference;
};

// One entry per type with a reference.
const std::vector<ReferenceCase>& referenceCases();

// "type N (name)" in test listings and failures, instead of raw bytes.
void PrintTo(const ReferenceCase& c, std::ostream* os);

}  // namespace transition_test
