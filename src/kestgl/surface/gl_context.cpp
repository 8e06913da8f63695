/*
 * Sets up and tears down a 1 by 1 child window with the main OpenGL context, and handles the
 * messages of surface windows. CreateMainGLContext records its handles in gMainContext;
 * EnsureGLContext falls back on them when no context is current, and ReleaseMainGLContext frees
 * and resets them. The window procedure posts input on to the parent window and tells the host
 * when a surface window is destroyed.
 */
#include "surface/gl_context.h"

#include <GL/gl.h>

#include "host/log.h"
#include "host/module_state.h"
#include "surface/pixel_format.h"
#include "surface/surface_state.h"
#include "wgl/wgl.h"
#include "win32/gdi.h"
#include "win32/message.h"
#include "win32/window.h"

std::uint32_t CreateMainGLContext() {
    win::Hwnd window = win::createWindow(0, "tarkGL", "tarkGL", win::STYLE_CHILD, 0, 0, 1, 1,
                                         gHostWindow, 0, gModuleInstance, nullptr);
    gdi::Hdc dc = gdi::getDC(window);

    // ChoosePixelFormat takes these by address; the values they hold afterwards are the ones
    // recorded and logged below.
    int colour = -1, depth = -1, dbl = 1, accel = 1;
    int format = ChoosePixelFormat(dc, &colour, &depth, &dbl, &accel);
    if (format == 0) {
        hostLog(kLogInfo, "****        Unable to select a pixel format for OpenGL         ****\n");
        return 0;
    }
    wgl::PixelFormatDescriptor empty{};
    // WGL creates a context only for a device context whose pixel format is already set, so this
    // must precede createContext.
    if (!wgl::setPixelFormat(dc, format, &empty)) {
        hostLog(kLogInfo, "****         Can't Set The PixelFormat for OPENGL !!!          ****\n");
        return 0;
    }

    gMainContext.pixelFormat = format;
    gMainContext.colourBits = colour;
    gMainContext.depthBits = depth;
    gMainContext.doubleBuffered = dbl;
    gMainContext.deviceContext = dc;
    gMainContext.window = window;
    gMainContext.glContext = wgl::createContext(dc);
    if (wgl::getCurrentContext() != gMainContext.glContext)
        wgl::makeCurrent(dc, gMainContext.glContext);

    wgl::PixelFormatDescriptor chosen{};
    wgl::describePixelFormat(dc, format, sizeof chosen, &chosen);
    // gMainContext is already filled in here, so after this refusal ReleaseMainGLContext still
    // finds the context and window to free.
    if (IsGenericSoftwareFormat(chosen.flags)) {
        hostLog(kLogInfo, "**** Generic Software                                          ****\n");
        return 0;
    }
    // Generic software was ruled out above, so this one flag is enough to tell an MCD from an ICD
    // driver.
    if (chosen.flags & wgl::FORMAT_GENERIC_ACCELERATED)
        hostLog(kLogInfo, "**** MCD ACCELERATED                                           ****\n");
    else
        hostLog(kLogInfo, "**** ICD ACCELERATED                                           ****\n");
    hostLog(kLogInfo, "**** Color  : %d                                               ****\n",
            colour);
    hostLog(kLogInfo, "**** Depth  : %d                                               ****\n",
            depth);
    if (dbl)
        hostLog(kLogInfo, "**** Buffer : double                                           ****\n");
    else
        hostLog(kLogInfo, "**** Buffer : simple                                           ****\n");
    return gMainContext.glContext;
}

