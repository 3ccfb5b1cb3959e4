/*
 * Compiles shader programs, uploads pictures as textures and lends out framebuffers, reusing GL
 * objects between frames where it can. A pass asks startBindFramebuffer for a target of its size;
 * the record stays taken until its state is set back to free, and freeFboRecords(-1) ends a frame
 * by freeing the whole pool. Decoded images live in a separate cache that counts users, so each
 * successful cached load needs a matching release. Pool, image cache and frame counter are
 * process-wide and have no lock, so calls must not overlap, and the GL context owning the objects
 * must be current. recycleFboUintList drops all of it while that context still exists.
 */
#include "module/render/filters/tyx_filter_utils.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>

#include "helper/tyx_logger.h"
#include "libmorva.h"
#include "module/render/filters/tyx_gl_objects.h"

// Owns its records: a pointer leaves the list only together with deleteRecord, which also frees
// the GL objects behind it.
std::vector<FboRecord*> TYXFilterUtils::fboUintList;

namespace {

constexpr const char* kModule = "Filter";
constexpr const char* kVersionLine = " \n #version 150 \n";
// Pool size down to which startBindFramebuffer deletes free records of other sizes. With 7
// records, at most 3 are deleted in one call.
constexpr size_t kPoolKeep = 4;
// Idle framebuffers kept for later frames: a few at common sizes, one at
// the largest, so that the pool does not hold a past frame's peak.
constexpr size_t kIdleFramebufferBudget = size_t{256} << 20;
// Frames of the pool, counted by freeFboRecords(-1).
uint64_t g_poolFrame = 1;
// A soft limit: entries still in use are not evicted, so the cache can grow past it until they are
// released.
constexpr size_t kImageCacheSize = 4;

// The cache owns the texture; those who load it through the cache give it back with
// releaseCachedImageTexture and do not delete it.
struct CachedImage {
  std::string path;
  GLuint texture = 0;
  int width = 0;
  int height = 0;
  // Loads not yet released. Only an entry at 0 may have its texture deleted.
  int users = 0;
};

// Newest first.
std::list<CachedImage>& imageCache() {
  static std::list<CachedImage> cache;
  return cache;
}

long threadId() { return static_cast<long>(syscall(SYS_gettid)); }

const char* glErrorName(GLenum code) {
  switch (code) {
    case GL_NO_ERROR:
      return "GL_NO_ERROR";
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
      return "unknown";
  }
}

// Acts on the texture bound at the moment. The linear minifying filter is needed, not just
// preferred: GL's default one reads mipmaps, and with level 0 alone uploaded such a texture would
// be incomplete.
void setPipelineSampling() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// A 2-D texture with the pipeline's sampling; the data are tightly packed.
// A spare of the same kind and size is refilled rather than a new one made.
// With `whenDrawn` the pixels go in only when a draw first binds the
// texture (TYXGLObjects::fillUpload).
GLuint uploadTexture(GLint internalFormat, GLenum format, const uint8_t* pixels, int width,
                     int height, bool whenDrawn = false) {
  // A spare still holds its former picture, so one is taken only when there are pixels to replace
  // it; null pixels get new storage.
  GLuint texture =
      pixels != nullptr ? TYXGLObjects::takeSpareUpload(internalFormat, width, height) : 0;
  const bool refill = texture != 0;
  if (!refill) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  setPipelineSampling();
  // Null pixels leave nothing to put in later, so such a texture is recorded as an ordinary
  // upload.
  const bool later = whenDrawn && pixels != nullptr;
  // Rows of odd-sized or one-byte pictures are not 4-byte aligned.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // A 3-pixel RGB row is 9 bytes, but at alignment 4 GL would step 12 bytes to the next row,
  // skewing the picture and reading past the buffer. The caller's alignment is restored
  // afterwards.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // New textures get their storage here even when the pixels come later; a spare already has
  // storage of the right size, so it needs at most a sub-image write.
  if (!refill) {
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
                 later ? nullptr : pixels);
  } else if (!later) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  if (later) {
    TYXGLObjects::recordUnfilledUpload(texture, internalFormat, format, width, height, pixels);
  } else {
    TYXGLObjects::recordUpload(texture, internalFormat, width, height);
  }
  return texture;
}

