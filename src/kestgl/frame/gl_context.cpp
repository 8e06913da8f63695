#include "frame/gl_context.h"

#include "frame/module_state.h"
#include "win32/window.h"

// There is no OpenGL window system under the module yet: no main context can
// be made, so the module always starts in software mode.
std::uint32_t createMainGLContext() { return 0; }

void releaseMainGLContext() { mainContext = MainGLContext{}; }

std::int32_t surfaceWindowProc(std::uint32_t window, std::uint32_t msg, std::uint32_t wParam,
                               std::int32_t lParam) {
    return win::defWindowProc(window, msg, wParam, lParam);
}

namespace {
// No texture can be updated before textures exist: the caller's texture
// handle is taken off the stack and nil answered in the session's place.
int updateTextureFromRgb(Machine* m, const std::uint8_t*, int, int) {
    Host().HostPop(m);
    Host().HostSetStack(m, 0, NIL_VALUE);
    return 0;
}
}  // namespace

tark::TextureUpdateFn textureUpdateService() { return updateTextureFromRgb; }
