#include "surface/surface.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>

#include "host/log.h"
#include "host/module_state.h"
#include "host/native_args.h"
#include "surface/gl_context.h"
#include "surface/surface_state.h"
#include "wgl/wgl.h"
#include "win32/display.h"
#include "win32/gdi.h"
#include "win32/window.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IsNilOrMinusOne;
using tark::IsRef;

void LoadSurfaces() {
    gWindowedSurfaceCount = 0;
    gFullscreenActive = 0;
    gSoftwareSurfaceWords.clear();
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

namespace {

inline constexpr int kMaxBitmapSide = 65535;
inline constexpr std::uint64_t kMaxBufferBytes = 0x7FFFFFFFu;

std::uint32_t present(Word w) { return isPresent(w) ? w : 0; }

// Gives back what a surface under construction already holds.
void releaseSurfaceParts(gdi::Hdc dc, wgl::Hglrc context, win::Hwnd window) {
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
    wgl::PixelFormatDescriptor empty{};
    wgl::setPixelFormat(*dc, gMainContext.pixelFormat, &empty);
    wgl::Hglrc context = wgl::createContext(*dc);
    if (!context) return 0;
    if (wgl::getCurrentContext() != context && !wgl::makeCurrent(*dc, context)) {
        wgl::deleteContext(context);
        return 0;
    }
    wgl::shareLists(gMainContext.glContext, context);
    return context;
}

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

bool windowSideArg(Word w, int* out) {
    std::int32_t v = 0;
    if (!checkInt(w, &v) || v < 0 || v > wgl::kMaxBufferSide) return false;
    *out = static_cast<int>(v);
    return true;
}

bool SurfaceKind::Shaped(Machine* m, Word value) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != ObjSurface::kWords) return false;
    const Word marker = h.HostFetchField(m, HandleOf(value), ObjSurface::kMarker);
    return marker == ObjSurface::kWindowed || marker == ObjSurface::kFullscreen;
}

SurfaceArg SurfaceKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    if (!Shaped(m, value)) return {};
    BlockHandle b = HandleOf(value);
    Word marker = h.HostFetchField(m, b, ObjSurface::kMarker);
    SurfaceArg out;
    out.block = b;
    out.marker = marker;
    out.deviceContext = present(h.HostFetchField(m, b, ObjSurface::kDeviceContext));
    out.context = present(h.HostFetchField(m, b, ObjSurface::kContext));
    out.window = present(h.HostFetchField(m, b, ObjSurface::kWindow));
    // Its device context, context and window are the surface's only while
    // the machine's surface object of its handle is this very block. A
    // destroyed surface holds none of them any more; any other block (one a
    // script built in the same layout, a window object's tuple) is no
    // surface.
    if (isObjectValue(m, gObjTypeSurface, out.fullscreen() ? 0 : out.window, value)) return out;
    if (out.deviceContext || out.context || out.window) return {};
    return out;
}

std::uint64_t BitmapBufferBytes(int width, int height, int bits) {
    if (width < 1 || width > kMaxBitmapSide || height == 0 || height < -kMaxBitmapSide ||
        height > kMaxBitmapSide || (bits != 8 && bits != 24))
        return 0;
    std::uint64_t stride = (static_cast<std::uint64_t>(bits / 8) * width + 3) & ~std::uint64_t{3};
    std::uint64_t bytes = stride * static_cast<std::uint64_t>(std::abs(height));
    return bytes > kMaxBufferBytes ? 0 : bytes;
}

namespace {

// The record of one of the machine's own objects: the data tuple must have
// the kind word in field 0 and a record of at least `words` words in field
// 2. -1 otherwise.
BlockHandle hostRecord(Machine* m, Word value, Word kindWord, int words, BlockHandle* tuple) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != kHostTupleFields) return -1;
    const BlockHandle t = HandleOf(value);
    if (h.HostFetchField(m, t, 0) != kindWord) return -1;
    const Word recordRef = h.HostFetchField(m, t, 2);
    if (!IsRef(recordRef) || h.HostBlockSize(m, HandleOf(recordRef)) < words) return -1;
    if (tuple) *tuple = t;
    return HandleOf(recordRef);
}

}  // namespace

