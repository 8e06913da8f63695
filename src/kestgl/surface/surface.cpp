/*
 * Makes and tears down OpenGL surfaces, each a four-word machine block over a window, its device
 * context and its context. LoadSurfaces has to run first: it registers the window class that
 * windowed surfaces use and hands destroySurface to the machine as callback. Both creators go
 * window, attachContext, block, and give back what they hold when a step fails. They leave
 * gWindowedSurfaceCount to their callers, while destroySurface lowers it. gMainContext supplies
 * the pixel format and shared lists, and is made current again after a teardown.
 */
#include "surface/surface.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>

#include "host/host_object.h"
#include "host/log.h"
#include "host/module_state.h"
#include "surface/gl_context.h"
#include "surface/surface_state.h"
#include "wgl/wgl.h"
#include "win32/display.h"
#include "win32/gdi.h"
#include "win32/window.h"

using tark::HandleOf;
using tark::IsRef;

void LoadSurfaces() {
    gWindowedSurfaceCount = 0;
    gFullscreenActive = 0;
    gSoftwareSurfaceWords.clear();
    gObjTypeSurface = Host().HostRegisterType(0, 0, destroySurface, "OBJTYPESURFACE");
    win::WindowClass wc;
    // Without this style Windows sends the class's windows no double-click messages.
    wc.style = win::CLASS_DBLCLKS;
    wc.proc = SurfaceWindowProcedure;
    wc.instance = gModuleInstance;
    wc.cursor = win::loadCursor(0, win::CURSOR_ARROW);
    wc.name = "tarkGL";
    win::registerClass(wc);
    gSurfaceWindowsLive = true;
}

void UnloadSurfaces() {
    // Windows refuses to unregister a class while windows of it exist, so the windowed surfaces
    // have to be destroyed before this.
    if (win::unregisterClass("tarkGL", gModuleInstance)) {
        hostLog(kLogError, "--> class tarkGL unregistred : OK\n");
    } else {
        hostLog(kLogError, "----> Could Not Unregister Class !\n");
        gModuleInstance = 0;
    }
    gSurfaceWindowsLive = false;
}

namespace {

std::uint32_t present(Word w) { return isPresent(w) ? w : 0; }

// Gives back what a surface under construction already holds.
void releaseSurfaceParts(gdi::Hdc dc, wgl::Hglrc context, win::Hwnd window) {
    // A part passed as 0 is skipped. The order matters: the context is unbound before it is
    // deleted, and the device context is released while its window still exists. The main context
    // comes back last, because the steps above or attachContext may have left none current.
    if (context) {
        wgl::makeCurrent(0, 0);
        wgl::deleteContext(context);
    }
    if (dc) gdi::releaseDC(window, dc);
    if (window) win::destroyWindow(window);
    if (gMainContext.glContext)
        wgl::makeCurrent(gMainContext.deviceContext, gMainContext.glContext);
}

// The device context, pixel format and shared OpenGL context of a new
// surface window, made current; 0 when the context cannot be made or made
// current (its buffer may be too large to have), the context then deleted.
wgl::Hglrc attachContext(win::Hwnd window, gdi::Hdc* dc) {
    *dc = gdi::getDC(window);
    // The index alone selects the format, so the descriptor can stay zeroed. The format must be
    // set before createContext, and Windows lets a window's format be set only once.
    wgl::PixelFormatDescriptor empty{};
    wgl::setPixelFormat(*dc, gMainContext.pixelFormat, &empty);
    wgl::Hglrc context = wgl::createContext(*dc);
    // On this path *dc is already set, so the caller still has a device context to release.
    if (!context) return 0;
    if (wgl::getCurrentContext() != context && !wgl::makeCurrent(*dc, context)) {
        wgl::deleteContext(context);
        return 0;
    }
    // Shares the main context's display lists and textures. It is done at once, while the new
    // context has no lists of its own, as wglShareLists demands.
    wgl::shareLists(gMainContext.glContext, context);
    return context;
}

// On -1 nothing was stored, and the caller still owns all three handles.
BlockHandle newSurfaceBlock(Machine* m, Word marker, gdi::Hdc dc, wgl::Hglrc context,
                            win::Hwnd window) {
    auto& h = Host();
    BlockHandle b = h.HostAllocBlock(m, ObjSurface::kWords, tark::BLOCK_RAW);
    if (b == -1) return -1;
    h.HostStoreField(m, b, ObjSurface::kMarker, marker);
    h.HostStoreField(m, b, ObjSurface::kDeviceContext, dc);
    h.HostStoreField(m, b, ObjSurface::kContext, context);
    h.HostStoreField(m, b, ObjSurface::kWindow, window);
    return b;
}

void leaveFullscreen() {
    win::changeDisplayMode(nullptr, 0);
    gFullscreenActive = 0;
}

}  // namespace

