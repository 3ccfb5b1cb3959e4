// Static OpenGL helpers of the render pipeline: programs, texture uploads,
// the process-wide framebuffer pool and the background-picture cache.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One pooled off-screen framebuffer with its colour texture.
struct FboRecord {
  enum State : int32_t { kFree = 0, kTarget = 1, kInput = 2, kDeleting = 3 };
  int32_t width = 0;
  int32_t height = 0;
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  GLuint texture = 0;
  int32_t state = kFree;
  // The pool's frame count when it was last bound.
  uint64_t lastFrame = 0;
};

class TYXFilterUtils {
 public:
  // The framebuffer pool, in creation order. Owned here; unguarded, used by
  // the rendering thread only.
  static std::vector<FboRecord*> fboUintList;

  // glViewport with the same values.
  static void selfViewport(GLint x, GLint y, GLsizei width, GLsizei height);
  // Drains glGetError, logging each error as a warning labelled `mark`.
  static void check_glError(const char* mark);
  // Logs a GL error code with its name and the place; aborts nothing.
  static void abort_gl_error(GLenum code, const char* file, int line);

  // Compiles `source` behind the version line; the shader name, or 0.
  static GLuint compileShader(const std::string& source, GLenum type);
  // Compiles, links and validates a program (left in use); its name, or 0.
  // `name` only labels the diagnostics.
  static GLuint createProgram(const std::string& vertexSource, const std::string& fragmentSource,
                              const char* name);
  // Writes the diagnostics of a program that failed at `stage`.
  static void log_error(const std::string& vertexSource, const std::string& fragmentSource,
                        const char* name, GLenum error, GLuint program, GLuint vertexShader,
                        GLuint fragmentShader, const char* stage);
  // The location of uniform `prefix` followed by `name`, looked up once per
  // shared program (TYXGLObjects::uniformLocation).
  static GLint getUniformLocation(GLuint program, const char* prefix, const char* name);

  // Uploads tightly packed pixels (any width) into a new texture, which the
  // caller owns. RGB and RGBA leave it bound; gray unbinds GL_TEXTURE_2D.
  // Gives back a texture made by the uploads here once its picture is done
  // with: a few are kept, per context, and refilled by a later upload of the
  // same kind and size instead of allocating anew. Any other texture is
  // deleted. Needs the context current.
  static void releaseUpload(GLuint texture);
  // The number of textures kept for refilling in the current context.
  static size_t spareUploadCount();
  static GLuint loadRgbImageTexture(const uint8_t* pixels, int width, int height);
  static GLuint loadImageTextureFromRgba(const uint8_t* pixels, int width, int height);
  static GLuint loadGrayTexture(const uint8_t* pixels, int width, int height);
  // Uploads planar YUV 4:2:0 (chroma planes ((width+1)/2) x ((height+1)/2));
  // returns a new array {y, u, v} owned by the caller. With `whenDrawn` the
  // planes go into the textures only when a draw first binds them
  // (TYXGLObjects::fillUpload), so that they stay valid until then or until
  // TYXGLObjects::dropUnfilledUploads.
  static std::unique_ptr<GLuint[]> loadYuvTexture(const uint8_t* y, const uint8_t* u,
                                                  const uint8_t* v, int width, int height,
                                                  bool whenDrawn = false);
  // Chroma plane size of a YUV 4:2:0 picture of that luma size.
  static int chromaSize(int lumaSize) { return (lumaSize + 1) / 2; }
  // The chroma planes of a YUV 4:2:0 picture held in one buffer, as the
  // editing library hands it over: U right after the luma plane, V after U.
  static void yuvPlanes(const uint8_t* picture, int width, int height, const uint8_t** u,
                        const uint8_t** v) {
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chroma = static_cast<size_t>(chromaSize(width)) *
                          static_cast<size_t>(chromaSize(height));
    *u = picture + luma;
    *v = picture + luma + chroma;
  }
  // Writes `rgba` (width x height, rows tightly packed) over the whole of an
  // RGBA texture of that size.
  static void writeRgbaTexture(GLuint texture, int width, int height, const uint8_t* rgba);
  // A free pooled framebuffer of that size (now in use, bound to nothing)
  // whose texture holds `rgba`; its colour texture, 0 when none was made.
  static GLuint pooledPicture(const uint8_t* rgba, int width, int height);

