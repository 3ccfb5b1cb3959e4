// The fixed GLSL texts around a transition snippet.
#pragma once

#include <string>

class TYXTransitionShader {
 public:
  // The snippet of `type` (0 .. 69), or null for any other value.
  static const char* snippet(int type);
  // The snippet that shows the after picture; used for texts too short to be one.
  static const char* fallbackSnippet();
  // Colour fetch, header (uniforms, INPUT1, INPUT2), `snippet` and main.
  static std::string fragment(const std::string& snippet);
  // True when `snippet` reads both pictures only at its own coordinate: one
  // function, FUNCNAME, whose coordinate parameter is passed unchanged to
  // every INPUT1/INPUT2 and never assigned.
  static bool samplesInPlace(const char* snippet);
  // True when `snippet` is the plain cross-fade mix(INPUT1(c), INPUT2(c),
  // PREFIX_uProgress) of its coordinate c and nothing else.
  static bool isCrossFade(const char* snippet);
  // The vertex text of the full-frame quad.
  static const std::string& vertex();
};
