/*
 * Runs GL contexts against real windows of the window layer and checks the pixels that come out. A
 * picture takes the same path throughout: makeCurrent ties a context to the buffer of a device
 * context's window, GL draws into that buffer, and swapBuffers copies it to the window's store,
 * which storeRgb reads. The current context is state of the calling thread, so the order of the
 * makeCurrent calls matters in each test. OSMesa is asked beside the wgl layer in places, to see
 * that the real binding follows the reported one.
 */
#include <GL/osmesa.h>

#include <atomic>
#include <thread>

#include "gl_support.h"
#include "support/wait_support.h"

using namespace gltest;

namespace {

class Contexts : public GlTest {};

TEST_F(Contexts, ClearAndTriangleReadBackAndSwapIntoTheStore) {
    const int W = 64, H = 48;
    GlWindow g = makeWindow(W, H);
    wgl::Hglrc rc = makeContext(g);
    ASSERT_NE(rc, 0u);
    ASSERT_TRUE(wgl::makeCurrent(g.dc, rc));
    EXPECT_EQ(wgl::getCurrentContext(), rc);
    EXPECT_EQ(wgl::getCurrentDC(), g.dc);
    EXPECT_NE(OSMesaGetCurrentContext(), nullptr);
    // A context gets its viewport from the window it is first made current on. Nothing has called
    // glViewport here, so the size must come from that binding.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(depth, 24);

    clearTo(0, 0, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the lower left, so the vertices below are pixel
    // positions.
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_TRIANGLES);  // the lower-left half
    glVertex2f(0, 0);
    glVertex2f(W, 0);
    glVertex2f(0, H);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Row 0 is the bottom. The slanted edge runs from (64, 0) to (0, 48), so a pixel is red where
    // x / 64 + y / 48 is below 1. For (56, 1), taken at its centre, that is 0.88 + 0.03, inside;
    // for (34, 26) it is 0.54 + 0.55, outside. The points near the two far corners would go wrong
    // if the picture were flipped or squeezed.
    auto px = readPixels(W, H);
    EXPECT_EQ(rgbAt(px, W, 2, 2), 0xFF0000u);
    EXPECT_EQ(rgbAt(px, W, W - 2, H - 2), 0x0000FFu);
    EXPECT_EQ(rgbAt(px, W, W - 8, 1), 0xFF0000u);
    EXPECT_EQ(rgbAt(px, W, 1, H - 2), 0xFF0000u);
    EXPECT_EQ(rgbAt(px, W, W / 2 + 2, H / 2 + 2), 0x0000FFu);

    // Nothing reaches the window before the swap.
    EXPECT_EQ(storeRgb(g.window, 2, H - 3), 0u);
    ASSERT_TRUE(wgl::swapBuffers(g.dc));
    // The store is top row first: GL row y is store row H - 1 - y.
    for (int y = 0; y < H; y += 5)
        for (int x = 0; x < W; x += 7)
            EXPECT_EQ(storeRgb(g.window, x, H - 1 - y), rgbAt(px, W, x, y)) << x << "," << y;
    std::vector<std::uint8_t> raw;
    int bw = 0, bh = 0;
    // The swap leaves the buffer as it was, and its bytes match glReadPixels one for one: RGBA,
    // bottom row first.
    ASSERT_TRUE(wgl::readGlBuffer(g.window, &raw, &bw, &bh));
    EXPECT_EQ(bw, W);
    EXPECT_EQ(bh, H);
    EXPECT_EQ(raw, px);
}

// Covers the ways to let go of a context and the handles that each call must refuse. Refusing is
// not harmless to the caller: a failed makeCurrent also drops the context that was current before.
TEST_F(Contexts, ReleaseAndBadArguments) {
    GlWindow g = makeWindow(8, 8);
    wgl::Hglrc rc = makeContext(g);
    ASSERT_TRUE(wgl::makeCurrent(g.dc, rc));
    EXPECT_TRUE(wgl::makeCurrent(0, 0));
    EXPECT_EQ(wgl::getCurrentContext(), 0u);
    EXPECT_EQ(wgl::getCurrentDC(), 0u);
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);
    EXPECT_TRUE(wgl::makeCurrent(0, 0));  // nothing current: still fine

