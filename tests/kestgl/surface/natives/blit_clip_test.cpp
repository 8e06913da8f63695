/*
 * Checks the arithmetic that trims a copy between two rectangles to what both sides hold. Each
 * table row is copied into a scratch value, which ClipBlitRects changes in place through six
 * pointers, and its answer is compared with the expected one. The six numbers are compared only
 * where the answer is 1.
 */
#include "surface/natives/blit_clip.h"

#include <gtest/gtest.h>

namespace {

struct Clip {
    long long dx, dy, sx, sy, w, h;
    bool operator==(const Clip&) const = default;
};

TEST(ClipBlitRects, TableOfCases) {
    // Destination 10 x 8, source 6 x 5.
    struct Row {
        const char* what;
        Clip in;
        int answer;
        Clip out;
    } rows[] = {
        {"inside", {1, 1, 0, 0, 3, 2}, 1, {1, 1, 0, 0, 3, 2}},
        {"negative destination x skips source columns", {-2, 0, 1, 0, 4, 2}, 1, {0, 0, 3, 0, 2, 2}},
        {"negative destination y skips source rows", {0, -3, 0, 0, 2, 5}, 1, {0, 0, 0, 3, 2, 2}},
        {"negative source x moves the destination", {1, 0, -2, 0, 4, 2}, 1, {3, 0, 0, 0, 2, 2}},
        {"negative source y moves the destination", {0, 1, 0, -1, 2, 3}, 1, {0, 2, 0, 0, 2, 2}},
        {"destination x past the edge", {10, 0, 0, 0, 2, 2}, 0, {10, 0, 0, 0, 2, 2}},
        {"destination y past the edge", {0, 8, 0, 0, 2, 2}, 0, {0, 8, 0, 0, 2, 2}},
        {"source x past the edge", {0, 0, 6, 0, 2, 2}, 0, {0, 0, 6, 0, 2, 2}},
        {"source y past the edge", {0, 0, 0, 5, 2, 2}, 0, {0, 0, 0, 5, 2, 2}},
        {"negative width", {0, 0, 0, 0, -1, 2}, 0, {0, 0, 0, 0, -1, 2}},
        {"negative height", {0, 0, 0, 0, 2, -1}, 0, {0, 0, 0, 0, 2, -1}},
        {"clipped to the source", {0, 0, 4, 3, 10, 10}, 1, {0, 0, 4, 3, 2, 2}},
        {"clipped to the destination", {8, 7, 0, 0, 6, 5}, 1, {8, 7, 0, 0, 2, 1}},
        {"clipped to nothing still answers 1", {-3, 0, 0, 0, 3, 2}, 1, {0, 0, 3, 0, 0, 2}},
        {"negative source past the destination", {9, 0, -3, 0, 5, 1}, 0, {12, 0, 0, 0, -2, 1}},
        {"huge values do not wrap",
         {-(1LL << 30), 0, 1LL << 30, 0, 1LL << 30, 1},
         0,
         {0, 0, 1LL << 31, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        // The table row stays as it was, since the call writes to this copy.
        Clip c = r.in;
        EXPECT_EQ(ClipBlitRects(10, 8, 6, 5, &c.dx, &c.dy, &c.sx, &c.sy, &c.w, &c.h), r.answer)
            << r.what;
        if (r.answer) {
            EXPECT_TRUE(c == r.out) << r.what << ": " << c.dx << " " << c.dy << " " << c.sx << " "
                                    << c.sy << " " << c.w << " " << c.h;
        }
    }
}

}  // namespace
