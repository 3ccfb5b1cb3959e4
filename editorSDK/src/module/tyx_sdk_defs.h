// Status codes of the editor SDK and the per-frame picture callback type.
#pragma once

#include <cstdint>

enum : int32_t {
  TYX_OK = 0,
  TYX_ERR_ARGUMENT = -1000,      // a refused argument or a failed library call
  TYX_ERR_UNKNOWN_ID = -998,     // no object with that id
  TYX_ERR_EXPORT_CREATE = -997,  // the export (or the timeline handle) could not be created
  TYX_ERR_EXPORT_EVENT = -996,   // the export reported an error
  TYX_ERR_NO_CONTEXT = -995,     // no OpenGL context for a frame
};

// Receives every finished frame: RGBA pixels (rows as read back from OpenGL,
// owned by the renderer and reused for the next frame), width, height, length
// in bytes, a value passed as 0, the frame time in ms and the user pointer.
// Called synchronously on the drawing thread.
typedef void (*TYXRenderFrameCallback)(uint8_t* pixels, int32_t width, int32_t height,
                                       int32_t length, int32_t reserved, int32_t timeMs,
                                       void* user);