int hostWindowType() { return Host().HostFindType("OBJTYPWINDOW"); }
int hostBitmapType() { return Host().HostFindType("OBJTYPBITMAP"); }

BlockHandle createWindowedGLSurface(Machine* m, int width, int height, std::uint32_t* window) {
    // The window is a child of gHostWindow. *window is written before the later steps, so it is
    // only meaningful when the answer is not -1. On success the new surface's context is left
    // current.
    win::Hwnd hwnd = win::createWindow(0, "tarkGL", "tarkGL", win::STYLE_CHILD, 0, 0, width, height,
                                       gHostWindow, 0, gModuleInstance, nullptr);
    if (window) *window = hwnd;
    if (!hwnd) return -1;
    win::showWindow(hwnd, win::SHOW_NORMAL);
    win::updateWindow(hwnd);
    gdi::Hdc dc = 0;
    wgl::Hglrc context = attachContext(hwnd, &dc);
    if (!context) {
        releaseSurfaceParts(dc, 0, hwnd);
        return -1;
    }
    glViewport(0, 0, width, height);
    BlockHandle b = newSurfaceBlock(m, ObjSurface::kWindowed, dc, context, hwnd);
    if (b == -1) releaseSurfaceParts(dc, context, hwnd);
    return b;
}

// The display mode is switched before the window is made, so each failure after the switch has to
// go through leaveFullscreen, or the desktop would stay in the surface's mode.
BlockHandle createFullscreenGLSurface(Machine* m, int width, int height) {
    win::DisplayModeRecord mode{};
    mode.size = sizeof mode;
    mode.fields = win::MODE_FIELD_BITSPERPIXEL | win::MODE_FIELD_WIDTH | win::MODE_FIELD_HEIGHT;
    mode.bitsPerPixel = static_cast<std::uint32_t>(gMainContext.colourBits);
    mode.width = static_cast<std::uint32_t>(width);
    mode.height = static_cast<std::uint32_t>(height);
    if (win::changeDisplayMode(&mode, win::MODE_CHANGE_FULLSCREEN) != win::MODE_CHANGE_SUCCESSFUL) {
        std::int32_t answer = win::messageBox(
            0, "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card.", "TARK Engine",
            win::BOX_YESNO | win::BOX_ICONWARNING);
        if (answer == win::ANSWER_YES) {
            gFullscreenActive = gFullscreenActive - 1;
        } else {
            win::messageBox(0, "Program Will Now Close.", "ERROR",
                            win::BOX_OK | win::BOX_ICONERROR);
        }
        return -1;
    }

    const std::uint32_t style =
        win::STYLE_POPUP | win::STYLE_CLIPSIBLINGS | win::STYLE_CLIPCHILDREN;
    const std::uint32_t exStyle = win::EXSTYLE_APPWINDOW | win::EXSTYLE_TOPMOST;
    win::Rect outer{0, 0, width, height};
    // Left and top can turn negative if the styles add a border, hence the differences below as
    // width and height.
    win::adjustWindowRect(&outer, win::STYLE_POPUP, false, exStyle);
    win::Hwnd hwnd = win::createWindow(exStyle, "GenericClass", "GenericClass", style, 0, 0,
                                       outer.right - outer.left, outer.bottom - outer.top,
                                       gHostWindow, 0, gModuleInstance, nullptr);
    if (!hwnd) {
        leaveFullscreen();
        return -1;
    }
    gdi::Hdc dc = 0;
    wgl::Hglrc context = attachContext(hwnd, &dc);
    if (!context) {
        releaseSurfaceParts(dc, 0, hwnd);
        leaveFullscreen();
        return -1;
    }
    win::showWindow(hwnd, win::SHOW_SHOW);
    win::setForegroundWindow(hwnd);
    win::setFocus(hwnd);
    glViewport(0, 0, width, height);
    BlockHandle b = newSurfaceBlock(m, ObjSurface::kFullscreen, dc, context, hwnd);
    if (b == -1) {
        releaseSurfaceParts(dc, context, hwnd);
        leaveFullscreen();
    }
    return b;
}

