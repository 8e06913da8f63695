// Making and destroying surfaces: the state cycle, windowed and fullscreen
// surfaces excluding each other, refused display modes, software bitmaps.
#include "surface/surface_state.h"

#include <cstring>

#include "support/refusal_support.h"
#include "surface_support.h"

namespace surfaces_test {
namespace {

using tark::IntOf;

// The values that state() answers. kNull means that no surface exists, and it is the state in
// which a surface of either kind may be made.
constexpr int kFullscreen = 0, kWindowed = 1, kNull = 2;

class HardwareSurfaces : public SurfaceTest {
protected:
    int windowType() { return machine().typeId("OBJTYPWINDOW"); }
    int surfaceType() { return machine().typeId("OBJTYPESURFACE"); }
    // Counts only the direct children of the main window that have the class of a windowed
    // surface. Tests compare the count before and after, so tarkGL windows that were already there
    // do no harm.
    std::size_t tarkGLWindows() {
        std::size_t n = 0;
        for (win::Hwnd c : win::childWindows(machine().mainWindow()))
            n += win::windowClassName(c) == "tarkGL";
        return n;
    }
};

TEST_F(HardwareSurfaces, WindowedSurfaceCycle) {
    // 0 is the answer with hardware surfaces; the software fixture further down gets 1.
    EXPECT_EQ(answer("_GETengineState", {}), Val(0));
    EXPECT_EQ(state(), kNull);
    const std::size_t before = tarkGLWindows();
    tark::Root s = surface(64, 48);
    ASSERT_TRUE(tark::IsRef(s.word()));
    EXPECT_EQ(state(), kWindowed);
    win::Hwnd w = windowOf(s);
    // The marker tells the two kinds apart: 0 for a windowed surface, 2 for a fullscreen one.
    EXPECT_EQ(word(s, ObjSurface::kMarker), 0u);
    EXPECT_EQ(win::windowClassName(w), "tarkGL");
    EXPECT_EQ(win::windowTitle(w), "tarkGL");
    EXPECT_EQ(static_cast<std::uint32_t>(win::getWindowLong(w, win::WINDOW_LONG_STYLE)) &
                  win::STYLE_CHILD,
              win::STYLE_CHILD);
    // A child window counts as visible only while its parent does, so a hidden surface is accepted
    // when the main window is hidden too.
    EXPECT_TRUE(win::isWindowVisible(w) || !win::isWindowVisible(machine().mainWindow()));
    EXPECT_EQ(machine().objectValue(surfaceType(), w), s.word());  // found by its window
    // The surface's device context has the same pixel format as the main context.
    EXPECT_EQ(wgl::getPixelFormat(word(s, ObjSurface::kDeviceContext)), gMainContext.pixelFormat);
    EXPECT_EQ(answer("_GETsurfaceSize", {Val::word(s.word())}), Val::tuple({64, 48}));
    // The two natives for fullscreen surfaces answer nil for a live windowed one instead of
    // failing.
    EXPECT_EQ(answer("_GETwindowFromFullscreenSurface", {Val::word(s.word())}), Val());
    EXPECT_EQ(answer("_BLTsurfaceFullScreen", {Val::word(s.word())}), Val());

    EXPECT_EQ(answer("_DSsurface", {Val::word(s.word())}), Val(0));
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(tarkGLWindows(), before);
    // The surface block outlives the destroy because the script may still hold it. Its fields are
    // set to nil, which is how the later calls on it can tell that nothing is left to use.
    for (int i = 1; i <= 3; i++) EXPECT_EQ(word(s, i), tark::NIL_VALUE);
    // Destroying a surface must leave the main context current, not the context that went away
    // with the window.
    EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);
    // A released surface has no size; filled, it is left alone and answers.
    EXPECT_EQ(answer("_GETsurfaceSize", {Val::word(s.word())}), Val());
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(s.word()), 0}), s.word());
    // A second destroy is harmless and answers 0 again, whereas nil and plain integers, which were
    // never surfaces, answer nil.
    EXPECT_EQ(answer("_DSsurface", {Val::word(s.word())}), Val(0));
    EXPECT_EQ(answer("_DSsurface", {Val()}), Val());
    EXPECT_EQ(answer("_DSsurface", {-1}), Val());
    EXPECT_EQ(answer("_DSsurface", {12}), Val());
}

