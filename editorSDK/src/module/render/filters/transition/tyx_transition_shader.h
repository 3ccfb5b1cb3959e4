// The fixed GLSL texts around a transition snippet.
#pragma once

#include <string>

struct TYXTransitionSnippet;

class TYXTransitionShader {
 public:
  // The snippet of `type` (0 .. 69), or null for any other value.
  static const char* snippet(int type);
  // The record of `type` (0 .. 69: text and properties), or null for any
  // other value; process-wide constant.
  static const TYXTransitionSnippet* record(int type);
  // The snippet that shows the after picture; used for texts too short to be one.
  static const char* fallbackSnippet();
  // The fallback snippet's record (type 70, no name, in place, no cross-fade).
  static const TYXTransitionSnippet& fallbackRecord();
  // Colour fetch, header (uniforms, INPUT1, INPUT2), `snippet` and main.
  static std::string fragment(const std::string& snippet);
};