// Each handle in the set stands for one unit of the count, so both shrink together: a count of 3
// with one bitmap gone becomes 2. erase answers the next iterator, which is why only the other
// branch steps on.
void forgetDestroyedSoftwareSurfaces(Machine* m) {
    auto& handles = gSoftwareSurfaceWords;
    for (auto it = handles.begin(); it != handles.end();) {
        if (!hostObjectExists(m, hostBitmapType(), *it)) {
            it = handles.erase(it);
            gWindowedSurfaceCount--;
        } else {
            ++it;
        }
    }
}

// Runs as the machine's callback and directly from the natives when an object cannot be made. A
// block whose three handles are already nil returns at the test below, so the count drops once per
// surface however often this is called.
int destroySurface(Machine* m, Word, Word value) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != ObjSurface::kWords) return 0;
    BlockHandle b = HandleOf(value);
    Word marker = h.HostFetchField(m, b, ObjSurface::kMarker);
    std::uint32_t dc = present(h.HostFetchField(m, b, ObjSurface::kDeviceContext));
    std::uint32_t context = present(h.HostFetchField(m, b, ObjSurface::kContext));
    std::uint32_t window = present(h.HostFetchField(m, b, ObjSurface::kWindow));
    if (!dc && !context && !window) return 0;

    hostLog(kLogError, "\n------ Starting destroy of surface..\n");
    // Cleared first: destroying the window re-enters through WM_DESTROY,
    // and that call must find nothing left to release.
    for (int i = ObjSurface::kDeviceContext; i <= ObjSurface::kWindow; i++)
        h.HostStoreField(m, b, i, NIL_VALUE);

    // The clearing loop covers words 1 to 3 only, so the marker in word 0 outlives it.
    const bool fullscreen = marker == ObjSurface::kFullscreen;
    if (fullscreen) {
        gFullscreenActive = 0;
        win::changeDisplayMode(nullptr, 0);
    } else {
        gWindowedSurfaceCount--;
    }
    if (context) {
        if (!wgl::makeCurrent(0, 0))
            hostLog(kLogError, "------ Can't set the current rendering context to NULL ! ------\n");
        if (!wgl::deleteContext(context))
            hostLog(kLogError, "------ Can't delete rendering context ! ------\n");
    }
    if (dc && !gdi::releaseDC(window, dc))
        hostLog(kLogError, "------ Can't release device context ! ------\n");
    if (!win::setParent(window, gHostWindow))
        hostLog(kLogError, "------ Can't set the window parent ! ------\n");
    // A windowed surface destroys its own window. A fullscreen window may belong to the window
    // object that CRfullscreenSurface makes, and is then deleted through that object.
    if (!fullscreen) {
        if (!win::destroyWindow(window))
            hostLog(kLogError, "------ Can't destroy the window ! ------\n");
    } else if (h.HostFindObject(m, hostWindowType(), window) != -1) {
        h.HostDeleteObjectByHandle(m, hostWindowType(), window);
    } else {
        // Its window object was never made: the window is ours to destroy.
        win::destroyWindow(window);
    }
    // Deleting the surface's context left none current, and OpenGL calls need one.
    if (!wgl::makeCurrent(gMainContext.deviceContext, gMainContext.glContext))
        hostLog(kLogError,
                "------ Can't set the current rendering context to MAINcontext ! ------\n");
    hostLog(kLogError, "------ .. surface destroyed\n\n");
    return 0;
}

bool makeSurfaceCurrent2D(Machine* m, BlockHandle surface, std::uint32_t* deviceContext,
                          std::uint32_t* window, std::uint32_t* context) {
    auto& h = Host();
    std::uint32_t dc = present(h.HostFetchField(m, surface, ObjSurface::kDeviceContext));
    std::uint32_t rc = present(h.HostFetchField(m, surface, ObjSurface::kContext));
    std::uint32_t hwnd = present(h.HostFetchField(m, surface, ObjSurface::kWindow));
    if (!dc || !rc || !hwnd) return false;
    win::Rect client{};
    if (!win::getClientRect(hwnd, &client)) return false;
    if (wgl::getCurrentContext() != rc && !wgl::makeCurrent(dc, rc)) return false;
    // The viewport follows the window, which _BLTsurface may have resized.
    glViewport(0, 0, client.right, client.bottom);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped to make y grow downwards: in a 640 by 480 window (0, 0) is the
    // top left corner and (640, 480) the bottom right. gluOrtho2D multiplies the current matrix,
    // so the identity has to be loaded first.
    gluOrtho2D(0, client.right, client.bottom, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // These stay off on return; a caller that needs one has to enable it itself.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    if (deviceContext) *deviceContext = dc;
    if (window) *window = hwnd;
    if (context) *context = rc;
    return true;
}
