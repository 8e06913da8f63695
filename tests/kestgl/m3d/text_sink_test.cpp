#include "m3d/text_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/float_int.h"
#include "m3d/m3d_writer.h"
#include "scene/shell_node.h"

namespace {

// The cases hand their formats through these helpers, some without values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"

// A piece measured, then written into exactly the room measured; the
// measured length must be what was written.
template <class... Values>
std::string measuredAndWritten(const char* format, Values... values) {
    M3dTextSink measure;
    EXPECT_EQ(M3DwriteText(nullptr, &measure, format, values...), 0);
    std::string out(measure.size + 1, '#');
    M3dTextSink write;
    write.out = out.data();
    write.room = measure.size;
    EXPECT_EQ(M3DwriteText(nullptr, &write, format, values...), 0) << format;
    EXPECT_EQ(write.size, measure.size) << format;
    EXPECT_EQ(out.back(), '#') << "a byte past the room";
    out.pop_back();
    return out;
}

template <class... Values>
std::string printed(const char* format, Values... values) {
    char text[1024];
    const int n = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, static_cast<std::size_t>(n));
}

#pragma GCC diagnostic pop

// The integers of the text are written by the writer's own formatting:
// printf's, byte for byte, at every length and at the ends of the range.
TEST(TextSink, NumbersAreWrittenAsPrintfWritesThem) {
    for (int v :
         {0, 1, -1, 9, 10, -10, 99, 100, 999999999, 1000000000, INT_MAX, INT_MIN, -2147483647})
        EXPECT_EQ(measuredAndWritten("%d", v), printed("%d", v));
    for (unsigned v : {0u, 1u, 0xfu, 0x10u, 0xabcdefu, 0xfffffffu, 0x10000000u, 0xffffffffu})
        EXPECT_EQ(measuredAndWritten("%x", v), printed("%x", v));
}

TEST(TextSink, PiecesOfSeveralConversions) {
    const char* name = "grid7";
    EXPECT_EQ(measuredAndWritten(" %d %d %d  %d %d %d %d %s\n", 1, -2, 3, 4, 5, 6, 100, name),
              " 1 -2 3  4 5 6 100 grid7\n");
    EXPECT_EQ(measuredAndWritten("\ttcolor %x %s\n", 0xff00ffu, "0.250000"),
              "\ttcolor ff00ff 0.250000\n");
    EXPECT_EQ(measuredAndWritten("100%% %s", ""), "100% ");
    EXPECT_EQ(measuredAndWritten(""), "");
    // A conversion the writer's formatting does not know fails the piece,
    // measured or written.
    // Floats go as typed pieces, written so that they read back.
    for (const char* format : {"[%5d]", "[%-3s]", "[%c]", "[%.2f]", "[%u]", "[%f]"}) {
        M3dTextSink measure;
        EXPECT_EQ(M3DwriteText(nullptr, &measure, format, 42), -1) << format;
        char out[32];
        M3dTextSink write;
        write.out = out;
        write.room = sizeof out;
        EXPECT_EQ(M3DwriteText(nullptr, &write, format, 42), -1) << format;
    }
}

// Measuring takes a text as long as the longest string the natives make,
// and fails the save at the first byte past it.
TEST(TextSink, MeasuresTheLongestTextAndNotAByteMore) {
    M3dTextSink sink;
    const std::string piece(std::size_t{1} << 20, 't');
    for (std::size_t got = 0; got < kMaxSavedText; got += piece.size()) {
        ASSERT_EQ(M3DwriteText(nullptr, &sink, "%s", piece.c_str()), 0) << got;
    }
    EXPECT_EQ(sink.size, kMaxSavedText);
    EXPECT_EQ(M3DwriteText(nullptr, &sink, "x"), -1);
    EXPECT_EQ(M3DwriteText(nullptr, &sink, "%d", 7), -1);
    EXPECT_EQ(M3DwriteText(nullptr, &sink, "%s", ""), 0);
    EXPECT_EQ(sink.size, kMaxSavedText);
}