    // Made without makeContext, so the fixture's list does not hold it and TearDown will not
    // delete it a second time.
    wgl::Hglrc dead = wgl::createContext(g.dc);
    ASSERT_NE(dead, 0u);
    ASSERT_TRUE(wgl::deleteContext(dead));
    // Three device contexts that exist or existed but cannot carry GL: one without a window, one
    // already released, and one whose window has no pixel format.
    gdi::Hdc mem = gdi::createCompatibleDC(0);
    gdi::Hdc staleDC = gdi::getDC(g.window);
    gdi::releaseDC(g.window, staleDC);
    GlWindow noFormat = makeWindow(8, 8, 0);
    // Each pair has at least one bad half. A null context does not excuse a bad device context, as
    // the pairs with 0 on the right show, and {g.dc, g.dc} passes a live handle of the wrong kind.
    const std::pair<gdi::Hdc, wgl::Hglrc> bad[] = {
        {0xFFFFFFFFu, rc}, {g.dc, 0xFFFFFFFFu}, {g.dc, dead}, {staleDC, rc},    {mem, rc},
        {0, rc},           {noFormat.dc, rc},   {staleDC, 0}, {0xFFFFFFFFu, 0}, {g.dc, g.dc},
    };
    for (auto [dc, ctx] : bad) {
        // Bound anew in each round, so that the failing call has a context to lose.
        ASSERT_TRUE(wgl::makeCurrent(g.dc, rc));
        EXPECT_FALSE(wgl::makeCurrent(dc, ctx)) << dc << " " << ctx;
        // A failure leaves the thread without a context.
        EXPECT_EQ(wgl::getCurrentContext(), 0u);
        EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);
    }
    EXPECT_FALSE(wgl::deleteContext(dead));
    EXPECT_FALSE(wgl::deleteContext(0));
    EXPECT_FALSE(wgl::deleteContext(0xFFFFFFFFu));
    EXPECT_FALSE(wgl::deleteContext(g.dc));
    EXPECT_FALSE(wgl::shareLists(rc, dead));
    EXPECT_FALSE(wgl::shareLists(0xFFFFFFFFu, rc));
    EXPECT_FALSE(wgl::swapBuffers(staleDC));
    EXPECT_FALSE(wgl::swapBuffers(0xFFFFFFFFu));
    EXPECT_FALSE(wgl::swapBuffers(mem));
    EXPECT_FALSE(wgl::swapBuffers(noFormat.dc));  // no buffer: no context was ever bound
    gdi::deleteDC(mem);

    // Deleting the current context releases it.
    ASSERT_TRUE(wgl::makeCurrent(g.dc, rc));
    // With a live device context a null context is a plain release, and succeeds like
    // makeCurrent(0, 0).
    EXPECT_TRUE(wgl::makeCurrent(g.dc, 0));
    ASSERT_TRUE(wgl::makeCurrent(g.dc, rc));
    wgl::Hglrc other = makeContext(g);
    ASSERT_TRUE(wgl::deleteContext(rc));
    // rc was the first context recorded, and is taken out because TearDown deletes what is left in
    // the list.
    contexts.erase(contexts.begin());
    EXPECT_EQ(wgl::getCurrentContext(), 0u);
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);
    EXPECT_TRUE(wgl::makeCurrent(g.dc, other));
}

// Two threads take turns through stage: 1 means the holder has the context, 2 that the main thread
// has finished its checks, 3 that the holder has let go. The checks between 1 and 2 rely on the
// context being held the whole time.
TEST_F(Contexts, AContextIsCurrentOnOneThreadAtATime) {
    GlWindow g = makeWindow(8, 8);
    wgl::Hglrc rc = makeContext(g);
    std::atomic<int> stage{0};
    // The thread uses EXPECT throughout: an ASSERT would leave the lambda early, and the main
    // thread would wait for a stage that never comes.
    std::thread holder([&] {
        EXPECT_TRUE(wgl::makeCurrent(g.dc, rc));
        stage = 1;
        EXPECT_TRUE(testing_support::WaitUntil([&] { return stage == 2; }));
        EXPECT_TRUE(wgl::makeCurrent(0, 0));
        stage = 3;
    });
    EXPECT_TRUE(testing_support::WaitUntil([&] { return stage == 1; }));
    EXPECT_FALSE(wgl::makeCurrent(g.dc, rc));
    // Deleting a context that is current on the calling thread releases it, but one held by
    // another thread is refused, and stays usable for the last line of this test.
    EXPECT_FALSE(wgl::deleteContext(rc));
    EXPECT_EQ(wgl::getCurrentContext(), 0u);  // current is per thread
    stage = 2;
    EXPECT_TRUE(testing_support::WaitUntil([&] { return stage == 3; }));
    // The holder has released the context before stage 3, so taking it here cannot race with it.
    holder.join();
    EXPECT_TRUE(wgl::makeCurrent(g.dc, rc));
}