TEST_F(HardwareSurfaces, BadSizesAndArgumentsAnswerNil) {
    using namespace refusal_rows;
    // Each list holds values to be refused in one position: nil, negative or too large for the
    // width, negative or a string for the height. 16385 is one more than 16384, a side that a
    // later test passes as allowed.
    const Args<NoPlace> args = {Val::word(channel()), Refused{10, valuesOf({Val(), -5, 16385})},
                                Refused{10, valuesOf({-1, "ten"})}};
    for (const char* native : {"_CRsurface", "_CRfullscreenSurface"}) {
        eachRefusal(native, args, [&](const std::vector<Val>& refused, const std::string& what) {
            EXPECT_EQ(nativeWord(native, refused), tark::NIL_VALUE) << what;
        });
    }
    // None of the refused calls may count as a surface, or the state would no longer be kNull.
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(answer("_GETsurfaceSize", {Val()}), Val());
    EXPECT_EQ(answer("_FILLsurface", {Val(), 0}), Val());
    EXPECT_EQ(answer("_FILLsurface", {Val("not a surface"), 0}), Val());
    // A zero-sized surface is allowed.
    tark::Root s = surface(0, 0);
    EXPECT_TRUE(tark::IsRef(s.word()));
    EXPECT_EQ(answer("_GETsurfaceSize", {Val::word(s.word())}), Val::tuple({0, 0}));
}

TEST_F(HardwareSurfaces, FullscreenAndWindowedExcludeEachOther) {
    tark::Root w = surface(32, 32);
    // The refusal has to come before any change of display mode, so the desktop is still at 1024
    // by 768 afterwards and the state still says windowed.
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 800, 600}),
              tark::NIL_VALUE);
    EXPECT_EQ(state(), kWindowed);
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1024, 768}));
    // The windowed surface must be gone before the fullscreen one can be made.
    call("_DSsurface", {Val::word(w.word())});

    tark::Root f = fullscreen(800, 600);
    ASSERT_TRUE(tark::IsRef(f.word()));
    EXPECT_EQ(state(), kFullscreen);
    EXPECT_EQ(word(f, ObjSurface::kMarker), 2u);
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 800, 600}));
    win::Hwnd popup = windowOf(f);
    EXPECT_EQ(win::windowClassName(popup), "GenericClass");
    EXPECT_EQ(win::windowTitle(popup), "GenericClass");
    EXPECT_EQ(win::getParent(popup), machine().mainWindow());
    // The visible bit is masked out because it depends on whether the window is shown; the
    // remaining style bits must match exactly.
    EXPECT_EQ(static_cast<std::uint32_t>(win::getWindowLong(popup, win::WINDOW_LONG_STYLE)) &
                  ~win::STYLE_VISIBLE,
              win::STYLE_POPUP | win::STYLE_CLIPSIBLINGS | win::STYLE_CLIPCHILDREN);
    EXPECT_EQ(static_cast<std::uint32_t>(win::getWindowLong(popup, win::WINDOW_LONG_EXSTYLE)),
              win::EXSTYLE_APPWINDOW | win::EXSTYLE_TOPMOST);
    EXPECT_EQ(win::foregroundWindow(), popup);
    EXPECT_EQ(win::focusWindow(), popup);
    // The popup has no borders, so its client area is the full 800 by 600 of the display mode.
    win::Rect r{};
    ASSERT_TRUE(win::getClientRect(popup, &r));
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    EXPECT_TRUE(machine().objectExists(surfaceType(), 0));  // system handle 0

    // The exclusion also works the other way, and a second fullscreen surface is refused like a
    // windowed one.
    EXPECT_EQ(nativeWord("_CRsurface", {Val::word(channel()), 10, 10}), tark::NIL_VALUE);
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 640, 480}),
              tark::NIL_VALUE);

    // Its window object, as the machine records it.
    Word win = nativeWord("_GETwindowFromFullscreenSurface", {Val::word(f.word())});
    ASSERT_TRUE(tark::IsRef(win));
    EXPECT_EQ(machine().objectValue(windowType(), popup), win);
    EXPECT_EQ(machine().windowHandle(win), popup);
    // The window object is a tuple whose slot 2 refers to a record of twelve words. Slots 1 and 3
    // are nil.
    BlockHandle t = tark::HandleOf(win);
    EXPECT_EQ(machine().fetch(t, 0), 2u);
    EXPECT_EQ(machine().fetch(t, 1), tark::NIL_VALUE);
    EXPECT_EQ(machine().fetch(t, 3), tark::NIL_VALUE);
    BlockHandle rec = tark::HandleOf(machine().fetch(t, 2));
    ASSERT_EQ(machine().blockSize(rec), 12);
    // The size stands in the record three times, at 2, 6 and 8, and word 5 is the popup's handle,
    // so these words follow the surface while the others are fixed here.
    const std::uint32_t expected[12] = {0, 0, 800, 600, 0x140, popup, 800, 600, 800, 600, 0, 0};
    for (int i = 0; i < 12; i++) EXPECT_EQ(machine().fetch(rec, i), expected[i]) << i;

    // Presenting answers the same window object and shows the frame.
    call("_FILLsurface", {Val::word(f.word()), 0x00FF00});
    // The answer must be the very word obtained above, not a second object for the same window.
    EXPECT_EQ(nativeWord("_BLTsurfaceFullScreen", {Val::word(f.word())}), win);
    EXPECT_EQ(storeRgb(popup, 400, 300), 0x00FF00u);

    EXPECT_EQ(answer("_DSsurface", {Val::word(f.word())}), Val(0));
    EXPECT_EQ(state(), kNull);
    // Destroying the surface puts the desktop mode back and removes both the popup and the
    // machine's record of it.
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1024, 768}));
    EXPECT_FALSE(win::isWindow(popup));
    EXPECT_FALSE(machine().objectExists(windowType(), popup));
    EXPECT_EQ(answer("_GETwindowFromFullscreenSurface", {Val::word(f.word())}), Val());
    EXPECT_EQ(answer("_BLTsurfaceFullScreen", {Val::word(f.word())}), Val());
    // A windowed surface can be made again, so the fullscreen one no longer blocks it.
    tark::Root again = surface(10, 10);
    EXPECT_TRUE(tark::IsRef(again.word()));
}