  // Decodes an image file with the editing library's decoder and uploads it
  // (pixel type 1 as RGBA, 0 as RGB, other types give texture 0). Returns the
  // decoder's result; on 0 the size is written to the non-null out-values.
  static int32_t decodeImageTexture(const std::string& path, GLuint* texture, int* width,
                                    int* height);
  // Decodes an image file into a new texture owned by the caller; 0 on
  // failure, when width and height are left unchanged (either may be null).
  static GLuint loadImageTexture(const std::string& path, int* width, int* height);
  // A texture from the picture cache (loaded on a miss). The cache owns it;
  // every call that returns a texture counts one user, to be ended with
  // releaseCachedImageTexture. Entries in use are never evicted.
  static GLuint loadCachedImageTexture(const std::string& path, int* width, int* height);
  // Ends one use of a cached texture; unknown names are ignored.
  static void releaseCachedImageTexture(GLuint texture);
  // Number of entries in the picture cache (in use or not).
  static size_t cachedImageCount();

  // Binds a free pooled framebuffer of that size to `target` (state 1) and
  // returns its colour texture, also written to `texture` when given. The
  // pool keeps ownership. Free records bound in neither this frame nor the
  // one before are kept within a byte budget, least recently used deleted
  // first, whatever their size.
  static GLuint startBindFramebuffer(GLenum target, int width, int height,
                                     GLuint* texture = nullptr);
  // Creates a framebuffer with a depth renderbuffer and an RGBA colour
  // texture; writes the framebuffer and texture names, returns the
  // renderbuffer. The caller owns all three.
  static GLuint createFBO(int width, int height, GLuint* framebuffer, GLuint* texture);
  // As createFBO, with the depth renderbuffer only when `withDepth`; returns
  // 0 without one. The pool's framebuffers have none. The caller owns all.
  static GLuint createFramebuffer(int width, int height, bool withDepth, GLuint* framebuffer,
                                  GLuint* texture);
  // Sets the state of every pool record whose colour texture is `texture`.
  static void setFboStateOfTexture(GLuint texture, int32_t state);
  // The framebuffer of the pool record whose colour texture is `texture`
  // and whose size is width x height; 0 if there is none.
  static GLuint pooledFramebuffer(GLuint texture, int width, int height);
  static bool pooledAtSize(GLuint texture, int width, int height) {
    return pooledFramebuffer(texture, width, height) != 0;
  }
  // Sets every pool record in state `from` (any state when from < 0) to free;
  // freeing them all starts a new frame of the pool.
  static void freeFboRecords(int32_t from = -1);
  // Bytes of the idle records that the pool keeps at most.
  static size_t idleFramebufferBudget();
  // The pipeline's one release: deletes the whole pool, the picture cache
  // and every object TYXGLObjects keeps for the current context. Needs the
  // context current.
  static void recycleFboUintList();

  // Replaces every occurrence of `from` (not empty) in `text` by `to`.
  static void replaceAll(std::string& text, const std::string& from, const std::string& to);
  // The define block that chains snippet n to snippet n + 1.
  static std::string chainDefines(int n);
};

// Logs pending GL errors with the file and line of the check.
#define TYX_CHECK_GL()                                                  \
  do {                                                                  \
    for (GLenum tyx_gl_err_ = glGetError(); tyx_gl_err_ != GL_NO_ERROR; \
         tyx_gl_err_ = glGetError())                                    \
      TYXFilterUtils::abort_gl_error(tyx_gl_err_, __FILE__, __LINE__);  \
  } while (0)