// Writing never passes its room: a piece that does not fit fails whole.
TEST(TextSink, WritingStopsAtItsRoom) {
    const struct {
        const char* what;
        int (*write)(M3dTextSink*);
    } cases[] = {
        {"text", [](M3dTextSink* s) { return M3DwriteText(nullptr, s, "shell top {\n"); }},
        {"a name", [](M3dTextSink* s) { return M3DwriteText(nullptr, s, "%s", "a long name"); }},
        {"an integer", [](M3dTextSink* s) { return M3DwriteText(nullptr, s, "%d", -1234567890); }},
        {"a colour", [](M3dTextSink* s) { return M3DwriteText(nullptr, s, "%x", 0xabcdef12u); }},
        {"a float",
         [](M3dTextSink* s) {
             return M3DputNumber(s, -123.455f, M3dReading::Hundredths, M3dLayout::Fixed);
         }},
        {"an unknown conversion",
         [](M3dTextSink* s) { return M3DwriteText(nullptr, s, "%12d", 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char out[16];
        std::memset(out, '#', sizeof out);
        M3dTextSink sink;
        sink.out = out;
        sink.room = 6;
        EXPECT_EQ(c.write(&sink), -1);
        for (std::size_t i = sink.room; i < sizeof out; i++) EXPECT_EQ(out[i], '#') << i;
    }
}

// The scaled integers of the text: the nearest integer, halves upward,
// saturated at the 32-bit range, NaN as 0, the same inside the range as
// beyond it.
TEST(TextSink, NearestIntegersRoundHalvesUpward) {
    const struct {
        double value;
        std::int32_t nearest;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.5, 1},
        {-0.5, 0},
        {1.4999999999999998, 1},
        {-1.5, -1},
        {-1.5000000000000002, -2},
        {2.5, 3},
        {-2.4, -2},
        {-2.6, -3},
        {12345.5, 12346},
        {-12345.5, -12345},
        {2147483646.5, 2147483647},
        {2147483646.4, 2147483646},
        {2147483647.0, INT32_MAX},
        {3e9, INT32_MAX},
        {-2147483647.5, -2147483647},
        {-2147483647.6, INT32_MIN},
        {-2147483648.0, INT32_MIN},
        {-3e9, INT32_MIN},
        {HUGE_VAL, INT32_MAX},
        {-HUGE_VAL, INT32_MIN},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(M3DnearestInt(c.value), c.nearest) << c.value;
    // Against the rounding of the rest of the module, over scaled floats.
    std::uint32_t bits = 0x9e3779b9u;
    for (int i = 0; i < 4000; i++) {
        bits = bits * 1664525u + 1013904223u;
        const float v = static_cast<float>(static_cast<std::int32_t>(bits) % 4000000) / 64.0f;
        const double expected = RoundHalfUpValue(static_cast<double>(v * 100.0f));
        ASSERT_EQ(M3DroundScaled(v, 100.0f), static_cast<std::int32_t>(expected)) << v;
    }
}

// The header line's seven numbers, each whole where a whole number reads
// back to the node's value and with the fewest decimals that do elsewhere:
// at ties of both signs, at every length of number, beyond the 32-bit range
// and at the ends of the float range. Measured and written alike.
TEST(TextSink, HeaderLinesReadBackToTheirNode) {
    std::vector<float> values = {0.0f,        -0.0f,        0.5f,           -0.5f,      1.5f,
                                 -2.5f,       0.49999997f,  0.50000006f,    8388607.5f, -8388607.5f,
                                 16777215.0f, 2.5e9f,       -2147483904.0f, 1e30f,      -3e38f,
                                 FLT_MAX,     -FLT_MAX,     FLT_MIN,        -1e-30f,    0.07f,
                                 0.2f,        -0.19999999f, 271.63f,        0.1f + 0.2f};
    for (float ten = 1.0f; ten <= 1e9f; ten *= 10.0f) {
        for (float v : {ten - 1.0f, ten, ten + 1.0f}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    std::uint32_t bits = 0x2545f491u;
    auto next = [&bits] {
        bits = bits * 1664525u + 1013904223u;
        return bits;
    };
    for (int i = 0; i < 2000; i++) {
        const auto n = static_cast<std::int32_t>(next());
        values.push_back(static_cast<float>(n % 4000) / 4.0f);
        values.push_back(std::ldexp(static_cast<float>(n), -static_cast<int>(next() % 60)));
    }
    ShellNode node(nullptr);
    NodeTransform& t = node.transform;
    for (std::size_t i = 0; i < values.size(); i++) {
        auto at = [&values, i](std::size_t k) { return values[(i + k * 7919) % values.size()]; };
        t.position = KVector3(at(0), at(1), at(2));
        t.angles = KVector3(at(3), at(4), at(5));
        t.scale = at(6);
        M3dTextSink measure;
        ASSERT_EQ(M3DsaveHeader(nullptr, &measure, &node), 0);
        std::string out(measure.size, '#');
        M3dTextSink write;
        write.out = out.data();
        write.room = out.size();
        ASSERT_EQ(M3DsaveHeader(nullptr, &write, &node), 0);
        ASSERT_EQ(write.size, measure.size);
        ASSERT_EQ(out.back(), '\n');
        // " x y z  ay ax az scale\n"
        std::vector<std::string> tokens;
        std::size_t p = 0;
        while ((p = out.find_first_not_of(" \n", p)) != std::string::npos) {
            const std::size_t e = out.find_first_of(" \n", p);
            tokens.push_back(out.substr(p, e - p));
            p = e;
        }
        ASSERT_EQ(tokens.size(), 7u) << out;
        // Two spaces before the angles.
        const std::size_t angles = out.find("  ");
        ASSERT_NE(angles, std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(angles), ' '),
                  3)
            << out;
        const float expected[7] = {t.position.x, t.position.y, -t.position.z, t.angles.y,
                                   t.angles.x,   t.angles.z,   t.scale};
        const M3dReading readings[7] = {M3dReading::Hundredths, M3dReading::Hundredths,
                                        M3dReading::Hundredths, M3dReading::Angle,
                                        M3dReading::Angle,      M3dReading::Angle,
                                        M3dReading::Hundredths};
        for (int k = 0; k < 7; k++) {
            const std::string& token = tokens[static_cast<std::size_t>(k)];
            EXPECT_EQ(M3DtokenAs(token.c_str(), readings[k]), expected[k]) << out;
            // Whole where whole holds: a number with a point has no
            // shorter form.
            const std::size_t point = token.find('.');
            if (point == std::string::npos) continue;
            EXPECT_NE(token.back(), '0') << out;
            const std::string shorter = token.substr(0, token.size() - 1);
            EXPECT_NE(M3DtokenAs(shorter.c_str(), readings[k]), expected[k]) << out;
        }
    }
}

}  // namespace
