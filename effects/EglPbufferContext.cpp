#include "effects/EglPbufferContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

namespace {

// The process's one surfaceless display, initialised on first use and kept for the process's
// life: terminating it would unload the driver under other users' feet (EGL displays are
// per process, not per caller) and leave its one-time allocations behind.
EGLDisplay SharedDisplay() {
    static std::mutex lock;
    static EGLDisplay display = EGL_NO_DISPLAY;
    std::lock_guard guard(lock);
    if (display == EGL_NO_DISPLAY) {
        EGLDisplay candidate = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (candidate != EGL_NO_DISPLAY && eglInitialize(candidate, nullptr, nullptr)) display = candidate;
    }
    return display;
}

EGLConfig ChooseConfig(EGLDisplay display) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return nullptr;
    return config;
}

bool FitsPbuffer(EGLDisplay display, EGLConfig config, int width, int height) {
    EGLint maxWidth = 0, maxHeight = 0;
    return eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_WIDTH, &maxWidth) &&
           eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_HEIGHT, &maxHeight) && width <= maxWidth &&
           height <= maxHeight;
}

}  // namespace

std::unique_ptr<EglPbufferContext> EglPbufferContext::Create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto result = std::make_unique<EglPbufferContext>(Key{});
    result->display_ = SharedDisplay();
    if (result->display_ == EGL_NO_DISPLAY) return nullptr;
    EGLDisplay display = result->display_;
    EGLConfig config = ChooseConfig(display);
    if (!config || !FitsPbuffer(display, config, width, height)) return nullptr;
    const EGLenum previousApi = eglQueryAPI();
    eglBindAPI(EGL_OPENGL_API);
    result->context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    eglBindAPI(previousApi);
    if (result->context_ == EGL_NO_CONTEXT) return nullptr;
    result->config_ = config;
    if (!result->Resize(width, height)) return nullptr;
    return result;
}

bool EglPbufferContext::Resize(int width, int height) {
    if (width <= 0 || height <= 0 || !FitsPbuffer(display_, config_, width, height)) return false;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display_, config_, size);
    if (surface == EGL_NO_SURFACE) return false;
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    surface_ = surface;
    width_ = width;
    height_ = height;
    return true;
}

EglPbufferContext::~EglPbufferContext() {
    if (display_ == EGL_NO_DISPLAY) return;
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
}

EglPbufferContext::Current EglPbufferContext::MakeCurrent() {
    Current current;
    current.api_ = eglQueryAPI();
    eglBindAPI(EGL_OPENGL_API);
    current.display_ = eglGetCurrentDisplay();
    current.draw_ = eglGetCurrentSurface(EGL_DRAW);
    current.read_ = eglGetCurrentSurface(EGL_READ);
    current.context_ = eglGetCurrentContext();
    current.ownDisplay_ = display_;
    current.made_ = eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
    if (!current.made_) eglBindAPI(current.api_);
    return current;
}

EglPbufferContext::Current::Current(Current&& other) noexcept
    : made_(other.made_), ownDisplay_(other.ownDisplay_), display_(other.display_), draw_(other.draw_),
      read_(other.read_), context_(other.context_), api_(other.api_) {
    other.made_ = false;
}

EglPbufferContext::Current::~Current() {
    if (!made_) return;
    if (context_ == EGL_NO_CONTEXT) eglMakeCurrent(ownDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else eglMakeCurrent(display_, draw_, read_, context_);
    eglBindAPI(api_);
}
