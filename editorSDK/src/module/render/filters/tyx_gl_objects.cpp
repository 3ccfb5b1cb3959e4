/*
 * Keeps OpenGL objects for reuse and decides when each is deleted: upload textures, shared
 * samplers, buffers and textures, shader programs and layer textures. Names are stored with the
 * context current at recording, because the same number can mean another object in another
 * context. A released upload moves from the live records to the spares, and leaves them when an
 * upload of equal shape asks for it. Layer textures sit behind a mutex; the other state has no
 * lock. deleteContextObjects deletes through OpenGL and needs its context current, while
 * forgetContext only drops records.
 */
#include "module/render/filters/tyx_gl_objects.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/render/filters/tyx_filter_utils.h"
#include "tyxgl.h"

namespace TYXGLObjects {
namespace {

// A frame's pictures: three planes for each of a few clips.
constexpr size_t kSpareUploads = 8;
// Spares beyond this many bytes are deleted, oldest first, so that very
// large pictures keep about one frame's planes for refilling, not eight.
constexpr size_t kSpareUploadBudget = size_t{128} << 20;

// What an upload made: a texture of this kind and size.
struct UploadShape {
  GLint internalFormat = 0;
  int width = 0;
  int height = 0;
  bool operator==(const UploadShape& o) const {
    return internalFormat == o.internalFormat && width == o.width && height == o.height;
  }
};

// An estimate from the format alone; formats other than GL_RGB and GL_RGBA count one byte per
// pixel. A 1920 x 1080 RGBA picture gives 8,294,400 bytes. Negative sizes are raised to 0, since
// casting them to size_t would give a huge number.
size_t bytesOf(const UploadShape& shape) {
  size_t perPixel = 1;
  if (shape.internalFormat == GL_RGB) perPixel = 3;
  if (shape.internalFormat == GL_RGBA) perPixel = 4;
  return static_cast<size_t>(std::max(shape.width, 0)) *
         static_cast<size_t>(std::max(shape.height, 0)) * perPixel;
}

struct Upload {
  UploadShape shape;
  tyxgl::Context context = nullptr;
  // The picture still to put in, when it was made without.
  const uint8_t* unfilled = nullptr;
  // Read only by fillUpload, so it matters only while a picture is pending.
  GLenum pixelFormat = 0;
};

struct Spare {
  GLuint texture = 0;
  UploadShape shape;
  tyxgl::Context context = nullptr;
};

struct SharedObject {
  GLuint name = 0;
  tyxgl::Context context = nullptr;
};

// A program shared by the filters built from the same texts.
struct SharedProgram {
  GLuint name = 0;
  tyxgl::Context context = nullptr;
  size_t textHash = 0;
  std::string vertex;
  std::string fragment;
  // Acquisitions not yet released; the program is deleted when this reaches zero.
  size_t users = 0;
  // Locations by name, including -1 for names the program does not have.
  std::unordered_map<std::string, GLint> uniforms;
  std::unordered_map<std::string, GLint> attribs;
};

struct Placed {
  GLuint texture = 0;
  tyxgl::Context context = nullptr;
  // The layer frame it was placed in.
  uint64_t frame = 0;
};

// Rendering-thread state.
struct State {
  // Live textures made by uploads, by name.
  std::unordered_map<GLuint, Upload> uploads;
  // Uploads made without their picture, still to fill.
  size_t unfilled = 0;
  // Released uploads waiting to be refilled, oldest first.
  std::vector<Spare> spares;
  // Indexed by the enum value; keepShared holds each list to one object per context.
  std::array<std::vector<SharedObject>, static_cast<size_t>(Shared::kCount)> shared;
  // Units with the nearest sampler bound, per context.
  std::unordered_map<tyxgl::Context, uint32_t> samplerUnits;
  // A handful of distinct programs however many filters use them.
  std::vector<SharedProgram> programs;
  // Successful builds in all contexts; it is not lowered when programs are deleted.
  size_t programsBuilt = 0;
};

State& state() {
  static State s;
  return s;
}

// Layer textures: layers go away on whatever thread ends their clip.
struct Layers {
  std::mutex mutex;
  // The layer address serves only as a key and is not dereferenced, so it may belong to a layer
  // being destroyed.
  std::unordered_map<const void*, Placed> placed;
  // Textures of layers that went, to delete in their context.
  std::vector<Placed> orphans;
  // Number of the current layer frame, stamped on each placed texture and raised by endLayerFrame.
  uint64_t frame = 1;
};

Layers& layers() {
  static Layers l;
  return l;
}

std::vector<SharedObject>& slotObjects(Shared slot) {
  return state().shared[static_cast<size_t>(slot)];
}

void deleteSharedName(Shared slot, GLuint name) {
  if (name == 0) return;
  switch (slot) {
    case Shared::kNearestSampler:
      glDeleteSamplers(1, &name);
      break;
    case Shared::kQuadPositions:
    case Shared::kQuadTexCoords:
      glDeleteBuffers(1, &name);
      break;
    default:
      glDeleteTextures(1, &name);
      break;
  }
}

// Resets just the units whose bit is set, then drops the context's mask so that samplerUnit
// answers false for all of them. The context must be the current one, as glBindSampler acts on
// that.
void unbindSampler(tyxgl::Context context) {
  auto& units = state().samplerUnits;
  auto it = units.find(context);
  if (it == units.end()) return;
  for (GLuint unit = 0; unit < 32; ++unit) {
    if ((it->second & (1u << unit)) != 0) glBindSampler(unit, 0);
  }
  units.erase(it);
}

// Deletes the orphaned layer textures of the current context. Called with
// the layer lock held.
void deleteOrphans(Layers& l, tyxgl::Context context) {
  // Compacts in place: entries of other contexts are copied forward over the deleted ones, in
  // their old order, and the leftover tail is erased. They wait until their own context is
  // current.
  auto keep = l.orphans.begin();
  for (auto it = l.orphans.begin(); it != l.orphans.end(); ++it) {
    if (it->context == context) {
      glDeleteTextures(1, &it->texture);
    } else {
      *keep++ = *it;
    }
  }
  l.orphans.erase(keep, l.orphans.end());
}

// Deletes the oldest spares of the current context beyond the count and
// the byte budget; spares of other contexts went with them.
void trimSpares() {
  auto& spares = state().spares;
  const tyxgl::Context context = tyxgl::currentContext();
  size_t bytes = 0;
  // The total covers spares of all contexts, as does the count. With 3840 x 2160 RGBA spares of
  // 33,177,600 bytes, four fit in the budget of 134,217,728 and a fifth pushes out the oldest. A
  // single picture above the budget is deleted at once, leaving the list empty.
  for (const Spare& spare : spares) bytes += bytesOf(spare.shape);
  while (!spares.empty() && (spares.size() > kSpareUploads || bytes > kSpareUploadBudget)) {
    const Spare oldest = spares.front();
    spares.erase(spares.begin());
    bytes -= bytesOf(oldest.shape);
    if (oldest.context == context) glDeleteTextures(1, &oldest.texture);
  }
}

// Only a quick filter for acquireProgram, which still compares both full texts, so a collision
// cannot hand out the wrong program.
size_t hashTexts(const std::string& vertex, const std::string& fragment) {
  const size_t h = std::hash<std::string>{}(vertex);
  return h ^ (std::hash<std::string>{}(fragment) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// The pointer goes into the programs vector, so it must not be kept across an acquireProgram or
// releaseProgram call, which may move the entries.
SharedProgram* findProgram(GLuint name, tyxgl::Context context) {
  if (name == 0) return nullptr;
  for (SharedProgram& p : state().programs) {
    if (p.name == name && p.context == context) return &p;
  }
  return nullptr;
}

GLint cachedLocation(std::unordered_map<std::string, GLint>* cache, const char* name,
                     GLint (*lookup)(GLuint, const GLchar*), GLuint program) {
  auto it = cache->find(name);
  if (it != cache->end()) return it->second;
  const GLint location = lookup(program, name);
  // A result of -1 is stored as well, so a name the program lacks is asked of the driver only
  // once.
  cache->emplace(name, location);
  return location;
}

GLint glUniformLookup(GLuint program, const GLchar* name) {
  return glGetUniformLocation(program, name);
}

GLint glAttribLookup(GLuint program, const GLchar* name) {
  return glGetAttribLocation(program, name);
}

// A texture's picture left out is not put in once the texture goes or is
// made anew.
void forgetUpload(GLuint texture) {
  State& s = state();
  // unfilled equals the number of records with a pending picture, so zero ends the search early.
  // Each place that clears or removes such a record must keep the count in step.
  if (s.unfilled == 0) return;
  auto made = s.uploads.find(texture);
  if (made == s.uploads.end() || made->second.unfilled == nullptr) return;
  made->second.unfilled = nullptr;
  --s.unfilled;
}

}  // namespace

void recordUpload(uint32_t texture, int32_t internalFormat, int width, int height) {
  if (texture == 0) return;
  // Must come before the record is overwritten; otherwise a pending picture of the same name would
  // vanish while still being counted.
  forgetUpload(texture);
  state().uploads[texture] = Upload{{internalFormat, width, height}, tyxgl::currentContext()};
}

void recordUnfilledUpload(uint32_t texture, int32_t internalFormat, uint32_t pixelFormat, int width,
                          int height, const uint8_t* pixels) {
  if (texture == 0) return;
  forgetUpload(texture);
  State& s = state();
  s.uploads[texture] = Upload{{internalFormat, width, height},
                              tyxgl::currentContext(),
                              pixels,
                              static_cast<GLenum>(pixelFormat)};
  // A null picture is recorded but not counted as pending, and fillUpload leaves that texture
  // alone.
  if (pixels != nullptr) ++s.unfilled;
}

void fillUpload(uint32_t texture) {
  State& s = state();
  if (s.unfilled == 0 || texture == 0) return;
  auto made = s.uploads.find(texture);
  if (made == s.uploads.end() || made->second.unfilled == nullptr) return;
  Upload& upload = made->second;
  // The name means another texture in another context.
  if (upload.context != tyxgl::currentContext()) return;
  // The texture stays bound to GL_TEXTURE_2D on the active unit afterwards.
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Rows are tightly packed. With an alignment of 4, a one-byte-per-pixel row of width 6 would be
  // read as 8 bytes, skewing the picture and reading past its end. The previous alignment is put
  // back because it is context-wide state.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, upload.shape.width, upload.shape.height,
                  upload.pixelFormat, GL_UNSIGNED_BYTE, upload.unfilled);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  upload.unfilled = nullptr;
  --s.unfilled;
}

// Ends the borrowing of all pending pixel pointers, after which the callers may free their
// buffers. The textures and their records remain, with whatever content they had.
void dropUnfilledUploads() {
  State& s = state();
  if (s.unfilled == 0) return;
  for (auto& entry : s.uploads) entry.second.unfilled = nullptr;
  s.unfilled = 0;
}

// Hands over a texture of exactly this format and size, or 0. It still holds its old picture, so
// the taker must overwrite it. It is in neither list until recorded again; releasing it before
// that deletes it instead of keeping it as a spare.
uint32_t takeSpareUpload(int32_t internalFormat, int width, int height) {
  const UploadShape shape{internalFormat, width, height};
  const tyxgl::Context context = tyxgl::currentContext();
  auto& spares = state().spares;
  for (auto it = spares.begin(); it != spares.end(); ++it) {
    if (it->context == context && it->shape == shape) {
      const GLuint texture = it->texture;
      spares.erase(it);
      return texture;
    }
  }
  return 0;
}

void releaseUpload(uint32_t texture) {
  if (texture == 0) return;
  forgetUpload(texture);
  auto& uploads = state().uploads;
  auto made = uploads.find(texture);
  const tyxgl::Context context = tyxgl::currentContext();
  // A texture without a record has no known shape to match a later upload, so it cannot become a
  // spare.
  if (made == uploads.end()) {
    GLuint name = texture;
    glDeleteTextures(1, &name);
    return;
  }
  // A name of another context is not this one's to delete or refill.
  if (made->second.context != context) {
    uploads.erase(made);
    return;
  }
  // The shape is copied out before the record is erased, since the iterator is dead after that.
  // Trimming comes last so that the new spare counts against the limits.
  state().spares.push_back({texture, made->second.shape, context});
  uploads.erase(made);
  trimSpares();
}

size_t spareUploadCount() {
  const tyxgl::Context context = tyxgl::currentContext();
  size_t n = 0;
  for (const Spare& spare : state().spares) n += spare.context == context ? 1 : 0;
  return n;
}

size_t spareUploadBytes() {
  const tyxgl::Context context = tyxgl::currentContext();
  size_t n = 0;
  for (const Spare& spare : state().spares)
    n += spare.context == context ? bytesOf(spare.shape) : 0;
  return n;
}

uint32_t shared(Shared slot) {
  const tyxgl::Context context = tyxgl::currentContext();
  for (const SharedObject& object : slotObjects(slot)) {
    if (object.context == context) return object.name;
  }
  return 0;
}

// Takes ownership of the name for the current context. A different name already in the slot is
// deleted first; keeping the same name again changes nothing.
void keepShared(Shared slot, uint32_t name) {
  const tyxgl::Context context = tyxgl::currentContext();
  auto& objects = slotObjects(slot);
  for (SharedObject& object : objects) {
    if (object.context != context) continue;
    if (object.name != name) deleteSharedName(slot, object.name);
    object.name = name;
    return;
  }
  objects.push_back({name, context});
}

void deleteShared(Shared slot) {
  const tyxgl::Context context = tyxgl::currentContext();
  // Done before the sampler is deleted, so that the unit mask does not go on reporting a sampler
  // that is gone.
  if (slot == Shared::kNearestSampler) unbindSampler(context);
  auto& objects = slotObjects(slot);
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    if (it->context != context) continue;
    deleteSharedName(slot, it->name);
    objects.erase(it);
    return;
  }
}

// Only notes the binding; the caller makes the OpenGL call. The mask has 32 bits, so higher units
// are ignored here and reported as unbound by samplerUnit. Unit 3, for example, is bit value 8.
void setSamplerUnit(uint32_t unit, bool bound) {
  if (unit >= 32) return;
  uint32_t& units = state().samplerUnits[tyxgl::currentContext()];
  if (bound) {
    units |= 1u << unit;
  } else {
    units &= ~(1u << unit);
  }
}

bool samplerUnit(uint32_t unit) {
  if (unit >= 32) return false;
  const auto& units = state().samplerUnits;
  auto it = units.find(tyxgl::currentContext());
  return it != units.end() && (it->second & (1u << unit)) != 0;
}

uint32_t acquireProgram(const std::string& vertexText, const std::string& fragmentText,
                        const char* label) {
  const tyxgl::Context context = tyxgl::currentContext();
  const size_t hash = hashTexts(vertexText, fragmentText);
  auto& programs = state().programs;
  for (SharedProgram& p : programs) {
    if (p.context == context && p.textHash == hash && p.fragment == fragmentText &&
        p.vertex == vertexText) {
      // A hit adds a user and makes the program current, as createProgram does for a new one, so
      // callers find it in use either way. The label plays no part in matching.
      ++p.users;
      glUseProgram(p.name);
      return p.name;
    }
  }
  const GLuint name = TYXFilterUtils::createProgram(vertexText, fragmentText, label);
  // A failed build is not remembered, so the next request for the same texts compiles again.
  if (name == 0) return 0;
  ++state().programsBuilt;
  SharedProgram entry;
  entry.name = name;
  entry.context = context;
  entry.textHash = hash;
  entry.vertex = vertexText;
  entry.fragment = fragmentText;
  entry.users = 1;
  programs.push_back(std::move(entry));
  return name;
}

void releaseProgram(uint32_t program) {
  const tyxgl::Context context = tyxgl::currentContext();
  auto& programs = state().programs;
  for (auto it = programs.begin(); it != programs.end(); ++it) {
    if (it->name != program || it->context != context) continue;
    // Removing the last user also drops the texts and cached locations, so a later acquireProgram
    // builds anew. Each successful acquire needs one release, with the same context current.
    if (--it->users == 0) {
      glDeleteProgram(it->name);
      programs.erase(it);
    }
    return;
  }
}

int32_t uniformLocation(uint32_t program, const char* name) {
  SharedProgram* p = findProgram(program, tyxgl::currentContext());
  // Programs not acquired here are asked of the driver directly each time, without caching.
  if (p == nullptr) return glGetUniformLocation(program, name);
  return cachedLocation(&p->uniforms, name, glUniformLookup, program);
}

int32_t attribLocation(uint32_t program, const char* name) {
  SharedProgram* p = findProgram(program, tyxgl::currentContext());
  if (p == nullptr) return glGetAttribLocation(program, name);
  return cachedLocation(&p->attribs, name, glAttribLookup, program);
}

size_t programCount() {
  const tyxgl::Context context = tyxgl::currentContext();
  size_t n = 0;
  for (const SharedProgram& p : state().programs) n += p.context == context ? 1 : 0;
  return n;
}

size_t programUsers(uint32_t program) {
  const SharedProgram* p = findProgram(program, tyxgl::currentContext());
  return p == nullptr ? 0 : p->users;
}

size_t programsBuilt() { return state().programsBuilt; }

void placeLayerTexture(const void* layer, uint32_t texture) {
  Layers& l = layers();
  const tyxgl::Context context = tyxgl::currentContext();
  std::lock_guard<std::mutex> lock(l.mutex);
  // Orphans are cleared here because this call runs with a context current, which forgetLayer
  // cannot count on.
  deleteOrphans(l, context);
  auto it = l.placed.find(layer);
  if (it != l.placed.end()) {
    // Placing the same texture again must not delete it; it only gets a new frame stamp. A name
    // from another context is dropped without a delete, as it could hit an unrelated texture here.
    // Texture 0 just removes the layer's entry.
    if (it->second.context == context && it->second.texture != texture) {
      glDeleteTextures(1, &it->second.texture);
    }
    l.placed.erase(it);
  }
  if (texture != 0) l.placed[layer] = Placed{texture, context, l.frame};
}

size_t endLayerFrame() {
  Layers& l = layers();
  const tyxgl::Context context = tyxgl::currentContext();
  std::lock_guard<std::mutex> lock(l.mutex);
  size_t deleted = 0;
  for (auto it = l.placed.begin(); it != l.placed.end();) {
    // Deletes what was not placed again during the frame now ending. A texture placed in frame 5
    // survives the end of frame 5; if its layer is not placed in frame 6, the end of frame 6
    // deletes it. Orphans are left to placeLayerTexture.
    if (it->second.context == context && it->second.frame != l.frame) {
      glDeleteTextures(1, &it->second.texture);
      it = l.placed.erase(it);
      ++deleted;
    } else {
      ++it;
    }
  }
  ++l.frame;
  return deleted;
}

// Makes no OpenGL call, so it can run on a thread without a context. The texture is queued with
// its own context for a later delete, so the returned name is not the caller's to delete.
uint32_t forgetLayer(const void* layer) {
  Layers& l = layers();
  std::lock_guard<std::mutex> lock(l.mutex);
  auto it = l.placed.find(layer);
  if (it == l.placed.end()) return 0;
  const Placed placed = it->second;
  l.placed.erase(it);
  l.orphans.push_back(placed);
  return placed.texture;
}

size_t placedLayerCount() {
  Layers& l = layers();
  std::lock_guard<std::mutex> lock(l.mutex);
  return l.placed.size();
}

size_t orphanedLayerTextureCount() {
  Layers& l = layers();
  std::lock_guard<std::mutex> lock(l.mutex);
  return l.orphans.size();
}

void deleteContextObjects() {
  const tyxgl::Context context = tyxgl::currentContext();
  State& s = state();
  for (const Spare& spare : s.spares) {
    if (spare.context == context) glDeleteTextures(1, &spare.texture);
  }
  s.spares.clear();
  // Only the records go: the live upload textures belong to their callers. Releasing one later
  // finds no record and deletes it outright.
  s.uploads.clear();
  s.unfilled = 0;
  unbindSampler(context);
  s.samplerUnits.clear();
  for (size_t i = 0; i < s.shared.size(); ++i) {
    for (const SharedObject& object : s.shared[i]) {
      if (object.context == context) deleteSharedName(static_cast<Shared>(i), object.name);
    }
    // Entries of other contexts are dropped from the lists too, but without an OpenGL delete; the
    // same holds for spares, programs and layer textures here.
    s.shared[i].clear();
  }
  for (const SharedProgram& p : s.programs) {
    if (p.context == context) glDeleteProgram(p.name);
  }
  s.programs.clear();
  Layers& l = layers();
  std::lock_guard<std::mutex> lock(l.mutex);
  deleteOrphans(l, context);
  for (const auto& entry : l.placed) {
    if (entry.second.context == context) glDeleteTextures(1, &entry.second.texture);
  }
  l.placed.clear();
  l.orphans.clear();
}

// Drops all records of a context without any OpenGL call, so it need not be current. Entries are
// matched by handle value alone, so leftovers would be taken for those of a later context with the
// same handle.
void forgetContext(const void* context) {
  State& s = state();
  s.spares.erase(std::remove_if(s.spares.begin(), s.spares.end(),
                                [&](const Spare& x) { return x.context == context; }),
                 s.spares.end());
  for (auto it = s.uploads.begin(); it != s.uploads.end();) {
    if (it->second.context != context) {
      ++it;
      continue;
    }
    // Keeps the pending count right for the contexts that remain.
    if (it->second.unfilled != nullptr) --s.unfilled;
    it = s.uploads.erase(it);
  }
  s.samplerUnits.erase(const_cast<tyxgl::Context>(context));
  for (auto& objects : s.shared) {
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const SharedObject& x) { return x.context == context; }),
                  objects.end());
  }
  s.programs.erase(std::remove_if(s.programs.begin(), s.programs.end(),
                                  [&](const SharedProgram& x) { return x.context == context; }),
                   s.programs.end());
  Layers& l = layers();
  std::lock_guard<std::mutex> lock(l.mutex);
  for (auto it = l.placed.begin(); it != l.placed.end();) {
    it = it->second.context == context ? l.placed.erase(it) : std::next(it);
  }
  l.orphans.erase(std::remove_if(l.orphans.begin(), l.orphans.end(),
                                 [&](const Placed& x) { return x.context == context; }),
                  l.orphans.end());
}

// Reaches beyond the objects kept here: the framebuffer pool and the picture cache go as well, so
// the context must be current.
void releaseAll() { TYXFilterUtils::recycleFboUintList(); }

}  // namespace TYXGLObjects
