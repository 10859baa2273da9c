/*
 * Reports the GL_RENDERER string by opening an EGL display, making an OpenGL ES 2 context current
 * without any surface, and reading glGetString. EglDisplay and CurrentContext are RAII holders,
 * released in reverse order on return. Each failing step returns no value. start_gl_renderer_query
 * runs the same query on its own thread through std::async.
 */
#include "platform/gl_renderer.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

namespace telmor::platform {
namespace {

class EglDisplay {
  public:
    // A display without a window system first (it opens no connection to one); drivers without
    // it get the default display.
    EglDisplay() {
        // eglGetPlatformDisplayEXT is an extension entry point, so it is looked up at run time and
        // may be null.
        auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_display != nullptr &&
            initialise(get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)))
            return;
        initialise(eglGetDisplay(EGL_DEFAULT_DISPLAY));
    }
    ~EglDisplay() {
        if (display_ != EGL_NO_DISPLAY)
            eglTerminate(display_);
    }
    EglDisplay(const EglDisplay&) = delete;
    EglDisplay& operator=(const EglDisplay&) = delete;
    EGLDisplay get() const { return display_; }

  private:
    // A display is kept only once eglInitialize succeeds. Because of this, a failed surfaceless
    // attempt leaves display_ as EGL_NO_DISPLAY for the fallback, and the destructor terminates
    // only an initialised display.
    bool initialise(EGLDisplay display) {
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
            return false;
        display_ = display;
        return true;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
};

class CurrentContext {
  public:
    explicit CurrentContext(EGLDisplay display) : display_(display) {
        if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE)
            return;
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        // Passing EGL_NO_CONFIG_KHR and binding no surfaces needs configless and surfaceless
        // context support. A driver without that support fails at this point, and the query then
        // gives nothing.
        context_ = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context_ != EGL_NO_CONTEXT &&
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
            eglDestroyContext(display, context_);
            context_ = EGL_NO_CONTEXT;
        }
    }
    ~CurrentContext() {
        if (context_ == EGL_NO_CONTEXT)
            return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        // eglReleaseThread drops this thread's per-thread EGL state, since the query may be
        // running on a thread of its own.
        eglReleaseThread();
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    explicit operator bool() const { return context_ != EGL_NO_CONTEXT; }

  private:
    EGLDisplay display_;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::optional<std::string> query_gl_renderer() {
    EglDisplay display;
    if (display.get() == EGL_NO_DISPLAY)
        return std::nullopt;
    CurrentContext context(display.get());
    if (!context)
        return std::nullopt;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr)
        return std::nullopt;
    return std::string(renderer);
}

std::future<std::optional<std::string>> start_gl_renderer_query() {
    return std::async(std::launch::async, query_gl_renderer);
}

}  // namespace telmor::platform