TEST_F(HardwareSurfaces, RefusedDisplayModeAskedYes) {
    // The answers are queued first because the message box comes up inside the native call. 333 by
    // 222 is a mode the display refuses.
    win::scriptMessageBoxAnswers({win::ANSWER_YES});
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 333, 222}),
              tark::NIL_VALUE);
    std::vector<win::ShownMessageBox> boxes = win::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card.");
    EXPECT_EQ(boxes[0].caption, "TARK Engine");
    EXPECT_EQ(boxes[0].type, win::BOX_YESNO | win::BOX_ICONWARNING);
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1024, 768}));
    // Answering yes leaves no trace: no surface object is registered, the state stays kNull and
    // the next surface can be made.
    EXPECT_EQ(machine().objectCount(machine().typeId("OBJTYPESURFACE")), 0);
    tark::Root s = surface(10, 10);
    EXPECT_TRUE(tark::IsRef(s.word()));
}

TEST_F(HardwareSurfaces, RefusedDisplayModeAskedNoBlocksEverySurface) {
    // Two answers are needed, as refusing the first box brings up a second one that announces the
    // closing.
    win::scriptMessageBoxAnswers({win::ANSWER_NO, win::ANSWER_OK});
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 333, 222}),
              tark::NIL_VALUE);
    std::vector<win::ShownMessageBox> boxes = win::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Program Will Now Close.");
    EXPECT_EQ(boxes[1].caption, "ERROR");
    EXPECT_EQ(boxes[1].type, win::BOX_OK | win::BOX_ICONERROR);
    // The state reads fullscreen although no surface was made. The rule that fullscreen excludes
    // other surfaces then turns down both calls below, even the one for 800 by 600, a mode that
    // works elsewhere.
    EXPECT_EQ(state(), kFullscreen);
    EXPECT_EQ(nativeWord("_CRsurface", {Val::word(channel()), 10, 10}), tark::NIL_VALUE);
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 800, 600}),
              tark::NIL_VALUE);
}