// Four bytes per pixel, as the RGBA colour texture is allocated. A 1920 x 1080 record counts
// 8,294,400 bytes, so 32 of them fit the 256 MiB budget and a 33rd does not. Widening before
// multiplying keeps large sizes from overflowing int.
size_t recordBytes(const FboRecord* record) {
  return static_cast<size_t>(std::max(record->width, 0)) *
         static_cast<size_t>(std::max(record->height, 0)) * 4;
}

// Free, and last lent before the previous frame. At frame 10 a record lent in frame 8 is idle (9 <
// 10) and one lent in frame 9 is not, so targets used every frame do not count against the budget.
bool idle(const FboRecord* record) {
  return record->state == FboRecord::kFree && record->lastFrame + 1 < g_poolFrame;
}

void deleteRecord(FboRecord* record);

// Deletes idle records beyond the budget, least recently used first.
void trimIdleRecords(std::vector<FboRecord*>& pool) {
  size_t bytes = 0;
  for (const FboRecord* record : pool) bytes += idle(record) ? recordBytes(record) : 0;
  while (bytes > kIdleFramebufferBudget) {
    auto oldest = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
      // The strict comparison keeps the earlier record in the pool when two were last lent in the
      // same frame.
      if (idle(*it) && (oldest == pool.end() || (*it)->lastFrame < (*oldest)->lastFrame)) {
        oldest = it;
      }
    }
    if (oldest == pool.end()) return;
    TYX_LOG(1, formatModuleLog(kModule, "startBindFramebuffer",
                               "idle fbo freed width[%d] height[%d] idle bytes[%zu]",
                               (*oldest)->width, (*oldest)->height, bytes));
    // The size is taken off first because deleteRecord frees the record it is read from. Erasing
    // afterwards removes only the pointer.
    bytes -= recordBytes(*oldest);
    deleteRecord(*oldest);
    pool.erase(oldest);
  }
}

// Leaves the caller's pointer dangling: the caller must drop it from the pool. Names that are 0,
// such as the depth buffer of pooled records, are skipped.
void deleteRecord(FboRecord* record) {
  record->state = FboRecord::kDeleting;
  if (record->texture != 0) glDeleteTextures(1, &record->texture);
  if (record->framebuffer != 0) glDeleteFramebuffers(1, &record->framebuffer);
  if (record->renderbuffer != 0) glDeleteRenderbuffers(1, &record->renderbuffer);
  delete record;
}

}  // namespace

void TYXFilterUtils::selfViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  glViewport(x, y, width, height);
}

// Loops because GL can hold several error flags and glGetError returns one at a time. Afterwards
// the flags are clear, so a later check sees only newer errors.
void TYXFilterUtils::check_glError(const char* mark) {
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    TYX_LOG(3, formatModuleLog(kModule, "check_glError", "%d mark_str: %s\n",
                               static_cast<int>(error), mark ? mark : ""));
  }
}

// Only logs the error, despite the name; execution goes on in the caller.
void TYXFilterUtils::abort_gl_error(GLenum code, const char* file, int line) {
  TYX_LOG(4, formatModuleLog(kModule, "abort_gl_error", "GL error 0x%x (%s) at %s:%d\n", code,
                             glErrorName(code), file, line));
}

