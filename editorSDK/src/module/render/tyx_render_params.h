// What the producer calls of the render pipeline for each library frame,
// besides the compositor itself: the frame's render parameters made from
// the library's record, and the hand-over from one frame to the next.
#pragma once

#include "module/render/tyx_render_frame.h"

class TYXEditor;
struct mv_frame;

// Called for every library frame with the editor's context current. Returns
// a new frame owned by the caller; missing tracks, clips and effects are
// logged and left out. `frame` is read in place.
TYXRenderFrame* resolveRenderParams(TYXEditor* editor, const mv_frame* frame);

// Called before `previous` is destroyed: marks its lent library textures
// that `current` still shows, so that they are not handed back.
void markLastRenderFrameUnused(TYXRenderFrame* previous, TYXRenderFrame* current);
