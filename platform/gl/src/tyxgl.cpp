/*
 * Makes OpenGL contexts through EGL without a window or surface. Control runs from opening the
 * display through choosing a config and creating a context to making it current, and only then to
 * GLEW, which loads its entry points from the current context. StandaloneContext runs these steps
 * in that order and destroys the context if a later one fails. Two atomic function pointers can
 * replace the display and binding steps of the free functions, while StandaloneContext binds
 * through the real function.
 */
#include "tyxgl.h"

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tyxgl {
namespace {

std::atomic<MakeCurrentFn> g_makeCurrentOverride{nullptr};
std::atomic<OpenDisplayFn> g_openDisplayOverride{nullptr};

bool realMakeCurrent(Display display, Context context) {
  return eglMakeCurrent(static_cast<EGLDisplay>(display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context)) == EGL_TRUE;
}

// Held while the display opens, so that an opening ahead and the one a
// context needs do not load the driver side by side.
std::mutex g_openMutex;

Display realOpenDisplay() {
  std::lock_guard<std::mutex> lk(g_openMutex);
  // The call belongs to an EGL extension, so its address is looked up at run time.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return nullptr;
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return nullptr;
  EGLint major = 0;
  EGLint minor = 0;
  // Initialising a display again is allowed by EGL and has no effect beyond returning the version,
  // so repeated openings work.
  if (eglInitialize(display, &major, &minor) != EGL_TRUE) return nullptr;
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return nullptr;
  return display;
}

}  // namespace

Display openDisplay() {
  if (OpenDisplayFn fn = g_openDisplayOverride.load()) return fn();
  return realOpenDisplay();
}

// Calls the real opening, so an override is not consulted here. The result can be dropped because
// a later opening gets the same display from EGL.
DisplayAhead::DisplayAhead() : thread_([] { realOpenDisplay(); }) {}

DisplayAhead::~DisplayAhead() { thread_.join(); }

bool choosePixelFormat(Display display, Config* config) {
  *config = nullptr;
  // The sizes are minimums. A surface type of 0 lifts EGL's default demand for a config that can
  // draw to windows.
  const EGLint attributes[] = {
      EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
      EGL_DEPTH_SIZE, 16, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
      EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig chosen = nullptr;
  EGLint count = 0;
  // EGL reports success even when no config matches, so the count is tested as well.
  if (eglChooseConfig(static_cast<EGLDisplay>(display), attributes, &chosen, 1, &count) != EGL_TRUE ||
      count < 1) {
    return false;
  }
  *config = chosen;
  return true;
}

Context createContext(Display display, Config config) {
  // The bound API is per thread, and the display may have been opened on
  // another thread.
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(static_cast<EGLDisplay>(display),
                                        config ? static_cast<EGLConfig>(config) : EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, attributes);
  return context == EGL_NO_CONTEXT ? nullptr : context;
}

Context currentContext() { return eglGetCurrentContext(); }

bool isCurrent(Context context) {
  return context != nullptr && currentContext() == context;
}

bool makeCurrent(Display display, Context context) {
  if (MakeCurrentFn fn = g_makeCurrentOverride.load()) return fn(display, context);
  return realMakeCurrent(display, context);
}

void releaseCurrent(Display display) {
  if (display == nullptr) return;
  eglMakeCurrent(static_cast<EGLDisplay>(display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// EGL puts off destroying a context while it is current, hence the release first. Null handles are
// ignored, so an empty StandaloneContext can be destroyed.
void destroyContext(Display display, Context context) {
  if (display == nullptr || context == nullptr) return;
  if (isCurrent(context)) releaseCurrent(display);
  eglDestroyContext(static_cast<EGLDisplay>(display), static_cast<EGLContext>(context));
}

unsigned lastError() { return static_cast<unsigned>(eglGetError()); }

bool initGlew() {
  const GLenum result = glewInit();
  if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) return false;
  // The version flag is filled in by glewInit, so it can be read only after that call.
  return GLEW_VERSION_3_2 ? true : false;
}

void terminateWindowSystem() { glfwTerminate(); }

void overrideMakeCurrent(MakeCurrentFn fn) { g_makeCurrentOverride.store(fn); }

void overrideOpenDisplay(OpenDisplayFn fn) { g_openDisplayOverride.store(fn); }

StandaloneContext::~StandaloneContext() { destroyContext(display_, context_); }

bool StandaloneContext::create(std::string* error) {
  auto fail = [error](const char* text) {
    if (error) *error = text;
    return false;
  };
  // A repeated call after success keeps the existing context and does not make it current again.
  if (context_) return true;
  display_ = openDisplay();
  if (!display_) return fail("no surfaceless EGL display");
  Config config = nullptr;
  // The result may be ignored: on failure config stays null, and createContext then asks for a
  // context without config.
  choosePixelFormat(display_, &config);
  Context context = createContext(display_, config);
  if (!context) return fail("eglCreateContext failed");
  if (!realMakeCurrent(display_, context)) {
    destroyContext(display_, context);
    return fail("eglMakeCurrent failed");
  }
  if (!initGlew()) {
    destroyContext(display_, context);
    return fail("GLEW initialisation failed or OpenGL below 3.2");
  }
  // Stored only after every step has succeeded, so valid() stays false after a failure and the
  // destructor has no context to destroy.
  context_ = context;
  return true;
}

bool StandaloneContext::makeCurrent() {
  return context_ != nullptr && (isCurrent(context_) || realMakeCurrent(display_, context_));
}

void StandaloneContext::release() {
  // Does nothing before create has succeeded, or when the context is not current on this thread.
  if (isCurrent(context_)) releaseCurrent(display_);
}

}  // namespace tyxgl