TEST_F(HardwareSurfaces, FailedAllocationsLeaveNothingBehind) {
    const std::size_t before = tarkGLWindows();
    // The number is how many allocations still succeed: 0 makes the very first one fail, and -1
    // lifts the limit.
    machine().failAllocAfter(0);
    EXPECT_EQ(nativeWord("_CRsurface", {Val::word(channel()), 10, 10}), tark::NIL_VALUE);
    EXPECT_EQ(tarkGLWindows(), before);
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 800, 600}),
              tark::NIL_VALUE);
    // Lifted before the checks, so that they run with a working allocator.
    machine().failAllocAfter(-1);
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1024, 768}));
    EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);

    // The window tuple of a fullscreen surface cannot be had: the native
    // fails, and destroying the surface still takes its window away.
    machine().failAllocAfter(2);  // the surface block and the object record
    tark::CallResult r = machine().call("_CRfullscreenSurface", {Val::word(channel()), 800, 600});
    machine().failAllocAfter(-1);
    // Here the native itself fails with status -1, unlike the earlier refusals, which return
    // normally with nil.
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(machine().logText().find("_create_window : Error in Alloc OpenGL memory\n") !=
                std::string::npos);
    // The surface exists despite the failure, so it still holds the fullscreen state until it is
    // destroyed.
    EXPECT_EQ(state(), kFullscreen);
    // The failed call handed back no surface, but a fullscreen surface is registered under system
    // handle 0 and can be found there.
    Word object = machine().objectValue(surfaceType(), 0);
    ASSERT_TRUE(tark::IsRef(object));
    // The window handle is read before the destroy, while the surface block still holds it.
    win::Hwnd popup = machine().fetch(tark::HandleOf(object), ObjSurface::kWindow);
    EXPECT_EQ(answer("_GETwindowFromFullscreenSurface", {Val::word(object)}), Val());
    EXPECT_EQ(answer("_BLTsurfaceFullScreen", {Val::word(object)}), Val());
    EXPECT_EQ(answer("_DSsurface", {Val::word(object)}), Val(0));
    EXPECT_FALSE(win::isWindow(popup));
    EXPECT_EQ(state(), kNull);
}

TEST_F(HardwareSurfaces, ASurfaceWithoutContextIsTakenBackAndAnsweredNil) {
    const std::size_t before = tarkGLWindows();
    // Counts all the children listed for the main window, since the fullscreen popup has another
    // class and tarkGLWindows would miss it.
    const std::size_t popups = win::childWindows(machine().mainWindow()).size();
    wgl::PixelFormatDescriptor noGl = wgl::defaultPixelFormat();
    noGl.flags &= ~wgl::FORMAT_SUPPORT_OPENGL;
    // The main context was made before this and stays as it is. Only new contexts are affected, so
    // the failure comes late, when there is already a window to take back.
    wgl::setPixelFormats({noGl});  // contexts can no longer be made
    EXPECT_EQ(nativeWord("_CRsurface", {Val::word(channel()), 10, 10}), tark::NIL_VALUE);
    EXPECT_EQ(tarkGLWindows(), before);
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 800, 600}),
              tark::NIL_VALUE);
    EXPECT_EQ(state(), kNull);
    // The fullscreen attempt must also restore the desktop mode if it had switched before the
    // context failed.
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1024, 768}));
    EXPECT_EQ(win::childWindows(machine().mainWindow()).size(), popups);
    // Restored here and not left to a later cleanup, because the next lines need a surface that
    // works.
    wgl::resetPixelFormats();
    tark::Root s = surface(10, 10);
    EXPECT_TRUE(tark::IsRef(s.word()));
}

TEST_F(HardwareSurfaces, ASurfaceWhoseBufferCannotBeHadIsAnsweredNil) {
    // Sides the arguments allow, but more pixels than a GL buffer may have.
    const std::size_t before = tarkGLWindows();
    const std::size_t popups = win::childWindows(machine().mainWindow()).size();
    // Both sizes lie just above 4096 by 4096, which is 16777216 pixels: 16384 by 1025 gives
    // 16793600 and 4097 by 4096 gives 16781312. The first size comes again at the end to show that
    // earlier refusals change nothing.
    struct Size {
        int width, height;
    } sizes[] = {{16384, 1025}, {4097, 4096}, {16384, 1025}};
    for (const Size& z : sizes) {
        EXPECT_EQ(nativeWord("_CRsurface", {Val::word(channel()), z.width, z.height}),
                  tark::NIL_VALUE);
        EXPECT_EQ(tarkGLWindows(), before);
        EXPECT_EQ(state(), kNull);
        EXPECT_EQ(machine().objectCount(surfaceType()), 0);
        // The main context must be current again after each failure, or later drawing would go to
        // the wrong place.
        EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);
    }
    std::vector<win::DisplayMode> modes = win::supportedDisplayModes();
    // Adds the oversized mode to the supported ones, so that the call gets past the display mode
    // check and is refused for its buffer, without a message box.
    modes.push_back({32, 4097, 4096});
    win::setSupportedDisplayModes(modes);
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 4097, 4096}),
              tark::NIL_VALUE);
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1024, 768}));
    EXPECT_EQ(win::childWindows(machine().mainWindow()).size(), popups);
    EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);
    // Surfaces that fit are made as before, and draw.
    tark::Root s = surface(64, 32);
    ASSERT_TRUE(tark::IsRef(s.word()));
    EXPECT_EQ(answer("_FILLsurface", {Val::word(s.word()), 0x0000FF}), Val::word(s.word()));
    // The fill colour has red in its low byte, while glBufferRgb reports red in the high one, so
    // 0x0000FF comes back as 0xFF0000.
    EXPECT_EQ(testing_support::glBufferRgb(windowOf(s), 10, 10), 0xFF0000u);
}