// Returns a shader the caller must delete, or 0 when creation or compilation fails, in which case
// nothing is left to clean up.
GLuint TYXFilterUtils::compileShader(const std::string& source, GLenum type) {
  const std::string text = kVersionLine + source;
  GLuint shader = glCreateShader(type);
  if (shader == 0) {
    TYX_CHECK_GL();
    return 0;
  }
  TYX_LOG(1, formatModuleLog(kModule, "compileShader", "%s", text.c_str()));
  const char* texts[] = {text.c_str()};
  glShaderSource(shader, 1, texts, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  char log[4096] = {0};
  GLsizei length = 0;
  // Read whatever the status, since a driver may also leave warnings on success, and before the
  // failed shader is deleted along with its log.
  glGetShaderInfoLog(shader, sizeof(log) - 1, &length, log);
  log[std::min<GLsizei>(std::max<GLsizei>(length, 0), sizeof(log) - 1)] = '\0';
  if (compiled != GL_TRUE) {
    TYX_LOG(4, formatModuleLog(kModule, "compileShader", "Failed to compile shader: %s\n", log));
    TYX_LOG(4, formatModuleLog(kModule, "compileShader",
                               "Failed to compile shader: shader_src:  %s\n", source.c_str()));
    glDeleteShader(shader);
    return 0;
  }
  // Some text is no warning: a log starting with "Success" is dropped, other text from a
  // successful compile is logged but does not fail it.
  if (log[0] != '\0' && std::string(log).compare(0, 7, "Success") != 0) {
    TYX_LOG(4, formatModuleLog(kModule, "compileShader", "Shader compile log: %s\n", log));
  }
  return shader;
}

// Returns a linked and validated program, left in use as the current one, or 0. A failed compile
// is not tested for here: its shader is 0, attaching 0 raises a GL error, and the attach check
// turns that into the failure path.
GLuint TYXFilterUtils::createProgram(const std::string& vertexSource,
                                     const std::string& fragmentSource, const char* name) {
  // Drains errors left by earlier calls, which the glGetError checks below would otherwise blame
  // on this program.
  check_glError("createProgram-01");
  const GLuint vs = compileShader(vertexSource, GL_VERTEX_SHADER);
  const GLuint fs = compileShader(fragmentSource, GL_FRAGMENT_SHADER);
  const GLuint program = glCreateProgram();
  // Shader objects are flagged for deletion once attached, or right away.
  auto fail = [&](GLenum error, const char* stage) -> GLuint {
    // Must come before the deletions, because it queries the shaders and the program and reads the
    // program's log.
    log_error(vertexSource, fragmentSource, name, error, program, vs, fs, stage);
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    if (program != 0) glDeleteProgram(program);
    return 0;
  };
  glAttachShader(program, vs);
  GLenum error = glGetError();
  if (error != GL_NO_ERROR) return fail(error, "glAttachShader1");
  glAttachShader(program, fs);
  error = glGetError();
  if (error != GL_NO_ERROR) return fail(error, "glAttachShader2");
  glLinkProgram(program);
  error = glGetError();
  if (error != GL_NO_ERROR) return fail(error, "linking1");
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // A failed link raises no GL error, only this status, hence the 0 passed as the error code.
  if (linked != GL_TRUE) return fail(0, "linking2");
  // The program still holds its attached shaders, so these calls only flag them; they go when the
  // program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  // Validation judges the program against the GL state of this moment, so the result can depend on
  // what is bound when the program is created.
  glValidateProgram(program);
  GLint valid = GL_FALSE;
  glGetProgramiv(program, GL_VALIDATE_STATUS, &valid);
  if (valid != GL_TRUE) {
    char log[1025] = {0};
    GLsizei length = 0;
    glGetProgramInfoLog(program, 1024, &length, log);
    std::fprintf(stderr, "Invalid shader program: '%s'\n", log);
    TYX_LOG(4, formatModuleLog(kModule, "createProgram", "Invalid shader program: '%s'\n", log));
    glDeleteProgram(program);
    return 0;
  }
  glUseProgram(program);
  return program;
}

void TYXFilterUtils::log_error(const std::string& vertexSource, const std::string& fragmentSource,
                               const char* name, GLenum error, GLuint program, GLuint vertexShader,
                               GLuint fragmentShader, const char* stage) {
  const char* fn = "log_error";
  TYX_LOG(4, formatModuleLog(kModule, fn,
                             "log_error-%s glsl_program:%d vertexShaderObject:%d "
                             "fragmentShaderObject:%d from_str:%s \n",
                             stage, program, vertexShader, fragmentShader, name ? name : ""));
  TYX_LOG(4, formatModuleLog(kModule, fn, "log_error-%s err:%d \n", stage, error));
  TYX_LOG(4, formatModuleLog(kModule, fn, "log_error-%s glIsShader(vertexShaderObject): %d\n",
                             stage, glIsShader(vertexShader)));
  TYX_LOG(4, formatModuleLog(kModule, fn, "log_error-%s glIsShader(fragmentShaderObject): %d\n",
                             stage, glIsShader(fragmentShader)));
  // Without a program there is no attachment list or link log to read; the sources below are
  // logged either way.
  if (program != 0) {
    GLuint shaders[10] = {0};
    GLsizei count = 0;
    glGetAttachedShaders(program, 10, &count, shaders);
    TYX_LOG(4, formatModuleLog(kModule, fn, "log_error-Attached Shader First element: %d\n",
                               shaders[0]));
    TYX_LOG(4, formatModuleLog(kModule, fn, "log_error-ShaderCount: %d\n", count));
    TYX_LOG(4, formatModuleLog(kModule, fn, "log_error-glIsProgram: %d\n", glIsProgram(program)));
    char log[1025] = {0};
    GLsizei length = 0;
    glGetProgramInfoLog(program, 1024, &length, log);
    TYX_LOG(4, formatModuleLog(kModule, fn, "log_error err:%d error_log: %s\n", error, log));
  }
  TYX_LOG(4,
          formatModuleLog(kModule, fn, "log_error-Error vertexSource: %s\n", vertexSource.c_str()));
  TYX_LOG(4, formatModuleLog(kModule, fn, "log_error-Error fragmentSource: %s\n",
                             fragmentSource.c_str()));
}

// Joins the two parts into one uniform name, null counting as empty: "blur_" and "radius" look up
// "blur_radius".
GLint TYXFilterUtils::getUniformLocation(GLuint program, const char* prefix, const char* name) {
  const std::string full = std::string(prefix ? prefix : "") + (name ? name : "");
  return TYXGLObjects::uniformLocation(program, full.c_str());
}

void TYXFilterUtils::releaseUpload(GLuint texture) { TYXGLObjects::releaseUpload(texture); }

size_t TYXFilterUtils::spareUploadCount() { return TYXGLObjects::spareUploadCount(); }

// Expects 3 bytes per pixel without row padding and leaves the texture bound, unlike
// loadGrayTexture.
GLuint TYXFilterUtils::loadRgbImageTexture(const uint8_t* pixels, int width, int height) {
  return uploadTexture(GL_RGB, GL_RGB, pixels, width, height);
}

GLuint TYXFilterUtils::loadImageTextureFromRgba(const uint8_t* pixels, int width, int height) {
  return uploadTexture(GL_RGBA, GL_RGBA, pixels, width, height);
}

// One byte per pixel, which a shader samples as (L, L, L, 1). Unbinds GL_TEXTURE_2D on the active
// unit before returning.
GLuint TYXFilterUtils::loadGrayTexture(const uint8_t* pixels, int width, int height) {
  const GLuint texture = uploadTexture(GL_LUMINANCE, GL_LUMINANCE, pixels, width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// The texture must already have storage of at least this size, since a sub-image write allocates
// none.
void TYXFilterUtils::writeRgbaTexture(GLuint texture, int width, int height, const uint8_t* rgba) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // RGBA rows are multiples of 4 bytes, so 4 fits any width. It is set explicitly because a
  // caller's 8 would make a 5-pixel row of 20 bytes step 24.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The texture belongs to the framebuffer pool: the caller must not delete it. Its record counts as
// a target, so no other pass gets it until the state is freed.
GLuint TYXFilterUtils::pooledPicture(const uint8_t* rgba, int width, int height) {
  GLuint texture = 0;
  startBindFramebuffer(GL_FRAMEBUFFER, width, height, &texture);
  // Only the record's texture is wanted; left bound, its framebuffer would receive the next draws.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (texture != 0) writeRgbaTexture(texture, width, height, rgba);
  return texture;
}

// Returns the textures in the order Y, U, V. The smart pointer frees only the array of names, not
// the GL textures, and the V texture stays bound.
std::unique_ptr<GLuint[]> TYXFilterUtils::loadYuvTexture(const uint8_t* y, const uint8_t* u,
                                                         const uint8_t* v, int width, int height,
                                                         bool whenDrawn) {
  auto textures = std::make_unique<GLuint[]>(3);
  const int cw = chromaSize(width);
  const int ch = chromaSize(height);
  textures[0] = uploadTexture(GL_LUMINANCE, GL_LUMINANCE, y, width, height, whenDrawn);
  textures[1] = uploadTexture(GL_LUMINANCE, GL_LUMINANCE, u, cw, ch, whenDrawn);
  textures[2] = uploadTexture(GL_LUMINANCE, GL_LUMINANCE, v, cw, ch, whenDrawn);
  return textures;
}

// Returns the decoder's code, 0 for success. A pixel type other than 0 or 1 still returns 0 but
// gives texture 0, so the texture must be checked as well. On failure the sizes are left untouched
// and the texture is set to 0.
int32_t TYXFilterUtils::decodeImageTexture(const std::string& path, GLuint* texture, int* width,
                                           int* height) {
  mv_decode_result decoded = {};
  const int32_t result = mv_thumbnail_decode(path.c_str(), &decoded);
  GLuint made = 0;
  if (result == 0) {
    if (decoded.pixel_type == 1) {
      made = loadImageTextureFromRgba(decoded.pixels, decoded.width, decoded.height);
    } else if (decoded.pixel_type == 0) {
      made = loadRgbImageTexture(decoded.pixels, decoded.width, decoded.height);
    }
    if (width != nullptr) *width = decoded.width;
    if (height != nullptr) *height = decoded.height;
  }
  // Reached on success and failure alike. The uploads above are immediate ones, so GL has its copy
  // by now, and the zeroed struct makes this a free of null if the decoder set no buffer.
  std::free(decoded.pixels);
  if (texture != nullptr) *texture = made;
  return result;
}

// Decodes the file on each call and keeps no record of the path; the returned texture is the
// caller's. Returns 0 for an empty path or a failed decode.
GLuint TYXFilterUtils::loadImageTexture(const std::string& path, int* width, int* height) {
  const char* fn = "loadImageTexture";
  if (path.empty()) {
    TYX_LOG(4, formatModuleLog(kModule, fn,
                               "loadImageTexture-error-99 not (!texture_path.empty() && "
                               "texture_path.size() > 0)"));
    return 0;
  }
  GLuint texture = 0;
  const int32_t result = decodeImageTexture(path, &texture, width, height);
  TYX_LOG(
      1, formatModuleLog(kModule, fn, "mv_thumbnail_decode back:%d path:%s", result, path.c_str()));
  if (result != 0) {
    TYX_LOG(4, formatModuleLog(kModule, fn, "loadImageTexture-error-99 back:%d back:%s", result,
                               path.c_str()));
  }
  return texture;
}

// Counts the caller as a user on a hit and on a load. A hit does not move the entry forward, so
// age means time since loading: after A, B, C, D are loaded and released, using A again does not
// keep a load of E from evicting A.
GLuint TYXFilterUtils::loadCachedImageTexture(const std::string& path, int* width, int* height) {
  auto& cache = imageCache();
  for (auto& entry : cache) {
    if (entry.path == path) {
      if (width != nullptr) *width = entry.width;
      if (height != nullptr) *height = entry.height;
      ++entry.users;
      return entry.texture;
    }
  }
  // Evict the oldest entry that nobody draws with any more; a texture still
  // held by a filter is kept even when the cache is over its size.
  if (cache.size() >= kImageCacheSize) {
    // Walks from the back, where the oldest entries are, stepping before reading because end()
    // holds no entry. At most one entry goes per load, and the break is needed as erase
    // invalidates the iterator.
    for (auto it = cache.end(); it != cache.begin();) {
      --it;
      if (it->users <= 0) {
        glDeleteTextures(1, &it->texture);
        cache.erase(it);
        break;
      }
    }
  }
  int w = 0;
  int h = 0;
  const GLuint texture = loadImageTexture(path, &w, &h);
  // Failed loads are not cached, so the next request tries the file again, and the caller's width
  // and height stay as they were.
  if (texture > 0) {
    cache.push_front(CachedImage{path, texture, w, h, 1});
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
  }
  return texture;
}

void TYXFilterUtils::releaseCachedImageTexture(GLuint texture) {
  if (texture == 0) return;
  auto& cache = imageCache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->texture != texture) continue;
    if (it->users > 0) --it->users;
    // An entry kept over the size while in use goes as soon as it is free.
    if (it->users == 0 && cache.size() > kImageCacheSize) {
      glDeleteTextures(1, &it->texture);
      cache.erase(it);
    }
    return;
  }
}

size_t TYXFilterUtils::cachedImageCount() { return imageCache().size(); }

// Binds a framebuffer of exactly this size and returns its texture, not the framebuffer's name.
// The viewport is left alone, and a reused target still holds its earlier pixels, so the pass must
// set the one and cover or clear the other.
GLuint TYXFilterUtils::startBindFramebuffer(GLenum target, int width, int height, GLuint* texture) {
  // Signed on purpose: a pool of 2 gives -2, meaning nothing to delete, where an unsigned
  // difference would wrap to a huge count.
  long spare = static_cast<long>(fboUintList.size()) - static_cast<long>(kPoolKeep);
  FboRecord* chosen = nullptr;
  std::vector<FboRecord*> kept;
  kept.reserve(fboUintList.size() + 1);
  for (FboRecord* record : fboUintList) {
    // Records of the requested size are kept even when the pool is over its size, and the first
    // free one is chosen. Other sizes go only while free and while there are spares.
    if (record->width == width && record->height == height) {
      kept.push_back(record);
      if (chosen == nullptr && record->state == FboRecord::kFree) chosen = record;
    } else if (spare <= 0 || record->state != FboRecord::kFree) {
      kept.push_back(record);
    } else {
      deleteRecord(record);
      --spare;
    }
  }
  if (chosen == nullptr) {
    TYX_LOG(3, formatModuleLog(kModule, "startBindFramebuffer",
                               "thread[%ld] new fbo pool size[%zu] width[%d] height[%d]",
                               threadId(), kept.size() + 1, width, height));
    chosen = new FboRecord();
    chosen->width = width;
    chosen->height = height;
    // No pass tests depth: without a depth buffer the passes' depth clears
    // cost nothing.
    chosen->renderbuffer =
        createFramebuffer(width, height, false, &chosen->framebuffer, &chosen->texture);
    kept.push_back(chosen);
  }
  // The old list still points at records deleted above; it goes out of scope with `kept`.
  fboUintList.swap(kept);
  // State and frame are set before trimming, so the chosen record, perhaps idle for many frames,
  // cannot be deleted just as it is handed out.
  chosen->state = FboRecord::kTarget;
  chosen->lastFrame = g_poolFrame;
  trimIdleRecords(fboUintList);
  // Bound last, because creating a framebuffer ends with 0 bound.
  glBindFramebuffer(target, chosen->framebuffer);
  if (chosen->texture == 0) {
    TYX_LOG(4, formatModuleLog(kModule, "startBindFramebuffer",
                               "fbo texture is 0 width[%d] height[%d]", width, height));
  }
  if (texture != nullptr) *texture = chosen->texture;
  return chosen->texture;
}

// Makes objects outside the pool: the caller owns the framebuffer, the texture and the returned
// depth renderbuffer, and must delete all three.
GLuint TYXFilterUtils::createFBO(int width, int height, GLuint* framebuffer, GLuint* texture) {
  return createFramebuffer(width, height, true, framebuffer, texture);
}

// Returns the depth renderbuffer's name, 0 without depth; the framebuffer and texture come back
// through the pointers. Texture, framebuffer and renderbuffer bindings end at 0, whatever was
// bound before.
GLuint TYXFilterUtils::createFramebuffer(int width, int height, bool withDepth, GLuint* framebuffer,
                                         GLuint* texture) {
  GLuint fbo = 0;
  GLuint depth = 0;
  GLuint colour = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  if (withDepth) {
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Null data allocates without filling: the pixels are undefined until something is drawn or
  // written.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  // An incomplete framebuffer is only logged; its names are still returned.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    TYX_LOG(4, formatModuleLog(kModule, "createFBO",
                               "-tyx_filter_utils-createFBO fbo wrong fboTextureId:%d", colour));
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (framebuffer != nullptr) *framebuffer = fbo;
  if (texture != nullptr) *texture = colour;
  if (colour == 0) {
    TYX_LOG(4, formatModuleLog(kModule, "createFBO", "fbo wrong fboTextureId:%d", colour));
  }
  return depth;
}