// Sharing as the surfaces do it: create, make current, share with the main.
TEST_F(Contexts, ListsAndTexturesAreSharedWithEveryContext) {
    GlWindow hidden = makeWindow(1, 1);
    wgl::Hglrc mainRc = makeContext(hidden);
    ASSERT_TRUE(wgl::makeCurrent(hidden.dc, mainRc));

    const std::uint8_t green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255,
                                       0, 255, 0, 255, 0, 255, 0, 255};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The default minifying filter wants mipmaps. With a single level the texture would be
    // incomplete and the quad would be drawn without it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    GLuint list = glGenLists(1);
    // GL_COMPILE records without drawing. The quad spans -1 to 1, which fills the view as long as
    // the matrices are left at identity. The texture is not bound inside the list, so the list and
    // the texture are shared and tested as two separate names.
    glNewList(list, GL_COMPILE);  // a textured quad over the whole view
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glEndList();

    // Clears to red and replaces the fragment colour by the texture's, so green can come only from
    // the shared texture drawn through the shared list. If either were missing, the pixels would
    // not be green.
    auto drawWithShared = [&](GLuint t, GLuint l, int w, int h) {
        glViewport(0, 0, w, h);
        clearTo(1, 0, 0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glCallList(l);
        glDisable(GL_TEXTURE_2D);
        return readPixels(w, h);
    };

    GlWindow surface = makeWindow(16, 16);
    wgl::Hglrc rc = makeContext(surface);
    ASSERT_TRUE(wgl::makeCurrent(surface.dc, rc));
    // The first argument is the context that has the objects, the second the one that joins. The
    // new context is already current at this point, and the names must be valid in it straight
    // away.
    EXPECT_TRUE(wgl::shareLists(mainRc, rc));
    glViewport(0, 0, 16, 16);
    EXPECT_TRUE(glIsTexture(tex));
    EXPECT_TRUE(glIsList(list));
    auto px = drawWithShared(tex, list, 16, 16);
    EXPECT_EQ(rgbAt(px, 16, 8, 8), 0x00FF00u);
    EXPECT_EQ(rgbAt(px, 16, 0, 15), 0x00FF00u);

    // Made under the surface, seen under the main context.
    GLuint list2 = glGenLists(1);
    // Calls the first list instead of copying it, so drawing list2 later needs both lists to have
    // survived.
    glNewList(list2, GL_COMPILE);
    glCallList(list);
    glEndList();
    ASSERT_TRUE(wgl::makeCurrent(hidden.dc, mainRc));
    EXPECT_TRUE(glIsList(list2));

    // With the main context gone, a newer context still joins the others.
    ASSERT_TRUE(wgl::makeCurrent(0, 0));
    // The context that made the texture and the first list goes away here; the objects must live
    // on through the contexts that share them.
    ASSERT_TRUE(wgl::deleteContext(mainRc));
    // mainRc was recorded first, so the front entry is the one to drop before TearDown.
    contexts.erase(contexts.begin());
    GlWindow third = makeWindow(8, 8);
    wgl::Hglrc rc3 = makeContext(third);
    ASSERT_TRUE(wgl::makeCurrent(third.dc, rc3));
    EXPECT_TRUE(wgl::shareLists(rc, rc3));
    EXPECT_TRUE(glIsTexture(tex));
    // list2 was made under rc and calls a list made under the deleted context, so green here
    // proves that objects of both reach the third one.
    px = drawWithShared(tex, list2, 8, 8);
    EXPECT_EQ(rgbAt(px, 8, 4, 4), 0x00FF00u);
}