TEST_F(HardwareSurfaces, ClosingTheChannelDestroysItsSurfaces) {
    Word ch = machine().newChannel();
    tark::Root keep(machine(), ch);
    // The returned surfaces are not kept by the test. Closing the channel has to find both of them
    // by itself.
    call("_CRsurface", {Val::word(ch), 8, 8});
    call("_CRsurface", {Val::word(ch), 8, 8});
    EXPECT_EQ(state(), kWindowed);
    // Drops the lines logged so far, so that the count below covers only what closing the channel
    // writes: one line for each of the two surfaces.
    machine().clearLog();
    machine().closeChannel(ch);
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(countLines("\n------ Starting destroy of surface..\n"), 2);
}

class SoftwareSurfaces : public SoftwareSurfaceTest {};

TEST_F(SoftwareSurfaces, CrSurfaceMakesHostBitmaps) {
    // 1 tells the script that surfaces are software bitmaps here; the hardware fixture answers 0.
    EXPECT_EQ(answer("_GETengineState", {}), Val(1));
    EXPECT_EQ(state(), kNull);
    tark::Root s = surface(5, 3);
    ASSERT_TRUE(tark::IsRef(s.word()));
    EXPECT_EQ(state(), kWindowed);
    BlockHandle t = tark::HandleOf(s.word());
    // A software surface is a bitmap tuple marked 22, with nil in slots 1 and 3, and not the block
    // with a window that hardware surfaces use.
    EXPECT_EQ(machine().fetch(t, 0), 22u);
    EXPECT_EQ(machine().fetch(t, 1), tark::NIL_VALUE);
    EXPECT_EQ(machine().fetch(t, 3), tark::NIL_VALUE);
    tark::HostBitmapInfo i = info(s);
    EXPECT_EQ(i.width, 5);
    EXPECT_EQ(i.height, 3);
    EXPECT_EQ(i.bitsPerPixel, 24);
    EXPECT_EQ(i.stride, 16);  // 15 rounded up to a multiple of 4
    EXPECT_NE(i.pixels, nullptr);
    EXPECT_EQ(i.palette, nullptr);
    EXPECT_NE(i.gdiBitmap, 0u);
    EXPECT_TRUE(machine().objectExists(machine().typeId("OBJTYPBITMAP"), i.handle));
    EXPECT_EQ(answer("_GETsurfaceSize", {Val::word(s.word())}), Val::tuple({5, 3}));

    EXPECT_EQ(answer("_DSsurface", {Val::word(s.word())}), Val(0));
    EXPECT_EQ(state(), kNull);
    // The information can still be asked for after the destroy, but the pixels and the GDI bitmap
    // are gone, and the size then answers nil.
    i = info(s);
    EXPECT_EQ(i.pixels, nullptr);
    EXPECT_EQ(i.gdiBitmap, 0u);
    EXPECT_EQ(answer("_GETsurfaceSize", {Val::word(s.word())}), Val());
    EXPECT_EQ(answer("_DSsurface", {Val::word(s.word())}), Val(0));
    EXPECT_EQ(state(), kNull);  // counted once
}

