// Creating, finding and destroying drawing surfaces.
#include "surface/surface_natives.h"

#include <cstdlib>

#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "surface/surface.h"
#include "surface/surface_state.h"
#include "wgl/wgl.h"

using tark::BlockRef;
using tark::IntOf;
using tark::IntValue;
using tark::IsNilOrMinusOne;
using tark::IsRef;

namespace {

int bitmapType() { return Host().HostFindType("OBJTYPBITMAP"); }

// Pops the width and answers nil in the channel's slot.
int answerNilOverChannel(Machine* m) {
    // Expects [channel, width], the height being popped already, and leaves [nil]. The 0 tells the
    // machine that the call went well: a refused surface is an answer, not an error.
    Host().HostPop(m);
    Host().HostSetStack(m, 0, NIL_VALUE);
    return 0;
}

int createHardwareSurface(Machine* m) {
    auto& h = Host();
    Word heightWord = h.HostPop(m);
    // The width is only read, not popped, since answerNilOverChannel pops it. On success the block
    // overwrites it, which leaves [channel, block] for HostCreateObject.
    Word widthWord = h.HostGetStack(m, 0);
    int width = 0, height = 0;
    if (gFullscreenActive || !windowSideArg(widthWord, &width) ||
        !windowSideArg(heightWord, &height))
        return answerNilOverChannel(m);
    std::uint32_t window = 0;
    BlockHandle b = createWindowedGLSurface(m, width, height, &window);
    if (b == -1) return answerNilOverChannel(m);
    gWindowedSurfaceCount++;
    h.HostSetStack(m, 0, BlockRef(b));
    int status = h.HostCreateObject(m, gObjTypeSurface, window, -1, static_cast<Word>(-1));
    if (status != 0) destroySurface(m, 0, BlockRef(b));  // also drops the count again
    return status;
}

int createSoftwareSurface(Machine* m) {
    auto& h = Host();
    Word heightWord = h.HostGetStack(m, 0);
    Word widthWord = h.HostGetStack(m, 1);
    // The signs are tested on the tagged words: IntValue(1) is 2, so a positive integer is a
    // positive word too. A size for which BitmapBufferBytes answers 0 is refused as well.
    const bool sized = !IsRef(widthWord) && !IsRef(heightWord) &&
                       static_cast<std::int32_t>(widthWord) > 0 &&
                       static_cast<std::int32_t>(heightWord) > 0 &&
                       BitmapBufferBytes(IntOf(widthWord), IntOf(heightWord), 24) != 0;
    if (!sized) {
        h.HostPop(m);
        h.HostPop(m);
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    BlockHandle t = h.HostAllocBlock(m, kHostTupleFields, tark::BLOCK_TUPLE);
    if (t == -1) return -1;
    for (int i = 0; i < kHostTupleFields; i++) h.HostStoreField(m, t, i, NIL_VALUE);
    // On the stack the tuple stays reachable during the next allocation. Its fields were set to
    // nil first, so it never holds leftover values.
    if (h.HostPush(m, BlockRef(t)) != 0) return -1;
    BlockHandle r = h.HostAllocBlock(m, BitmapRecord::kWords, tark::BLOCK_RAW);
    if (r == -1) return -1;
    h.HostStoreField(m, t, 0, kBitmapKindWord);
    h.HostStoreField(m, t, 2, BlockRef(r));
    h.HostPop(m);  // t, until it is pushed again over the channel
    Word* words = h.HostBlockWords(m, r);
    // The height was pushed last and so comes off first. With both gone, pushing the tuple again
    // gives [channel, tuple].
    words[BitmapRecord::kHeight] = static_cast<Word>(IntOf(h.HostPop(m)));
    words[BitmapRecord::kWidth] = static_cast<Word>(IntOf(h.HostPop(m)));
    words[BitmapRecord::kBits] = 24;
    words[BitmapRecord::kBytes] = 3;
    if (h.HostPush(m, BlockRef(t)) != 0) return -1;  // no allocation since the pop

    Word handle = initSoftwareBitmap(words, nullptr);
    words[BitmapRecord::kHandle] = handle;
    // Both the pixels and the handle are needed. The pointers are zeroed after the free so that
    // the block keeps no address of freed memory.
    if (!words[BitmapRecord::kPixels] || handle == 0) {
        // Nothing of the bitmap is kept when the machine could not take it.
        std::free(reinterpret_cast<void*>(words[BitmapRecord::kPixels]));
        std::free(reinterpret_cast<void*>(words[BitmapRecord::kPalette]));
        words[BitmapRecord::kPixels] = 0;
        words[BitmapRecord::kPalette] = 0;
        h.HostPop(m);
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    int status = h.HostCreateObject(m, bitmapType(), handle, 0, 0);
    // Counted only once the object exists, and with its handle in the set, so that a bitmap the
    // machine destroys by itself can be found missing later and taken off the count.
    if (status == 0) {
        gWindowedSurfaceCount++;
        gSoftwareSurfaceWords.insert(handle);
    }
    return status;
}

}  // namespace

int GETengineState(Machine* m) {
    return Host().HostPush(m, IntValue(gHardwareMode ? 0 : 1)) != 0 ? -1 : 0;
}

int CRsurface(Machine* m) {
    return gHardwareMode ? createHardwareSurface(m) : createSoftwareSurface(m);
}

int CRfullscreenSurface(Machine* m) {
    auto& h = Host();
    Word heightWord = h.HostPop(m);
    Word widthWord = h.HostGetStack(m, 0);
    int width = 0, height = 0;
    // Fullscreen excludes every other surface: a counted one, hardware or software, or an active
    // fullscreen one refuses the call.
    if (gWindowedSurfaceCount > 0 || gFullscreenActive || !gHardwareMode ||
        !windowSideArg(widthWord, &width) || !windowSideArg(heightWord, &height))
        return answerNilOverChannel(m);
    gFullscreenActive = 1;
    BlockHandle s = createFullscreenGLSurface(m, width, height);
    if (s == -1) return answerNilOverChannel(m);

    // [channel, surface] -> [channel, channel, surface] -> [channel, object]
    h.HostSetStack(m, 0, BlockRef(s));
    // Two objects follow, the surface and its window, and HostCreateObject uses up a channel for
    // each, so the channel is doubled.
    if (h.HostPush(m, NIL_VALUE) != 0) return -1;
    Word channel = h.HostGetStack(m, 2);
    h.HostSetStack(m, 1, channel);
    h.HostSetStack(m, 0, BlockRef(s));
    int status = h.HostCreateObject(m, gObjTypeSurface, 0, -1, static_cast<Word>(-1));
    if (status != 0) {
        destroySurface(m, 0, BlockRef(s));
        return status;
    }
    // [channel, object] -> [object, channel]
    Word object = h.HostGetStack(m, 0);
    // The swap puts the channel right below the window tuple pushed next, where the second
    // HostCreateObject needs it, and the surface object at the bottom as the answer.
    h.HostSetStack(m, 0, channel);
    h.HostSetStack(m, 1, object);

    BlockHandle w = h.HostAllocBlockAlt(m, kHostTupleFields, tark::BLOCK_TUPLE);
    if (w == -1) {
        h.HostLog(kLogModule, "_create_window : Error in Alloc OpenGL memory\n");
        return -1;
    }
    for (int i = 0; i < kHostTupleFields; i++) h.HostStoreField(m, w, i, NIL_VALUE);
    if (h.HostPush(m, BlockRef(w)) != 0) return -1;
    BlockHandle r = h.HostAllocBlock(m, WindowRecord::kWords, tark::BLOCK_RAW);
    if (r == -1) {
        h.HostLog(kLogError, "_create_window: Error in Alloc OpenGL MEmory\n");
        return -1;
    }
    std::uint32_t window = h.HostFetchField(m, s, ObjSurface::kWindow);
    Word* rec = h.HostBlockWords(m, r);
    for (int i = 0; i < WindowRecord::kWords; i++) rec[i] = 0;
    // Raw words, so the sizes go in untagged: for 800 by 600, words 2, 6 and 8 hold 800 and words
    // 3, 7 and 9 hold 600.
    rec[2] = rec[6] = rec[8] = static_cast<Word>(width);
    rec[3] = rec[7] = rec[9] = static_cast<Word>(height);
    rec[WindowRecord::kKind] = 0x140;
    rec[WindowRecord::kHandle] = window;
    rec[WindowRecord::kCursor] = 0;
    h.HostStoreField(m, w, 0, kWindowKindWord);
    h.HostStoreField(m, w, 2, BlockRef(r));
    // [object, channel, window tuple] -> [object, window object] -> [object]
    status = h.HostCreateObject(m, hostWindowType(), window, hostWindowType(), 0);
    if (status != 0) return status;
    // Drops the window object from the stack only; destroySurface finds it again by its window
    // handle.
    h.HostPop(m);
    return 0;
}

int GETwindowFromFullscreenSurface(Machine* m) {
    auto& h = Host();
    SurfaceArg s;
    const Word value = h.HostGetStack(m, 0);
    h.HostSetStack(m, 0, gHardwareMode ? fullscreenWindowObject(m, value, &s) : NIL_VALUE);
    return 0;
}

// The missing bitmaps are dropped before the count is read. If the only surface was a bitmap now
// gone, the count falls from 1 to 0 and the answer is 2, SURFACE_NULL. An active fullscreen
// surface takes precedence over the count.
int GETsurfaceState(Machine* m) {
    auto& h = Host();
    // Software surfaces the machine destroyed itself (a closed channel) no
    // longer count.
    auto& handles = gSoftwareSurfaceWords;
    for (auto it = handles.begin(); it != handles.end();) {
        if (h.HostFindObject(m, bitmapType(), *it) == -1) {
            it = handles.erase(it);
            gWindowedSurfaceCount--;
        } else {
            ++it;
        }
    }
    int state = gFullscreenActive ? 0 : gWindowedSurfaceCount > 0 ? 1 : 2;
    return h.HostPush(m, IntValue(state)) != 0 ? -1 : 0;
}

// Answers 0 when done and nil when the value is no usable surface. In hardware mode the count is
// lowered by destroySurface, the type's callback; bitmaps have no such callback here, so the
// software branch lowers it itself.
int DSsurface(Machine* m) {
    auto& h = Host();
    Word value = h.HostGetStack(m, 0);
    Word answer = IntValue(0);
    if (gHardwareMode) {
        SurfaceArg s;
        if (IsNilOrMinusOne(value) || !readSurface(m, value, &s))
            answer = NIL_VALUE;
        else
            h.HostDeleteObject(m, gObjTypeSurface, value);
    } else if (!IsNilOrMinusOne(value)) {
        // A nil bitmap is nothing to destroy, and answers 0.
        HostBitmap b;
        if (!readHostBitmap(m, value, &b)) {
            answer = NIL_VALUE;
        } else {
            h.HostDeleteObjectByHandle(m, bitmapType(), b.handle);
            // erase answers 0 for a bitmap that createSoftwareSurface did not make, and such a
            // bitmap was never counted.
            if (gSoftwareSurfaceWords.erase(b.handle)) gWindowedSurfaceCount--;
        }
    }
    h.HostSetStack(m, 0, answer);
    return 0;
}

namespace {

// The constants have to match what GETsurfaceState and GETengineState push. A native's number is
// its argument count, as 3 for [Chn I I].
const NativeRow kSurfaceNativeRows[] = {
    constant("SURFACE_FULLSCREEN", tark::IntValue(0), "I"),
    constant("SURFACE_WINDOWED", tark::IntValue(1), "I"),
    constant("SURFACE_NULL", tark::IntValue(2), "I"),
    constant("ENGINE_HARDWARE", tark::IntValue(0), "I"),
    constant("ENGINE_SOFTWARE", tark::IntValue(1), "I"),
    native("_GETengineState", GETengineState, 0, "fun [] I"),
    native("_CRsurface", CRsurface, 3, "fun [Chn I I] ObjSurface"),
    native("_CRfullscreenSurface", CRfullscreenSurface, 3, "fun [Chn I I] ObjSurface"),
    native("_GETwindowFromFullscreenSurface", GETwindowFromFullscreenSurface, 1,
           "fun [ObjSurface] ObjWin"),
    native("_GETsurfaceState", GETsurfaceState, 0, "fun [] I"),
    native("_DSsurface", DSsurface, 1, "fun [ObjSurface] I"),
};

}  // namespace

NativeRows surfaceNativeRows() { return kSurfaceNativeRows; }
