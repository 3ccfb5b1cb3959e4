#include "module/render/filters/transition/tyx_transition_eases.h"

#include <cmath>

TYXTransitionEases transitionEases(double p) {
  TYXTransitionEases e{};
  if (p == 0.0) {
    e.dissolve = 0.0;
  } else if (p == 1.0) {
    e.dissolve = 1.0;
  } else {
    const double t = 2.0 * p - 1.0;
    e.dissolve =
        2.0 * p < 1.0 ? 0.5 * std::pow(2.0, 10.0 * t) : 0.5 * (2.0 - std::pow(2.0, -10.0 * t));
  }
  // 3.14 as the system has always used, not the exact pi.
  e.strength = 0.2 * (1.0 - std::cos(2.0 * 3.14 * p));
  e.centerx = 0.25 + 0.5 * p;
  return e;
}
