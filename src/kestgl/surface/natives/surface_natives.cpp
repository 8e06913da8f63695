// Creating, finding and destroying drawing surfaces.
#include "host/module_state.h"
#include "host/native_table.h"
#include "surface/natives/engine_rows.h"
#include "surface/natives/surface_args.h"
#include "surface/surface.h"
#include "surface/surface_state.h"

using tark::BlockRef;

namespace {

// The count is raised before the object is registered, because destroySurface lowers it again when
// registering fails. The window serves as the object's handle, which is how SurfaceKind::Of later
// finds the surface to be the machine's own.
int createHardwareSurface(NativeArgs& a) {
    int width = 0, height = 0;
    if (gFullscreenActive || !windowSideArg(a.word(1), &width) ||
        !windowSideArg(a.word(2), &height))
        return a.refuse();
    std::uint32_t window = 0;
    const BlockHandle b = createWindowedGLSurface(a.machine(), width, height, &window);
    if (b == -1) return a.answerNil();
    gWindowedSurfaceCount++;
    const int status = a.answerNewObject(gObjTypeSurface, window, BlockRef(b));
    // Also drops the count again.
    if (status != 0) destroySurface(a.machine(), 0, BlockRef(b));
    return status;
}

// A size whose padded 24-bit buffer would pass 31 bits is refused before anything is allocated. A
// -1 means a block could not be had, while a nil answer means the bitmap itself could not be made.
int createSoftwareSurface(NativeArgs& a) {
    std::int32_t width = 0, height = 0;
    if (!a.checkInt(1, &width) || !a.checkInt(2, &height) || width <= 0 || height <= 0 ||
        BitmapBufferBytes(width, height, 24) == 0)
        return a.refuse();
    BlockHandle tuple = -1;
    Word handle = 0;
    if (newSoftwareBitmap(a.machine(), width, height, &tuple, &handle) != 0) return -1;
    if (tuple == -1) return a.answerNil();
    const int status = a.answerNewObject(hostBitmapType(), handle, BlockRef(tuple), 0, 0);
    if (status == 0) {
        // Counted and remembered only once the object exists, so a failed registration has nothing
        // to undo here. The remembered handle is what lets DSsurface tell a bitmap made as a
        // surface from other host bitmaps.
        gWindowedSurfaceCount++;
        gSoftwareSurfaceWords.insert(handle);
    }
    return status;
}

int GETengineState(NativeArgs& a) {
    // A failed push answers -1.
    return a.answerInt(gHardwareMode ? 0 : 1) != 0 ? -1 : 0;
}

// The mode decides what a surface is: an ObjSurface block in hardware mode, a host bitmap tuple in
// software mode. The other natives choose how to read their arguments by the same flag.
int CRsurface(NativeArgs& a) {
    return gHardwareMode ? createHardwareSurface(a) : createSoftwareSurface(a);
}

// Needs hardware mode and no surface of either sort. It makes two objects: the surface under
// handle 0, then a window object over the surface's window, which becomes the child of nothing but
// the window type.
int CRfullscreenSurface(NativeArgs& a) {
    int width = 0, height = 0;
    if (gWindowedSurfaceCount > 0 || gFullscreenActive || !gHardwareMode ||
        !windowSideArg(a.word(1), &width) || !windowSideArg(a.word(2), &height))
        return a.refuse();
    gFullscreenActive = 1;
    const BlockHandle s = createFullscreenGLSurface(a.machine(), width, height);
    if (s == -1) return a.answerNil();
    // Read before the surface is answered, because the window object made afterwards goes on the
    // same channel.
    const Word channel = a.word(0);
    // Registering must come before the window is read below: SurfaceKind::Of gives out a window
    // only while the machine's object of handle 0 is this very block.
    int status = a.answerNewObject(gObjTypeSurface, 0, BlockRef(s));
    if (status != 0) {
        destroySurface(a.machine(), 0, BlockRef(s));
        return status;
    }
    // The machine's window object over the surface's window, on the same
    // channel, whose parent is the window type.
    const std::uint32_t window = kSurfaces.Of(a.machine(), BlockRef(s)).window;
    const BlockHandle w = newFullscreenWindowTuple(a.machine(), width, height, window);
    if (w == -1) return -1;
    return a.newObjectBeside(channel, hostWindowType(), window, BlockRef(w), hostWindowType(), 0);
}

int GETwindowFromFullscreenSurface(NativeArgs& a) {
    SurfaceArg s;
    return a.answer(gHardwareMode ? fullscreenWindowObject(a.machine(), a.word(0), &s) : NIL_VALUE);
}

// The count is read after the destroyed software surfaces have been forgotten, so they do not keep
// the answer at 1. Fullscreen wins over the count: 0 for fullscreen, otherwise 1 for a count above
// 0, otherwise 2.
int GETsurfaceState(NativeArgs& a) {
    forgetDestroyedSoftwareSurfaces(a.machine());
    const int state = gFullscreenActive ? 0 : gWindowedSurfaceCount > 0 ? 1 : 2;
    // A failed push answers -1.
    return a.answerInt(state) != 0 ? -1 : 0;
}

// In software mode this destroys whichever host bitmap it is given, whether or not it was made as
// a surface. In hardware mode a nil is refused with the other values that are no surface.
int DSsurface(NativeArgs& a) {
    if (gHardwareMode) {
        if (!a.object(0, kSurfaces)) return a.refuse();
        deleteHostObject(a.machine(), gObjTypeSurface, a.word(0));
        return a.answerInt(0);
    }
    // A nil bitmap is nothing to destroy, and answers 0.
    if (a.isNilOrMinusOne(0)) return a.answerInt(0);
    const HostBitmap b = a.object(0, kHostBitmaps);
    if (!b) return a.refuse();
    // A destroyed bitmap's record still names its handle, which is no
    // longer its own to destroy.
    if (!isHostBitmapObject(a.machine(), a.word(0), b.handle)) return a.answerInt(0);
    deleteHostObjectByHandle(a.machine(), hostBitmapType(), b.handle);
    // The count falls only when the handle was in the set, so destroying an ordinary bitmap leaves
    // it alone.
    if (gSoftwareSurfaceWords.erase(b.handle)) gWindowedSurfaceCount--;
    return a.answerInt(0);
}

// The constants repeat the numbers GETsurfaceState and GETengineState push, so they must change
// together. The number in each native<> row matches the argument count of its type string, and the
// functions read a.word(0) upwards in that order.
const NativeRow kSurfaceNativeRows[] = {
    constant("SURFACE_FULLSCREEN", tark::IntValue(0), "I",
             "Answer of _GETsurfaceState: a fullscreen surface exists."),
    constant("SURFACE_WINDOWED", tark::IntValue(1), "I",
             "Answer of _GETsurfaceState: at least one windowed surface exists, no fullscreen "
             "one."),
    constant("SURFACE_NULL", tark::IntValue(2), "I",
             "Answer of _GETsurfaceState: no surface exists."),
    constant("ENGINE_HARDWARE", tark::IntValue(0), "I",
             "Answer of _GETengineState: the module draws with OpenGL."),
    constant("ENGINE_SOFTWARE", tark::IntValue(1), "I",
             "Answer of _GETengineState: the module draws with its own rasterizer."),
    native<GETengineState, 0>("_GETengineState", "fun [] I",
                              "Answers the module's mode: ENGINE_HARDWARE or ENGINE_SOFTWARE."),
    native<CRsurface, 3>(
        "_CRsurface", "fun [Chn I I] ObjSurface",
        "Makes a surface of width by height pixels owned by the channel, for sessions to draw "
        "in. In hardware mode an OpenGL child window of the machine's window (nil while a "
        "fullscreen surface exists); in software mode a 24-bit host bitmap, which the bitmap "
        "natives also take (nil for a side of 0 or less)."),
    native<CRfullscreenSurface, 3>(
        "_CRfullscreenSurface", "fun [Chn I I] ObjSurface",
        "Hardware mode only: changes the display mode to width by height pixels and makes a "
        "fullscreen surface covering it, with a window object "
        "(_GETwindowFromFullscreenSurface). Nil in software mode, while any other surface "
        "exists, or when the display refuses the mode: a message box asks, and answering No "
        "blocks every later surface."),
    native<GETwindowFromFullscreenSurface, 1>(
        "_GETwindowFromFullscreenSurface", "fun [ObjSurface] ObjWin",
        "Answers the window object of a fullscreen surface; nil for a windowed surface, a "
        "destroyed one, or in software mode."),
    native<GETsurfaceState, 0>("_GETsurfaceState", "fun [] I",
                               "Answers SURFACE_FULLSCREEN, SURFACE_WINDOWED or SURFACE_NULL: "
                               "which surfaces exist now."),
    native<DSsurface, 1>(
        "_DSsurface", "fun [ObjSurface] I",
        "Destroys a surface (in fullscreen, the display mode comes back) and answers 0, also "
        "for one destroyed already. A nil surface answers nil in hardware mode but 0 in "
        "software mode."),
};

}  // namespace

NativeRows surfaceNativeRows() { return kSurfaceNativeRows; }