// Setting kFree returns a target to the pool before the frame ends. A texture that is not from the
// pool changes nothing.
void TYXFilterUtils::setFboStateOfTexture(GLuint texture, int32_t state) {
  for (FboRecord* record : fboUintList) {
    if (record->texture == texture) record->state = state;
  }
}

// Finds the framebuffer that draws into a pooled texture, provided the size matches too. 0 means
// none, but it is also the default framebuffer's name, so test it before binding.
GLuint TYXFilterUtils::pooledFramebuffer(GLuint texture, int width, int height) {
  if (texture == 0) return 0;
  for (const FboRecord* record : fboUintList) {
    if (record->texture == texture && record->width == width && record->height == height) {
      return record->framebuffer;
    }
  }
  return 0;
}

// A negative `from` frees every record and starts a new frame; otherwise only records in that
// state are freed. A record lent in frame 5 is free but not idle after the first such call (frame
// 6), and idle after the second (frame 7). Freeing keeps the GL objects and their pixels.
void TYXFilterUtils::freeFboRecords(int32_t from) {
  if (from < 0) ++g_poolFrame;
  for (FboRecord* record : fboUintList) {
    if (from < 0 || record->state == from) record->state = FboRecord::kFree;
  }
}

size_t TYXFilterUtils::idleFramebufferBudget() { return kIdleFramebufferBudget; }