// Resizes the window under a bound context: larger, smaller, empty, and odd sizes. After each move
// the new buffer must take drawing, report its size and reach the store, with no new makeCurrent.
TEST_F(Contexts, MoveWindowWhileCurrentRebindsAtOnce) {
    GlWindow g = makeWindow(16, 16);
    wgl::Hglrc rc = makeContext(g);
    ASSERT_TRUE(wgl::makeCurrent(g.dc, rc));
    clearTo(1, 0, 0);
    const std::pair<int, int> sizes[] = {{40, 30}, {8, 4}, {0, 0}, {33, 17}};
    for (auto [w, h] : sizes) {
        ASSERT_TRUE(win::moveWindow(g.window, 5, 5, w, h, true));
        // No makeCurrent: the context already draws into the new buffer.
        EXPECT_EQ(wgl::getCurrentContext(), rc);
        // A buffer has at least one pixel even when the window has none: at 0 by 0 the buffer is 1
        // by 1, while the store below really is 0 by 0.
        int bw = std::max(w, 1), bh = std::max(h, 1);
        glViewport(0, 0, bw, bh);
        clearTo(0, 1, 0);
        auto px = readPixels(bw, bh);
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) ASSERT_EQ(rgbAt(px, bw, x, y), 0x00FF00u) << w << "x" << h;
        std::vector<std::uint8_t> raw;
        int rw = 0, rh = 0;
        ASSERT_TRUE(wgl::readGlBuffer(g.window, &raw, &rw, &rh));
        EXPECT_EQ(rw, bw);
        EXPECT_EQ(rh, bh);
        ASSERT_TRUE(wgl::swapBuffers(g.dc));
        win::ClientPixels store;
        ASSERT_TRUE(win::readClientPixels(g.window, &store));
        EXPECT_EQ(store.width, w);
        EXPECT_EQ(store.height, h);
        // An empty window has no last pixel to look at.
        if (w > 0) {
            EXPECT_EQ(storeRgb(g.window, w - 1, h - 1), 0x00FF00u);
        }
        // Leaves the buffer blue, so green in the next round must come from drawing done after the
        // move.
        clearTo(0, 0, 1);
    }
}

// The buffer belongs to the window and not to the context, so a keeps its red while the same
// context paints b blue. Both are swapped at the end, when just b is bound.
TEST_F(Contexts, OneContextMovesBetweenWindowsAndEachKeepsItsPicture) {
    GlWindow a = makeWindow(6, 6), b = makeWindow(10, 4);
    wgl::Hglrc rc = makeContext(a);
    ASSERT_TRUE(wgl::makeCurrent(a.dc, rc));
    clearTo(1, 0, 0);
    ASSERT_TRUE(wgl::makeCurrent(b.dc, rc));
    // The viewport goes with the context and was made for a's 6 by 6, so it is set again for b.
    glViewport(0, 0, 10, 4);
    clearTo(0, 0, 1);
    // a's buffer was finished when the context left it.
    ASSERT_TRUE(wgl::swapBuffers(a.dc));
    ASSERT_TRUE(wgl::swapBuffers(b.dc));
    EXPECT_EQ(storeRgb(a.window, 5, 5), 0xFF0000u);
    EXPECT_EQ(storeRgb(b.window, 9, 3), 0x0000FFu);
    EXPECT_EQ(storeRgb(b.window, 0, 0), 0x0000FFu);
}

TEST_F(Contexts, BufferSidesAreClampedToOneAndTheMaximum) {
    GlWindow g = makeWindow(0, 0);
    wgl::Hglrc rc = makeContext(g);
    ASSERT_TRUE(wgl::makeCurrent(g.dc, rc));
    clearTo(1, 1, 1);
    std::vector<std::uint8_t> raw;
    int w = 0, h = 0;
    ASSERT_TRUE(wgl::readGlBuffer(g.window, &raw, &w, &h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    // One white, opaque pixel of four bytes.
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{255, 255, 255, 255}));
    EXPECT_TRUE(wgl::swapBuffers(g.dc));

    // Too wide by 100 but only two rows high, so the width is cut to the maximum and the height is
    // kept. The context stays bound and is drawn with below.
    ASSERT_TRUE(win::moveWindow(g.window, 0, 0, wgl::kMaxBufferSide + 100, 2, true));
    ASSERT_TRUE(wgl::readGlBuffer(g.window, &raw, &w, &h));
    EXPECT_EQ(w, wgl::kMaxBufferSide);
    EXPECT_EQ(h, 2);
    glViewport(0, 0, w, h);
    clearTo(1, 0, 0);
    ASSERT_TRUE(wgl::swapBuffers(g.dc));
    // Columns count from 0, so the last one is kMaxBufferSide - 1. One further there is no pixel,
    // and storeRgb answers its mark for that.
    EXPECT_EQ(storeRgb(g.window, wgl::kMaxBufferSide - 1, 1), 0xFF0000u);
    EXPECT_EQ(storeRgb(g.window, wgl::kMaxBufferSide, 1),
              0xFFFFFFFFu);  // the store has the same limit
}