void ReleaseMainGLContext() {
    if (gMainContext.glContext) {
        // The context is detached from the thread before it is deleted.
        if (!wgl::makeCurrent(0, 0))
            hostLog(kLogError, "------ Can't set the current rendering context to NULL ! ------\n");
        if (wgl::deleteContext(gMainContext.glContext))
            hostLog(kLogError, "--> mainglrc released : OK\n");
        else
            hostLog(kLogError, "------ Can't delete the MAIN rendering context ! ------\n");
    }
    // Releasing a device context needs the window it came from, so the window is destroyed after
    // this step.
    if (gMainContext.deviceContext) {
        if (gdi::releaseDC(gMainContext.window, gMainContext.deviceContext))
            hostLog(kLogError, "--> mainhdc released : OK\n");
        else
            hostLog(kLogError, "------ Can't release the MAIN device context ! ------\n");
    }
    if (gMainContext.window) {
        if (win::destroyWindow(gMainContext.window))
            hostLog(kLogError, "--> mainhwnd released : OK\n");
        else
            hostLog(kLogError, "------ Can't destroy the MAIN window ! ------\n");
    }
    // Back to the default state, so old handles are neither released a second time nor made
    // current by EnsureGLContext.
    gMainContext = MainGLContext{};
}

namespace {

bool forwardedUnchanged(std::uint32_t msg) {
    switch (msg) {
        case win::MSG_SETFOCUS:
        case win::MSG_KILLFOCUS:
        case win::MSG_PAINT:
        case win::MSG_KEYDOWN:
        case win::MSG_KEYUP:
        case win::MSG_CHAR:
        case win::MSG_CAPTURECHANGED: return true;
        default: return false;
    }
}

// x in the low 16 bits, y in the high ones; masking x keeps a negative x
// from spilling into y.
std::int32_t packPoint(std::int32_t x, std::int32_t y) {
    // The point (-1, 2) packs to 0x0002FFFF; without the mask it would become 0xFFFFFFFF and y
    // would be lost.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(x) & 0xFFFFu) |
                                     (static_cast<std::uint32_t>(y) << 16));
}

}  // namespace

std::int32_t SurfaceWindowProcedure(std::uint32_t window, std::uint32_t msg, std::uint32_t wParam,
                                    std::int32_t lParam) {
    win::Hwnd parent = win::getParent(window);
    // With no parent there is nowhere to post to. While gSurfaceWindowsLive is off, a destroyed
    // window also skips the host call below and gets only the default handling.
    if (!parent || !gSurfaceWindowsLive) return win::defWindowProc(window, msg, wParam, lParam);
    if (msg == win::MSG_CREATE) {
        win::setWindowLong(window, win::WINDOW_LONG_USERDATA, lParam);
        return 0;
    }
    if (msg == win::MSG_DESTROY) {
        // However the destruction began, the host's surface object goes with its window; it is
        // looked up by the window handle.
        Host().HostDeleteObjectByHandle(gMachine, gObjTypeSurface, window);
        return 0;
    }
    if (forwardedUnchanged(msg)) {
        // Posted rather than sent, so this procedure does not wait for the parent; the message
        // still reaches defWindowProc below.
        win::postMessage(parent, msg, wParam, lParam);
    } else if (msg >= win::MSG_MOUSEFIRST && msg <= win::MSG_MOUSELAST) {
        // The 16-bit casts restore the sign: an x of 0xFFFB, left of the window, becomes -5 and
        // not 65531.
        win::Point p{static_cast<std::int16_t>(lParam & 0xFFFF),
                     static_cast<std::int16_t>((lParam >> 16) & 0xFFFF)};
        win::mapWindowPoints(window, parent, &p, 1);
        win::postMessage(parent, msg, wParam, packPoint(p.x, p.y));
    }
    return win::defWindowProc(window, msg, wParam, lParam);
}

bool EnsureGLContext() {
    // Without a current context Mesa answers no version string.
    if (glGetString(GL_VERSION)) return true;
    if (!gMainContext.glContext) return false;
    // Success from makeCurrent alone is not enough: the version string is asked for again to
    // confirm that OpenGL answers.
    return wgl::makeCurrent(gMainContext.deviceContext, gMainContext.glContext) &&
           glGetString(GL_VERSION) != nullptr;
}
