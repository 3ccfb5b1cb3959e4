// The table of transition snippets, one entry per transition type, generated
// at build time from gen/transition_table.js.
#pragma once

// Number of transition types (0 .. 69); 70 names none.
constexpr int kTransitionTypeCount = 70;

// One transition type: its snippet defines "vec4 FUNCNAME(vec2 uv)" reading
// the before and after pictures through INPUT1 and INPUT2; its properties
// are stated or derived from the snippet by the generator.
struct TYXTransitionSnippet {
  int type;
  const char* name;
  // "own", or "gl-transitions/<shader>" for an adapted published shader.
  const char* origin;
  const char* text;
  // Runs on half the progress.
  bool halfProgress;
  // Reads both pictures only at the fragment's own coordinate.
  bool samplesInPlace;
  // The plain cross-fade of the two pictures by the progress.
  bool crossFade;
};

// Indexed by type; process-wide constant texts.
extern const TYXTransitionSnippet kTransitionSnippets[kTransitionTypeCount];
