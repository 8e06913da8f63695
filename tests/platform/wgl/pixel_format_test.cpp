/*
 * Checks how pixel formats are listed, described and given to windows, and what that means for
 * creating contexts. Formats are numbered from 1, and describePixelFormat answers how many there
 * are, not the index asked for. The list is shared by the whole process and can be replaced by a
 * hook, which the fixture resets after each test; the chosen format is kept per window. Most
 * windows here are made with format 0, which leaves them without one.
 */
#include <cstring>

#include "gl_support.h"

using namespace gltest;

namespace {

class PixelFormats : public GlTest {};

TEST_F(PixelFormats, DefaultIsOneAcceleratedDoubleBufferedRgbaFormat) {
    GlWindow g = makeWindow(4, 4, 0);
    wgl::PixelFormatDescriptor pfd;
    // Filled with a pattern first, so a byte the call leaves unwritten shows in the comparison
    // with the default below.
    std::memset(&pfd, 0xCD, sizeof(pfd));
    ASSERT_EQ(wgl::describePixelFormat(g.dc, 1, sizeof(pfd), &pfd), 1);
    EXPECT_EQ(pfd.size, sizeof(pfd));
    // 0x1 + 0x4 + 0x20, in the order named here.
    EXPECT_EQ(pfd.flags, 0x25u);  // double buffer, draw to window, OpenGL
    EXPECT_EQ(pfd.flags & (wgl::FORMAT_GENERIC_FORMAT | wgl::FORMAT_GENERIC_ACCELERATED), 0u);
    EXPECT_EQ(pfd.pixelType, wgl::PIXEL_TYPE_RGBA);
    EXPECT_EQ(pfd.colorBits, 32);
    EXPECT_EQ(pfd.depthBits, 24);
    EXPECT_EQ(pfd.stencilBits, 0);
    const wgl::PixelFormatDescriptor def = wgl::defaultPixelFormat();
    EXPECT_EQ(std::memcmp(&pfd, &def, sizeof(pfd)), 0);

    // Without a descriptor to fill, the call just answers the number of formats.
    EXPECT_EQ(wgl::describePixelFormat(g.dc, 1, sizeof(pfd), nullptr), 1);
    // With one format, 1 is the only index; its neighbours on both sides and a negative one are
    // refused.
    for (int index : {0, 2, -1})
        EXPECT_EQ(wgl::describePixelFormat(g.dc, index, sizeof(pfd), &pfd), 0) << index;
    gdi::Hdc mem = gdi::createCompatibleDC(0);
    // A memory device context can be asked about formats, although it cannot be given one.
    EXPECT_EQ(wgl::describePixelFormat(mem, 1, sizeof(pfd), &pfd), 1);
    gdi::deleteDC(mem);
    // mem has been deleted by now and is tried as a stale handle; g.window is a live handle, but
    // not a device context.
    for (win::Handle bad : {win::Handle{0}, win::Handle{0xFFFFFFFFu}, mem, g.window})
        EXPECT_EQ(wgl::describePixelFormat(bad, 1, sizeof(pfd), &pfd), 0) << bad;
}

// A caller may give a size smaller than the structure, and then only that many bytes may be
// written. With 8 given, the first 8 match the default and the rest keep their pattern.
TEST_F(PixelFormats, DescriptorIsFilledUpToTheGivenSize) {
    GlWindow g = makeWindow(4, 4, 0);
    // Room for the whole structure, so a write past the given size lands in the array and is
    // found, instead of damaging the stack.
    unsigned char out[sizeof(wgl::PixelFormatDescriptor)];
    std::memset(out, 0xCD, sizeof(out));
    ASSERT_EQ(
        wgl::describePixelFormat(g.dc, 1, 8, reinterpret_cast<wgl::PixelFormatDescriptor*>(out)),
        1);
    wgl::PixelFormatDescriptor def = wgl::defaultPixelFormat();
    EXPECT_EQ(std::memcmp(out, &def, 8), 0);
    for (std::size_t i = 8; i < sizeof(out); ++i) EXPECT_EQ(out[i], 0xCD) << i;
}

TEST_F(PixelFormats, HookReplacesTheList) {
    wgl::PixelFormatDescriptor generic = wgl::defaultPixelFormat();
    generic.flags |= wgl::FORMAT_GENERIC_FORMAT;
    wgl::PixelFormatDescriptor single = wgl::defaultPixelFormat();
    single.flags &= ~wgl::FORMAT_DOUBLEBUFFER;
    single.colorBits = 16;
    single.depthBits = 16;
    wgl::PixelFormatDescriptor noGl = wgl::defaultPixelFormat();
    noGl.flags = wgl::FORMAT_DRAW_TO_BITMAP;
    // The order of the list gives the numbers: generic is 1, single is 2, noGl is 3. It replaces
    // the default format and does not add to it, so the count is 3 and not 4.
    wgl::setPixelFormats({generic, single, noGl});

    GlWindow g = makeWindow(4, 4, 0);
    wgl::PixelFormatDescriptor pfd;
    ASSERT_EQ(wgl::describePixelFormat(g.dc, 2, sizeof(pfd), &pfd), 3);
    EXPECT_EQ(pfd.colorBits, 16);
    EXPECT_EQ(pfd.flags & wgl::FORMAT_DOUBLEBUFFER, 0u);
    ASSERT_EQ(wgl::describePixelFormat(g.dc, 1, sizeof(pfd), &pfd), 3);
    EXPECT_EQ(pfd.flags & wgl::FORMAT_GENERIC_FORMAT, wgl::FORMAT_GENERIC_FORMAT);
    ASSERT_EQ(wgl::describePixelFormat(g.dc, 3, sizeof(pfd), &pfd), 3);
    EXPECT_EQ(pfd.flags, wgl::FORMAT_DRAW_TO_BITMAP);

    // A format without OpenGL can be set, but gets no context.
    ASSERT_TRUE(wgl::setPixelFormat(g.dc, 3, nullptr));
    EXPECT_EQ(wgl::createContext(g.dc), 0u);

    // Back to the single default, and the count shows it at once, on the same device context.
    wgl::resetPixelFormats();
    EXPECT_EQ(wgl::describePixelFormat(g.dc, 1, sizeof(pfd), &pfd), 1);
}

// A window takes a format once, and a second call is refused even with the same number. Failed
// calls do not use up the chance: after 0 and 2 are turned down, 1 is still accepted.
TEST_F(PixelFormats, AreSetOncePerWindow) {
    GlWindow a = makeWindow(4, 4, 0);
    wgl::PixelFormatDescriptor empty{};
    EXPECT_EQ(wgl::getPixelFormat(a.dc), 0);
    EXPECT_EQ(wgl::createContext(a.dc), 0u);  // no format yet
    EXPECT_FALSE(wgl::setPixelFormat(a.dc, 0, &empty));
    EXPECT_FALSE(wgl::setPixelFormat(a.dc, 2, &empty));
    EXPECT_TRUE(wgl::setPixelFormat(a.dc, 1, &empty));
    EXPECT_FALSE(wgl::setPixelFormat(a.dc, 1, &empty));
    // The format belongs to the window, whatever context asks.
    gdi::Hdc second = gdi::getDC(a.window);
    EXPECT_EQ(wgl::getPixelFormat(second), 1);
    EXPECT_FALSE(wgl::setPixelFormat(second, 1, &empty));
    gdi::releaseDC(a.window, second);

    // Another window has its own chance, whatever was set on a.
    GlWindow b = makeWindow(4, 4, 0);
    EXPECT_TRUE(wgl::setPixelFormat(b.dc, 1, &empty));
    gdi::Hdc mem = gdi::createCompatibleDC(0);
    // There is no window behind a memory device context to keep the format.
    EXPECT_FALSE(wgl::setPixelFormat(mem, 1, &empty));
    EXPECT_EQ(wgl::createContext(mem), 0u);
    gdi::deleteDC(mem);
    // mem is deleted at this point, so it stands for a handle that used to be valid.
    for (win::Handle bad : {win::Handle{0}, win::Handle{0xFFFFFFFFu}, mem}) {
        EXPECT_FALSE(wgl::setPixelFormat(bad, 1, &empty));
        EXPECT_EQ(wgl::getPixelFormat(bad), 0);
        EXPECT_EQ(wgl::createContext(bad), 0u);
    }
    // A new window in place of a destroyed one starts without a format.
    win::destroyWindow(b.window);
    GlWindow c = makeWindow(4, 4, 0);
    EXPECT_EQ(wgl::getPixelFormat(c.dc), 0);
}

}  // namespace
