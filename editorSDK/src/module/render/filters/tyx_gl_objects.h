// The render pipeline's process-wide GL objects besides the framebuffer pool
// and the picture cache of TYXFilterUtils: the textures made by uploads with
// the spares kept for refilling, the objects made once per context (nearest
// sampler and the units it is bound to, shared quad buffers, brush-erase
// stroke picture), the programs shared between filters of the same texts,
// and the textures the render step places into layers.
//
// Every object is kept with the context it was made in, so that a name left
// from a context that has gone is never taken for a live object of another
// one. There is one release, TYXFilterUtils::recycleFboUintList, which
// deletes the pool and then calls deleteContextObjects.
//
// Calls run on the rendering thread with the owning context current, except
// where one says otherwise. GL names are passed as uint32_t, so that the SDK
// core needs no GL header for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace TYXGLObjects {

// ---- uploads ----------------------------------------------------------------

// Records `texture`, just made by an upload in the current context, with its
// internal format and size.
void recordUpload(uint32_t texture, int32_t internalFormat, int width, int height);
// Records `texture` as recordUpload does, made without its picture:
// `pixels` (of `pixelFormat`, one byte a texel, tightly packed, the recorded
// size) go in when fillUpload is called for it, before a draw samples it.
// They stay the caller's and must stay valid until then or until
// dropUnfilledUploads.
void recordUnfilledUpload(uint32_t texture, int32_t internalFormat, uint32_t pixelFormat, int width,
                          int height, const uint8_t* pixels);
// Puts the picture of `texture` in it when it was made without; nothing
// otherwise. A texture it fills is left bound to the active unit.
void fillUpload(uint32_t texture);
// Forgets the pictures not put in yet (their pixels go away).
void dropUnfilledUploads();
// Takes a spare of that internal format and size made in the current
// context out of the spares (the caller records it again once refilled);
// 0 when none.
uint32_t takeSpareUpload(int32_t internalFormat, int width, int height);
// Gives back a texture once its picture is done with. One made by an upload
// in the current context becomes a spare; the spares are kept within a count
// and a byte budget, the oldest deleted first. One made in another context
// is only forgotten; any other texture is deleted. 0 is ignored.
void releaseUpload(uint32_t texture);
// The number and the bytes of the spares of the current context.
size_t spareUploadCount();
size_t spareUploadBytes();

// ---- objects made once per context ------------------------------------------

enum class Shared : int { kNearestSampler, kQuadPositions, kQuadTexCoords, kStrokeTexture, kCount };
// The current context's object of `slot`; 0 when it has none.
uint32_t shared(Shared slot);
// Keeps `name` as the current context's object of `slot`; the owner deletes
// it. An earlier object of the slot in this context is deleted.
void keepShared(Shared slot, uint32_t name);
// Deletes the current context's object of `slot` (the sampler is unbound
// from its units first).
void deleteShared(Shared slot);

// Marks texture unit `unit` (0 .. 31) of the current context as sampled by
// the nearest sampler, or no longer; whether it is.
void setSamplerUnit(uint32_t unit, bool bound);
bool samplerUnit(uint32_t unit);

// ---- programs shared between filters ---------------------------------------

// The current context's program built from these texts, shared by every
// filter that asks for the same texts: built on the first call (0 when it
// does not build; a failure is not kept). Each call that returns a program
// counts one user, ended with releaseProgram; a program is deleted when its
// last user ends. Leaves the program in use, as TYXFilterUtils::createProgram
// does. Users set every uniform they rely on before each draw, since another
// user may have drawn with other values in between.
uint32_t acquireProgram(const std::string& vertexText, const std::string& fragmentText,
                        const char* label);
// Ends one user of `program`, a name acquireProgram returned; 0 and names
// it does not know (deleted with their context's release) are ignored.
void releaseProgram(uint32_t program);
// The location of uniform or attribute `name` in `program`, looked up in GL
// once per shared program; straight from GL for any other program.
int32_t uniformLocation(uint32_t program, const char* name);
int32_t attribLocation(uint32_t program, const char* name);
// The number of shared programs of the current context, the users of
// `program` (0 when it is not one), and how many programs acquireProgram
// has built so far in the process (any context).
size_t programCount();
size_t programUsers(uint32_t program);
size_t programsBuilt();

// ---- textures placed into layers --------------------------------------------

// Takes `texture` (may be 0) as the one the render step made for `layer`;
// the layer's earlier one is deleted, since the layer shows the new one.
void placeLayerTexture(const void* layer, uint32_t texture);
// Ends the render step's frame of layers: deletes the textures (of the
// current context) of layers that had none placed since the last call, as
// they left the frame. Returns how many were deleted.
size_t endLayerFrame();
// Any thread, no context needed: `layer` is going away. Its texture is
// deleted by the next call here with its context current. Returns the
// texture that was placed for it (0 when none).
uint32_t forgetLayer(const void* layer);
// The number of layers with a placed texture, and of textures of layers
// that went, not yet deleted (all contexts).
size_t placedLayerCount();
size_t orphanedLayerTextureCount();

// ---- release ----------------------------------------------------------------

// Deletes every object above made in the current context and forgets those
// of any other context. Called by TYXFilterUtils::recycleFboUintList.
void deleteContextObjects();
// Forgets every object of `context` without a GL call, for a context that
// goes without the release (it could not be made current), so that a later
// context at the same address finds none of them. No context needed.
void forgetContext(const void* context);
// The pipeline's one release for its users: TYXFilterUtils::recycleFboUintList
// (the framebuffer pool, the picture cache, then everything above). Needs the
// context current.
void releaseAll();

}  // namespace TYXGLObjects