// Ignores states and user counts, so texture names still held elsewhere are dead afterwards. Both
// lists end empty and can be filled again, for example in a new context.
void TYXFilterUtils::recycleFboUintList() {
  TYX_LOG(3, formatModuleLog(kModule, "recycleFboUintList", "recycleFboUintList-01 get_id:%ld",
                             threadId()));
  for (FboRecord* record : fboUintList) deleteRecord(record);
  fboUintList.clear();
  for (auto& entry : imageCache()) glDeleteTextures(1, &entry.texture);
  imageCache().clear();
  TYXGLObjects::deleteContextObjects();
}

void TYXFilterUtils::replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern is found at every position, so the loop would not move forward properly.
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Steps over the inserted text, so a replacement containing the pattern is not replaced again:
    // "a" to "aa" turns "aba" into "aabaa" and ends.
    pos += to.size();
  }
}

// Builds the macros that link one shader function to the one before it: for n = 2, INPUT becomes
// FUNCNAME2 and FUNCNAME becomes FUNCNAME3. The #undef lines come first because GLSL rejects
// redefining a macro with different text.
std::string TYXFilterUtils::chainDefines(int n) {
  std::string text = "#undef INPUT \n#undef FUNCNAME \n";
  if (n == 0) {
    text += "#define INPUT FUNCNAME \n";
  } else {
    text += "#define INPUT FUNCNAME" + std::to_string(n) + "\n";
  }
  // Ends without a line break, so the text appended after it must begin with one or it becomes
  // part of the macro.
  text += "#define FUNCNAME FUNCNAME" + std::to_string(n + 1);
  return text;
}
