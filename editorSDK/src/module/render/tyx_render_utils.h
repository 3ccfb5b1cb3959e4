// Turns the editing library's frame record into the render parameters of
// the frame, uploading its pictures.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "module/render/tyx_render_frame.h"
#include "module/render/tyx_render_params.h"

class TYXClip;
class TYXEditor;
struct mv_clip_slot;

// The pictures uploaded for one frame, by the library's pixel address: the
// library hands layers of one file at the same times the one picture, and
// its textures then serve them all.
struct TYXFrameUploads {
  struct Upload {
    const uint8_t* pixels = nullptr;
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t textures[3] = {0, 0, 0};
  };
  std::vector<Upload> uploads;
};

// Uploads the slot's picture into a new holder set as the clip frame's
// textureHolder (none when the context cannot be made current). Takes the
// editor's cache mutex. With `uploads`, a picture already uploaded for the
// frame is not uploaded again: the holder borrows those textures (notOwned),
// which the first holder, of the same frame, owns.
void loadTexture(TYXEditor* editor, const mv_clip_slot* slot, TYXClipFrame* clipFrame,
                 int32_t clipType, int32_t trackType, TYXFrameUploads* uploads = nullptr);

// Fills the clip frame's placement for frame time `curClipTime` from the
// clip's keyframes; `alphaPictureOut`, when given, receives alphaPicture.
void resolveFrameMatrixParams(TYXEditor* editor, TYXClipFrame* clipFrame, TYXClip* clip,
                              int32_t curClipTime, int32_t trackType, bool transitionMark,
                              bool* alphaPictureOut);

// Uploads one RGBA caption picture under the cache mutex; the new texture
// (the caller owns it), or 0 when the context cannot be made current.
GLuint generateSubtitleTexture(TYXEditor* editor, const uint8_t* pixels, int32_t width,
                               int32_t height);
