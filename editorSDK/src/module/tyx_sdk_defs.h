// Status codes of the editor SDK, the per-frame picture callback type and
// the five text-renderer callbacks.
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


// What the web text source hands the text renderer and gets back.
struct TYXTextRequest;
struct TYXTextFrame;

// The text-renderer callbacks, given in this order to useWebRenderer. Called
// on library threads while the web text source holds its mutex.
// open: its presence lets a text source open; returns 0.
typedef int64_t (*TYXTextOpenCallback)();
// read: draws the texts of the request; a new frame (malloc'ed, with its own
// reference counter) that the web text source takes over, or null.
typedef TYXTextFrame* (*TYXTextReadCallback)(const char* sourceId, void* context, TYXTextRequest* request);
// seek: its presence is only logged; returns 0.
typedef int64_t (*TYXTextSeekCallback)();
// close: the text source of `sourceId` closed.
typedef void (*TYXTextCloseCallback)(const char* sourceId);
// free: pictures of a frame no longer shown (request, flag).
typedef void (*TYXTextFreeCallback)(void* freeRequest, int32_t flag);
