#include "surface/surface_state.h"

#include "host/log.h"
#include "surface/gl_context.h"
#include "surface/surface.h"
#include "win32/window.h"

int gObjTypeSurface = 0;
MainGLContext gMainContext;
bool gSurfaceWindowsLive = false;
int gWindowedSurfaceCount = 0;
std::uint8_t gFullscreenActive = 0;
std::set<tark::Word> gSoftwareSurfaceWords;

void LoadSurfaces() {
    ResetSurfaceState();
    gObjTypeSurface = Host().HostRegisterType(0, 0, destroySurface, "OBJTYPESURFACE");
    win::WindowClass wc;
    wc.style = win::CLASS_DBLCLKS;
    wc.proc = SurfaceWindowProcedure;
    wc.instance = gModuleInstance;
    wc.cursor = win::loadCursor(0, win::CURSOR_ARROW);
    wc.name = "tarkGL";
    win::registerClass(wc);
    gSurfaceWindowsLive = true;
}

void UnloadSurfaces() {
    if (win::unregisterClass("tarkGL", gModuleInstance)) {
        Host().HostLog(kLogError, "--> class tarkGL unregistred : OK\n");
    } else {
        Host().HostLog(kLogError, "----> Could Not Unregister Class !\n");
        gModuleInstance = 0;
    }
    gSurfaceWindowsLive = false;
}
