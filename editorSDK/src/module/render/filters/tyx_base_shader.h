// The fixed GLSL texts that wrap an effect snippet into a whole program.
#pragma once

#include <string>
#include <vector>

class TYXBaseShader {
 public:
  // Uniforms of the input picture and getCommonBgInput(outUV), the snippet's
  // INPUT. Built once per process.
  static const std::string& commonHeader();
  // main() of an effect program: flips v for framebuffer draws and calls
  // FUNCNAME(nowUV) while able_next is set, else the plain input.
  static const std::string& effectMain();
  // The vertex text of every full-screen pass (v3Position, inUV, view scale).
  static const std::string& commonVertex();
  // The vertex text of a pass that draws the full-frame quad unscaled
  // (transitions, mixes, backgrounds, the output and the preview).
  static const std::string& quadVertex();
  // The fragment text of an effect: header + snippet, INPUT replaced by
  // getCommonBgInput, + the effect main.
  static std::string wrapEffect(const std::string& snippet);
  // main() of a chained program: writes FragColor = INPUT(nowUV), INPUT
  // being the last stage's function.
  static const std::string& chainMain();
  // The fragment text of stages chained behind `fixedTexts` (the headers the
  // stages need): each stage after its define block, then the chain main.
  // Stage texts start with a comment line; stage 0 must not call INPUT.
  static std::string chainStages(const std::string& fixedTexts,
                                 const std::vector<std::string>& stages);
};