TEST_F(Contexts, BuffersOfTooManyPixelsAreRefused) {
    // Sides within the maximum, pixels beyond the bound: no buffer, the
    // context is not made current, and none stays current.
    GlWindow small = makeWindow(8, 8);
    wgl::Hglrc rc = makeContext(small);
    ASSERT_TRUE(wgl::makeCurrent(small.dc, rc));
    // One row more than the 1024 that are accepted further down. Creating the context still works;
    // the refusal comes when makeCurrent needs the buffer.
    GlWindow big = makeWindow(wgl::kMaxBufferSide, 1025);
    wgl::Hglrc bigRc = makeContext(big);
    ASSERT_NE(bigRc, 0u);
    EXPECT_FALSE(wgl::makeCurrent(big.dc, bigRc));
    EXPECT_EQ(wgl::getCurrentContext(), 0u);
    std::vector<std::uint8_t> raw;
    int w = 0, h = 0;
    EXPECT_FALSE(wgl::readGlBuffer(big.window, &raw, &w, &h));
    // A second shape over the bound: 4097 * 4096 is 16,781,312 pixels, with neither side extreme.
    GlWindow over = makeWindow(4097, 4096);
    EXPECT_FALSE(wgl::makeCurrent(over.dc, makeContext(over)));
    EXPECT_FALSE(wgl::swapBuffers(over.dc));

    // At the bound it is had.
    GlWindow most = makeWindow(wgl::kMaxBufferSide, 1024);
    wgl::Hglrc mostRc = makeContext(most);
    ASSERT_TRUE(wgl::makeCurrent(most.dc, mostRc));
    EXPECT_EQ(wgl::getCurrentContext(), mostRc);

    // Growing a window past the bound keeps its buffer as it was.
    ASSERT_TRUE(wgl::makeCurrent(small.dc, rc));
    // The move itself succeeds. Unlike a refused makeCurrent, a refused growth leaves the context
    // current and the old 8 by 8 buffer in use.
    ASSERT_TRUE(win::moveWindow(small.window, 0, 0, 4097, 4096, true));
    ASSERT_TRUE(wgl::readGlBuffer(small.window, &raw, &w, &h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(wgl::getCurrentContext(), rc);
    clearTo(0, 1, 0);
    ASSERT_TRUE(wgl::swapBuffers(small.dc));
    EXPECT_EQ(storeRgb(small.window, 7, 7), 0x00FF00u);
}

// A destroyed window must not pull the memory from under the context that draws into it. The
// context stays current on this thread until it is bound elsewhere, and just the swap fails, as
// there is no window left to copy to.
TEST_F(Contexts, DestroyingTheWindowOfTheCurrentContextIsSafe) {
    GlWindow a = makeWindow(32, 32), b = makeWindow(4, 4);
    wgl::Hglrc rc = makeContext(a);
    ASSERT_TRUE(wgl::makeCurrent(a.dc, rc));
    win::destroyWindow(a.window);
    EXPECT_EQ(wgl::getCurrentContext(), rc);
    clearTo(0, 1, 0);  // still draws into memory that is alive
    // Makes GL complete the clear now, while the window is already gone, and not at some later
    // call.
    glFinish();
    EXPECT_FALSE(wgl::swapBuffers(a.dc));
    ASSERT_TRUE(wgl::makeCurrent(b.dc, rc));
    glViewport(0, 0, 4, 4);
    clearTo(0, 0, 1);
    ASSERT_TRUE(wgl::swapBuffers(b.dc));
    EXPECT_EQ(storeRgb(b.window, 3, 3), 0x0000FFu);
}

}  // namespace
