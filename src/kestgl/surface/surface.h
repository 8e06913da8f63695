// Drawing surfaces as engine objects: the ObjSurface block over a window,
// its device context and its OpenGL context, made, made current and
// destroyed, and the surfaces' load and unload (their state:
// surface/surface_state.h).
#pragma once

#include <cstdint>

#include "host/host.h"

// ObjSurface: a raw block [fullscreen marker, device context, OpenGL context,
// window]; words 1 to 3 hold nil once the surface is destroyed.
struct ObjSurface {
    static constexpr int kWords = 4;
    enum Index : int { kMarker = 0, kDeviceContext = 1, kContext = 2, kWindow = 3 };
    static constexpr Word kWindowed = 0;
    static constexpr Word kFullscreen = 2;  // IntValue 1
};

// Destroyed surfaces hold nil where live ones hold handles; both 0 and nil
// mean "none".
constexpr bool isPresent(Word w) { return w != 0 && w != NIL_VALUE; }

// The machine's types of its window and bitmap objects.
int hostWindowType();
int hostBitmapType();

// At load: the surface counts cleared, the surface type and the window class
// "tarkGL" registered (under gModuleInstance), the windows live.
void LoadSurfaces();
// At unload: the window class unregistered, each outcome logged (on failure
// gModuleInstance is forgotten), the windows no longer live.
void UnloadSurfaces();

// New surface blocks; -1 when the window, its context or the block cannot
// be had (whatever was made is released again).
BlockHandle createWindowedGLSurface(Machine* m, int width, int height, std::uint32_t* window);
BlockHandle createFullscreenGLSurface(Machine* m, int width, int height);
// Forgets the software surfaces the machine destroyed itself (a closed
// channel): they no longer count.
void forgetDestroyedSoftwareSurfaces(Machine* m);
// The destroy callback of gObjTypeSurface.
int destroySurface(Machine* m, Word unused, Word value);

// Makes the surface's context current with a pixel projection (x right, y
// down, origin top-left). False, touching nothing, unless the surface is
// live and its context could be made current.
bool makeSurfaceCurrent2D(Machine* m, BlockHandle surface, std::uint32_t* deviceContext,
                          std::uint32_t* window, std::uint32_t* context);
