// The eased values of a transition's progress that the CPU computes each frame.
#pragma once

struct TYXTransitionEases {
  // Exponential in-out ease of the progress, 0 at 0 and 1 at 1.
  double dissolve;
  // Sinusoidal 0 -> 0.4 -> 0 over the progress.
  double strength;
  // From 0.25 to 0.75 with the progress.
  double centerx;
};

// The three eases of `progress` (0 .. 1), in double precision.
TYXTransitionEases transitionEases(double progress);
