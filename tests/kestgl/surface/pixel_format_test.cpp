/*
 * Checks which pixel format ChoosePixelFormat picks for given wishes about colour, depth, double
 * buffering and acceleration, and what it writes back through the pointers. Each test installs its
 * own list of formats in wgl, calls the function on a memory device context and compares the
 * 1-based index it answers. The installed list outlives a single call, so the fixture restores the
 * usual one after each test. A table covers the scoring, and two further tests cover the values
 * reported and the cases that answer 0.
 */
#include "surface/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "wgl/wgl.h"
#include "win32/gdi.h"

namespace {

using wgl::PixelFormatDescriptor;

constexpr std::uint32_t kWindowGl = wgl::FORMAT_SUPPORT_OPENGL | wgl::FORMAT_DRAW_TO_WINDOW;
constexpr std::uint32_t kDouble = wgl::FORMAT_DOUBLEBUFFER;
constexpr std::uint32_t kGeneric = wgl::FORMAT_GENERIC_FORMAT;
constexpr std::uint32_t kGenericAccel = wgl::FORMAT_GENERIC_ACCELERATED;

// Starts from the default descriptor and overrides only the fields these tests vary, so two
// formats built here differ in nothing else that could sway the score.
PixelFormatDescriptor format(std::uint32_t flags, int colour, int depth,
                             std::uint8_t type = wgl::PIXEL_TYPE_RGBA) {
    PixelFormatDescriptor f = wgl::defaultPixelFormat();
    f.flags = flags;
    f.colorBits = static_cast<std::uint8_t>(colour);
    f.depthBits = static_cast<std::uint8_t>(depth);
    f.pixelType = type;
    return f;
}

class PixelFormatChoice : public ::testing::Test {
protected:
    void SetUp() override { dc = gdi::createCompatibleDC(0); }
    void TearDown() override {
        gdi::deleteDC(dc);
        // The formats set by a test live in wgl, not in the fixture, and would otherwise carry
        // over into the next test.
        wgl::resetPixelFormats();
    }
    gdi::Hdc dc = 0;
};

struct Wishes {
    int colour, depth, dbl, accel;
};

// Each row: the formats on offer, the wishes (with -2 meaning a null
// pointer), the index that must win.
struct Row {
    const char* what;
    std::vector<PixelFormatDescriptor> formats;
    Wishes wishes;
    // Counted from 1 in the order of formats: 2 is the second entry, and 0 means that no format
    // was chosen.
    int chosen;
};

// Takes a reference because the pointer must reach the caller's own variable. A temporary would be
// gone before ChoosePixelFormat reads it.
int* wish(int& v) { return v == -2 ? nullptr : &v; }

TEST_F(PixelFormatChoice, ScoresPickTheExpectedFormat) {
    const PixelFormatDescriptor icd = format(kWindowGl | kDouble, 32, 24);
    const Row rows[] = {
        {"equal scores keep the lower index", {icd, icd, icd}, {-1, -1, 1, 1}, 1},
        {"a generic double-buffered format beats an accelerated single-buffered one",
         {format(kWindowGl, 32, 24), format(kWindowGl | kDouble | kGeneric, 32, 24)},
         {-1, -1, 1, 1},
         2},
        {"accelerated wins when both are double buffered",
         {format(kWindowGl | kDouble | kGeneric, 32, 24), icd},
         {-1, -1, 1, 1},
         2},
        {"ICD (66) beats MCD (64)",
         {format(kWindowGl | kDouble | kGeneric | kGenericAccel, 32, 24), icd},
         {-1, -1, 1, 1},
         2},
        {"32/24 beats 16/16 when any depth will do",
         {format(kWindowGl | kDouble, 16, 16), icd},
         {-1, -1, 1, 1},
         2},
        {"16/16 wins when 16 colour and depth bits are asked for",
         {icd, format(kWindowGl | kDouble, 16, 16)},
         {16, 16, 1, 1},
         2},
        {"the generic implementation when asked for",
         {icd, format(kWindowGl | kDouble | kGeneric, 32, 24)},
         {-1, -1, 1, 0},
         2},
        {"single buffering when asked for", {icd, format(kWindowGl, 32, 24)}, {-1, -1, 0, 1}, 2},
        {"RGBA beats colour index",
         {format(kWindowGl | kDouble, 32, 24, wgl::PIXEL_TYPE_COLORINDEX), icd},
         {-1, -1, 1, 1},
         2},
        {"drawing to a bitmap adds one",
         {icd, format(kWindowGl | kDouble | wgl::FORMAT_DRAW_TO_BITMAP, 32, 24)},
         {-1, -1, 1, 1},
         2},
        // Null wishes: each row is decided differently by the other values.
        {"a null colour wish takes any",
         {format(kWindowGl | kDouble, 16, 24), icd},
         {-2, -1, 1, 1},
         2},
        {"a null depth wish means 24",
         {format(kWindowGl | kDouble, 32, 32), icd},
         {-1, -2, 1, 1},
         2},
        {"a null double-buffer wish takes either (not single)",
         {icd, format(kWindowGl, 32, 24)},
         {-1, -1, -2, 1},
         1},
        {"a null double-buffer wish takes either (not double)",
         {format(kWindowGl, 32, 24), icd},
         {-1, -1, -2, 1},
         1},
        {"a null acceleration wish means accelerated",
         {format(kWindowGl | kDouble, 32, 24, wgl::PIXEL_TYPE_COLORINDEX),
          format(kWindowGl | kDouble | kGeneric, 32, 24)},
         {-1, -1, 1, -2},
         1},
        {"... where any acceleration would take the generic RGBA format",
         {format(kWindowGl | kDouble, 32, 24, wgl::PIXEL_TYPE_COLORINDEX),
          format(kWindowGl | kDouble | kGeneric, 32, 24)},
         {-1, -1, 1, -1},
         2},
        {"no format scoring above 0",
         {format(kGeneric, 8, 0, wgl::PIXEL_TYPE_COLORINDEX)},
         {32, 24, 1, 1},
         0},
    };
    for (const Row& r : rows) {
        wgl::setPixelFormats(r.formats);
        // A fresh copy, since ChoosePixelFormat writes the chosen values through the non-null
        // pointers and the row itself is const.
        Wishes w = r.wishes;
        EXPECT_EQ(ChoosePixelFormat(dc, wish(w.colour), wish(w.depth), wish(w.dbl), wish(w.accel)),
                  r.chosen)
            << r.what;
    }
}

TEST_F(PixelFormatChoice, ChosenValuesAreReportedThroughNonNullPointers) {
    // With one format on offer the index is bound to be 1, so the test is about the values written
    // over the four -1 wishes.
    wgl::setPixelFormats({format(kWindowGl | kGeneric, 16, 16)});
    int colour = -1, depth = -1, dbl = -1, accel = -1;
    ASSERT_EQ(ChoosePixelFormat(dc, &colour, &depth, &dbl, &accel), 1);
    EXPECT_EQ(colour, 16);
    EXPECT_EQ(depth, 16);
    EXPECT_EQ(dbl, 0);
    EXPECT_EQ(accel, 0);  // generic without acceleration

    wgl::setPixelFormats({format(kWindowGl | kDouble | kGeneric | kGenericAccel, 32, 24)});
    // The first call replaced the wishes with its results, so they go back to -1 before the
    // second.
    colour = depth = dbl = accel = -1;
    ASSERT_EQ(ChoosePixelFormat(dc, &colour, &depth, &dbl, &accel), 1);
    EXPECT_EQ(accel, 1);  // MCD counts as accelerated
    EXPECT_EQ(dbl, 1);
    // Four null pointers are allowed: the format is still chosen, and there is nowhere to report
    // its values.
    EXPECT_EQ(ChoosePixelFormat(dc, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(PixelFormatChoice, NothingToChooseAnswersZeroAndLeavesTheWishes) {
    wgl::setPixelFormats({});
    int colour = 32, depth = 24, dbl = 1, accel = 1;
    EXPECT_EQ(ChoosePixelFormat(dc, &colour, &depth, &dbl, &accel), 0);
    EXPECT_EQ(colour, 32);
    EXPECT_EQ(accel, 1);
    // Brings the usual formats back, so that the zeros below come from the bad handles and not
    // from the empty list.
    wgl::resetPixelFormats();
    for (win::Handle bad : {win::Handle{0}, win::Handle{0xFFFFFFFFu}})
        EXPECT_EQ(ChoosePixelFormat(bad, &colour, &depth, &dbl, &accel), 0) << bad;
}

}  // namespace