TEST_F(SoftwareSurfaces, RefusedSizesMakeNoBitmap) {
    // Compared with the count at the end, so that a bitmap made and then forgotten by a refused
    // call would show.
    const int bitmaps = machine().objectCount(machine().typeId("OBJTYPBITMAP"));
    // Unlike hardware surfaces, a side of 0 is refused. 60000 by 60000 at 3 bytes a pixel would
    // take 10.8 billion bytes, more than 32 bits can count, while 70000 by 1 needs only 210000
    // bytes and is refused all the same.
    for (const std::vector<Val>& args :
         std::vector<std::vector<Val>>{{Val::word(channel()), 0, 10},
                                       {Val::word(channel()), 10, Val()},
                                       {Val::word(channel()), -3, 10},
                                       {Val::word(channel()), 60000, 60000},
                                       {Val::word(channel()), 70000, 1}}) {
        EXPECT_EQ(nativeWord("_CRsurface", args), tark::NIL_VALUE);
    }
    EXPECT_EQ(machine().objectCount(machine().typeId("OBJTYPBITMAP")), bitmaps);
    EXPECT_EQ(state(), kNull);
    // There are no fullscreen surfaces in software, so even a common size is refused and the state
    // does not move.
    EXPECT_EQ(nativeWord("_CRfullscreenSurface", {Val::word(channel()), 640, 480}),
              tark::NIL_VALUE);
    EXPECT_EQ(state(), kNull);
}

TEST_F(SoftwareSurfaces, NilAndForeignArguments) {
    // Nil answers 0 here, where the hardware surfaces answer nil. A string answers nil in software
    // too.
    EXPECT_EQ(answer("_DSsurface", {Val()}), Val(0));
    EXPECT_EQ(answer("_DSsurface", {Val("text")}), Val());
    machine().clearLog();
    // For nil the answer is a tuple of two nils together with one log line, not a plain nil. The
    // log was cleared just before so that its size can be checked.
    EXPECT_EQ(answer("_GETsurfaceSize", {Val()}), Val::tuple({Val(), Val()}));
    ASSERT_EQ(machine().log().size(), 1u);
    EXPECT_EQ(machine().log()[0].level, 1);
    EXPECT_EQ(machine().log()[0].text, "GetBitmapWSize : Bitmap object is NIL\n");
    // The tuple has the right mark, 22, but an integer where the bitmap should be, so the size is
    // nil.
    EXPECT_EQ(answer("_GETsurfaceSize", {Val::tuple({22, Val(), 5, Val()})}), Val());
    // A machine bitmap destroyed through _DSsurface does not count.
    tark::Root b = bitmap(4, 4);
    EXPECT_EQ(answer("_DSsurface", {Val::word(b.word())}), Val(0));
    // If this destroy were counted, the state would be off, since no surface had been made.
    EXPECT_EQ(state(), kNull);
    EXPECT_EQ(info(b).pixels, nullptr);
}

TEST_F(SoftwareSurfaces, NewBitmapsStartBlack) {
    // Bitmaps painted and given back leave their memory to the next ones,
    // which must not show it.
    for (int round = 0; round < 4; round++) {
        // The three sides give blocks of 192, 4800 and 270000 bytes, and the rounds repeat them so
        // that memory given back can be handed out again.
        for (int side : {8, 40, 300}) {
            tark::Root s = surface(side, side);
            ASSERT_TRUE(tark::IsRef(s.word()));
            tark::HostBitmapInfo i = info(s);
            for (int y = 0; y < side; y++) {
                // x counts bytes, three to a pixel. For these sides a row is already a multiple of
                // 4 bytes, so there is no padding to skip.
                for (int x = 0; x < 3 * side; x++) {
                    ASSERT_EQ(i.pixels[y * i.stride + x], 0) << side << " " << x << "," << y;
                }
            }
            // Leaves a value other than 0 in the whole block before it is given back, so that
            // reused memory that was not cleared would fail the check in a later pass.
            std::memset(i.pixels, 0xA5, static_cast<std::size_t>(i.stride) * side);
            EXPECT_EQ(answer("_DSsurface", {Val::word(s.word())}), Val(0));
        }
    }
}

TEST_F(SoftwareSurfaces, ClosingTheChannelStopsCounting) {
    Word ch = machine().newChannel();
    tark::Root keep(machine(), ch);
    call("_CRsurface", {Val::word(ch), 8, 8});
    EXPECT_EQ(state(), kWindowed);
    // The surface is never destroyed by a call, so the return to kNull must come from closing its
    // channel.
    machine().closeChannel(ch);
    EXPECT_EQ(state(), kNull);
}

}  // namespace
}  // namespace surfaces_test
