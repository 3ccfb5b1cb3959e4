// The hidden OpenGL context: the steps of making it, one call each, so that a
// caller can keep its own order, messages and retries; and a one-call context
// for test programs.
//
// Mapping: the "device context" is an EGL display on the surfaceless platform,
// the "pixel format" an EGL config, the context an OpenGL compatibility-profile
// context made current without a surface. Handles are opaque here so that
// callers need no EGL header.
#pragma once

#include <string>
#include <thread>

namespace tyxgl {

using Display = void*;
using Config = void*;
using Context = void*;

// Opens and initialises the surfaceless EGL display and binds the OpenGL API.
// Returns the display (shared by the process, never terminated) or null.
Display openDisplay();

// Opens the display on a thread of its own while it lives, so that a
// context made meanwhile finds the driver loaded (most of the cost of its
// first context); openDisplay waits for that thread's opening. Its end
// waits for the thread: it must end before the process's exit handlers,
// some of which the driver adds while it loads.
class DisplayAhead {
 public:
  DisplayAhead();
  ~DisplayAhead();
  DisplayAhead(const DisplayAhead&) = delete;
  DisplayAhead& operator=(const DisplayAhead&) = delete;

 private:
  std::thread thread_;
};

// Chooses an RGBA 8-bit config with a 16-bit depth buffer that renders desktop
// OpenGL. Returns false (config set to null) when the display has none.
bool choosePixelFormat(Display display, Config* config);

// Creates a compatibility-profile context; a null config makes a context
// without config. Returns null on failure (see lastError).
Context createContext(Display display, Config config);

// The context current on the calling thread, null when none.
Context currentContext();

// True when `context` is current on the calling thread.
bool isCurrent(Context context);

// Makes `context` current on the calling thread without a surface. Fails when
// the context is current on another thread.
bool makeCurrent(Display display, Context context);

// Leaves the calling thread without a current context.
void releaseCurrent(Display display);

// Destroys a context (released from the calling thread first if current there).
void destroyContext(Display display, Context context);

// The EGL error of the last call on this thread (EGL_SUCCESS is 0x3000).
unsigned lastError();

// Initialises GLEW for the current context. GLEW built for GLX returns
// GLEW_ERROR_NO_GLX_DISPLAY after it has loaded every entry point; that counts
// as success. Also requires OpenGL 3.2. Returns true on success.
bool initGlew();

// Ends the windowing library (GLFW) after GLEW could not be initialised.
void terminateWindowSystem();

// Replaces makeCurrent by `fn` (null restores the real one), so that a test can
// make the attempt to bind a context fail.
using MakeCurrentFn = bool (*)(Display display, Context context);
void overrideMakeCurrent(MakeCurrentFn fn);

// Replaces openDisplay by `fn` (null restores the real one), so that a test
// can make the display step fail.
using OpenDisplayFn = Display (*)();
void overrideOpenDisplay(OpenDisplayFn fn);

// One context for a whole test program: made and current on the constructing
// thread, GLEW initialised; released and destroyed by the destructor.
class StandaloneContext {
 public:
  StandaloneContext() = default;
  ~StandaloneContext();
  StandaloneContext(const StandaloneContext&) = delete;
  StandaloneContext& operator=(const StandaloneContext&) = delete;

  // Makes the context. Returns false with a reason in `error` on failure.
  bool create(std::string* error = nullptr);

  // True once create succeeded.
  bool valid() const { return context_ != nullptr; }

  // Makes the context current on the calling thread (after it was released
  // from the thread that held it). Returns false on failure.
  bool makeCurrent();

  // Releases the context from the calling thread.
  void release();

 private:
  Display display_ = nullptr;
  Context context_ = nullptr;
};

}  // namespace tyxgl
