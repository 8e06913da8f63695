// The OpenGL windows and surfaces: the main context, the surface type and
// what the surface natives count (surface/surface.h sets them up at load).
// Machine's thread only (the module's threading rule: host/module_state.h),
// the window procedure of the module's windows included.
#pragma once

#include <cstdint>
#include <set>

#include "host/host.h"

// The hidden main window, its device context and the main OpenGL context,
// with which every other context shares display lists and textures.
struct MainGLContext {
    std::uint32_t window = 0;
    std::uint32_t deviceContext = 0;
    std::uint32_t glContext = 0;
    int pixelFormat = 0;  // every surface sets the same format
    int colourBits = 0;   // the fullscreen display mode uses it
    int depthBits = 0;
    int doubleBuffered = 0;
};

extern int gObjTypeSurface;  // host type "OBJTYPESURFACE"
extern MainGLContext gMainContext;
// While false (before load, after unload) the window procedure only does the
// default processing: a window left over after unload must not reach the
// machine.
extern bool gSurfaceWindowsLive;
extern int gWindowedSurfaceCount;
extern std::uint8_t gFullscreenActive;
// Bitmap handles of the software surfaces made by _CRsurface and not yet
// seen destroyed.
extern std::set<tark::Word> gSoftwareSurfaceWords;