HostBitmap HostBitmapKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    BlockHandle t = -1;
    const BlockHandle record = hostRecord(m, value, kBitmapKindWord, BitmapRecord::kWords, &t);
    if (record == -1) return {};
    Word* w = h.HostBlockWords(m, record);
    if (!w) return {};
    int width = static_cast<int>(w[BitmapRecord::kWidth]);
    int height = static_cast<int>(w[BitmapRecord::kHeight]);
    int bits = static_cast<int>(w[BitmapRecord::kBits]);
    if (BitmapBufferBytes(width, height, bits) == 0) return {};
    std::int64_t stride = static_cast<std::int32_t>(w[BitmapRecord::kStride]);
    std::int64_t rowBytes = static_cast<std::int64_t>(bits / 8) * width;
    if (stride < rowBytes || stride * std::abs(height) > static_cast<std::int64_t>(kMaxBufferBytes))
        return {};
    HostBitmap out;
    out.tuple = t;
    out.record = record;
    out.words = w;
    out.width = width;
    out.rows = std::abs(height);
    out.bits = bits;
    out.stride = static_cast<int>(stride);
    out.pixels =
        reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(w[BitmapRecord::kPixels]));
    out.palette =
        reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(w[BitmapRecord::kPalette]));
    out.gdiBitmap = w[BitmapRecord::kGdiBitmap];
    out.handle = w[BitmapRecord::kHandle];
    out.name = h.HostFetchField(m, t, 3);
    // The record's pointers are the machine's only while its bitmap object
    // of the record's handle is this very tuple. A destroyed bitmap's record
    // holds none of them any more; a tuple a script built in the same layout
    // (a string will do for the record) is no bitmap.
    if (isHostBitmapObject(m, value, out.handle)) return out;
    if (out.pixels || out.palette || out.gdiBitmap) return {};
    return out;
}

Word fullscreenWindowObject(Machine* m, Word value, SurfaceArg* surface) {
    if (IsNilOrMinusOne(value)) return NIL_VALUE;
    const SurfaceArg s = kSurfaces.Of(m, value);
    if (!s) return NIL_VALUE;
    *surface = s;
    if (!s.fullscreen() || !s.live()) return NIL_VALUE;
    const BlockHandle record = Host().HostFindObject(m, hostWindowType(), s.window);
    return record == -1 ? NIL_VALUE : Host().HostFetchField(m, record, 0);
}

int hostWindowType() { return Host().HostFindType("OBJTYPWINDOW"); }
int hostBitmapType() { return Host().HostFindType("OBJTYPBITMAP"); }

bool isHostBitmapObject(Machine* m, Word value, Word handle) {
    return isObjectValue(m, hostBitmapType(), handle, value);
}

HostWindow HostWindowKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    const BlockHandle r = hostRecord(m, value, kWindowKindWord, WindowRecord::kWords, nullptr);
    if (r == -1) return {};
    std::uint32_t hwnd = h.HostFetchField(m, r, WindowRecord::kHandle);
    // The machine's window object of the record's window must be this very
    // tuple: one a script built around a live window's handle is refused.
    if (!isObjectValue(m, hostWindowType(), hwnd, value) || !win::isWindow(hwnd)) return {};
    HostWindow out;
    out.record = r;
    out.window = hwnd;
    out.cursor = h.HostFetchField(m, r, WindowRecord::kCursor);
    return out;
}

BlockHandle createWindowedGLSurface(Machine* m, int width, int height, std::uint32_t* window) {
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

Word initSoftwareBitmap(Word* record, const std::uint8_t* planarPalette) {
    const int width = static_cast<int>(record[BitmapRecord::kWidth]);
    const int height = static_cast<int>(record[BitmapRecord::kHeight]);
    const int bits = static_cast<int>(record[BitmapRecord::kBits]);
    record[BitmapRecord::kPixels] = 0;
    record[BitmapRecord::kPalette] = 0;
    const std::uint64_t bytes = BitmapBufferBytes(width, height, bits);
    if (bytes == 0) return 0;
    record[BitmapRecord::kStride] =
        static_cast<Word>((static_cast<std::uint64_t>(bits / 8) * width + 3) & ~std::uint64_t{3});

    std::uint8_t* palette = nullptr;
    if (bits == 8) {
        palette = static_cast<std::uint8_t*>(std::malloc(1024));
        if (!palette) return 0;
        for (int i = 0; i < 256; i++) {
            std::uint8_t* e = palette + 4 * i;
            e[0] = planarPalette ? planarPalette[i] : static_cast<std::uint8_t>(i);
            e[1] = planarPalette ? planarPalette[256 + i] : static_cast<std::uint8_t>(i);
            e[2] = planarPalette ? planarPalette[512 + i] : static_cast<std::uint8_t>(i);
            e[3] = 0;
        }
    }
    // A new bitmap starts black: the heap's earlier contents never show.
    auto* pixels = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
    if (!pixels) {
        std::free(palette);
        return 0;
    }
    record[BitmapRecord::kPixels] = reinterpret_cast<Word>(pixels);
    record[BitmapRecord::kPalette] = reinterpret_cast<Word>(palette);
    record[BitmapRecord::kGdiBitmap] = 0;
    record[BitmapRecord::kZero] = 0;
    return Host().HostInitBitmap(record, planarPalette);
}

int newSoftwareBitmap(Machine* m, int width, int height, BlockHandle* tuple, Word* handle) {
    auto& h = Host();
    *tuple = -1;
    const BlockHandle t = h.HostAllocBlock(m, kHostTupleFields, tark::BLOCK_TUPLE);
    if (t == -1) return -1;
    for (int i = 0; i < kHostTupleFields; i++) h.HostStoreField(m, t, i, NIL_VALUE);
    KeepAlive keep(m);
    if (keep.hold(BlockRef(t)) != 0) return -1;
    const BlockHandle r = h.HostAllocBlock(m, BitmapRecord::kWords, tark::BLOCK_RAW);
    if (r == -1) return -1;
    h.HostStoreField(m, t, 0, kBitmapKindWord);
    h.HostStoreField(m, t, 2, BlockRef(r));
    Word* words = h.HostBlockWords(m, r);
    words[BitmapRecord::kHeight] = static_cast<Word>(height);
    words[BitmapRecord::kWidth] = static_cast<Word>(width);
    words[BitmapRecord::kBits] = 24;
    words[BitmapRecord::kBytes] = 3;

    const Word made = initSoftwareBitmap(words, nullptr);
    words[BitmapRecord::kHandle] = made;
    if (!words[BitmapRecord::kPixels] || made == 0) {
        // Nothing of the bitmap is kept when the machine could not take it.
        std::free(reinterpret_cast<void*>(words[BitmapRecord::kPixels]));
        std::free(reinterpret_cast<void*>(words[BitmapRecord::kPalette]));
        words[BitmapRecord::kPixels] = 0;
        words[BitmapRecord::kPalette] = 0;
        return 0;
    }
    *tuple = t;
    *handle = made;
    return 0;
}

BlockHandle newFullscreenWindowTuple(Machine* m, int width, int height, std::uint32_t window) {
    auto& h = Host();
    const BlockHandle w = h.HostAllocBlockAlt(m, kHostTupleFields, tark::BLOCK_TUPLE);
    if (w == -1) {
        h.HostLog(kLogModule, "_create_window : Error in Alloc OpenGL memory\n");
        return -1;
    }
    for (int i = 0; i < kHostTupleFields; i++) h.HostStoreField(m, w, i, NIL_VALUE);
    KeepAlive keep(m);
    if (keep.hold(BlockRef(w)) != 0) return -1;
    const BlockHandle r = h.HostAllocBlock(m, WindowRecord::kWords, tark::BLOCK_RAW);
    if (r == -1) {
        h.HostLog(kLogError, "_create_window: Error in Alloc OpenGL MEmory\n");
        return -1;
    }
    Word* rec = h.HostBlockWords(m, r);
    for (int i = 0; i < WindowRecord::kWords; i++) rec[i] = 0;
    rec[2] = rec[6] = rec[8] = static_cast<Word>(width);
    rec[3] = rec[7] = rec[9] = static_cast<Word>(height);
    rec[WindowRecord::kKind] = 0x140;
    rec[WindowRecord::kHandle] = window;
    rec[WindowRecord::kCursor] = 0;
    h.HostStoreField(m, w, 0, kWindowKindWord);
    h.HostStoreField(m, w, 2, BlockRef(r));
    return w;
}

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

int destroySurface(Machine* m, Word, Word value) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != ObjSurface::kWords) return 0;
    BlockHandle b = HandleOf(value);
    Word marker = h.HostFetchField(m, b, ObjSurface::kMarker);
    std::uint32_t dc = present(h.HostFetchField(m, b, ObjSurface::kDeviceContext));
    std::uint32_t context = present(h.HostFetchField(m, b, ObjSurface::kContext));
    std::uint32_t window = present(h.HostFetchField(m, b, ObjSurface::kWindow));
    if (!dc && !context && !window) return 0;

    h.HostLog(kLogError, "\n------ Starting destroy of surface..\n");
    // Cleared first: destroying the window re-enters through WM_DESTROY,
    // and that call must find nothing left to release.
    for (int i = ObjSurface::kDeviceContext; i <= ObjSurface::kWindow; i++)
        h.HostStoreField(m, b, i, NIL_VALUE);

    const bool fullscreen = marker == ObjSurface::kFullscreen;
    if (fullscreen) {
        gFullscreenActive = 0;
        win::changeDisplayMode(nullptr, 0);
    } else {
        gWindowedSurfaceCount--;
    }
    if (context) {
        if (!wgl::makeCurrent(0, 0))
            h.HostLog(kLogError,
                      "------ Can't set the current rendering context to NULL ! ------\n");
        if (!wgl::deleteContext(context))
            h.HostLog(kLogError, "------ Can't delete rendering context ! ------\n");
    }
    if (dc && !gdi::releaseDC(window, dc))
        h.HostLog(kLogError, "------ Can't release device context ! ------\n");
    if (!win::setParent(window, gHostWindow))
        h.HostLog(kLogError, "------ Can't set the window parent ! ------\n");
    if (!fullscreen) {
        if (!win::destroyWindow(window))
            h.HostLog(kLogError, "------ Can't destroy the window ! ------\n");
    } else if (h.HostFindObject(m, hostWindowType(), window) != -1) {
        h.HostDeleteObjectByHandle(m, hostWindowType(), window);
    } else {
        // Its window object was never made: the window is ours to destroy.
        win::destroyWindow(window);
    }
    if (!wgl::makeCurrent(gMainContext.deviceContext, gMainContext.glContext))
        h.HostLog(kLogError,
                  "------ Can't set the current rendering context to MAINcontext ! ------\n");
    h.HostLog(kLogError, "------ .. surface destroyed\n\n");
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
    gluOrtho2D(0, client.right, client.bottom, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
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

namespace {

// One axis of ClipBlitRects: destination start d, source start s and
// length n. The axes touch disjoint values, so each is clipped on its own.
bool clipSpan(long long dstLength, long long srcLength, long long* d, long long* s, long long* n) {
    if (*d < 0) {
        *s -= *d;
        *n += *d;
        *d = 0;
    } else if (*d >= dstLength) {
        return false;
    }
    if (*s < 0) {
        *n += *s;
        *d -= *s;
        *s = 0;
    } else if (*s >= srcLength) {
        return false;
    }
    if (*n < 0) return false;
    if (*n + *s >= srcLength) {
        *n = srcLength - *s;
        if (*n < 0) return false;
    }
    if (*d + *n >= dstLength) {
        *n = dstLength - *d;
        if (*n < 0) return false;
    }
    return true;
}

}  // namespace

int ClipBlitRects(long long dstWidth, long long dstHeight, long long srcWidth, long long srcHeight,
                  long long* dx, long long* dy, long long* sx, long long* sy, long long* w,
                  long long* h) {
    return clipSpan(dstWidth, srcWidth, dx, sx, w) && clipSpan(dstHeight, srcHeight, dy, sy, h) ? 1
                                                                                                : 0;
}
