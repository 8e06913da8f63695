#include "m3d/text_sink.h"

#include <gtest/gtest.h>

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

// The numbers of the text are written by the writer's own formatting; they
// are printf's, byte for byte, where rounding carries into a new digit, at
// ties, for negative zeros, huge and non-finite values.
TEST(TextSink, NumbersAreWrittenAsPrintfWritesThem) {
    for (int v :
         {0, 1, -1, 9, 10, -10, 99, 100, 999999999, 1000000000, INT_MAX, INT_MIN, -2147483647})
        EXPECT_EQ(measuredAndWritten("%d", v), printed("%d", v));
    for (unsigned v : {0u, 1u, 0xfu, 0x10u, 0xabcdefu, 0xfffffffu, 0x10000000u, 0xffffffffu})
        EXPECT_EQ(measuredAndWritten("%x", v), printed("%x", v));
    const double doubles[] = {0.0,
                              -0.0,
                              -1e-9,  // "-0.000000"
                              0.0000005,
                              -0.0000004,
                              1.0 / 128,  // a tie at the sixth decimal: to even
                              3.0 / 128,
                              -5.0 / 128,
                              0.9999995,
                              9.9999994,
                              9.9999996,  // carries into a new digit
                              99.99999949,
                              99999.9999996,
                              999999.9999996,
                              999999999.4,
                              999999999.9999996,  // into ten digits
                              1000000000.0,
                              2147483647.5,
                              2147483648.0,
                              4294967295.9999999,
                              999999999999999.9,
                              1e15,
                              -1e15,
                              123456789012345678.0,
                              1e22,
                              static_cast<double>(FLT_MAX),
                              static_cast<double>(-FLT_MAX),
                              static_cast<double>(FLT_MIN),
                              DBL_MAX,
                              -DBL_MAX,
                              DBL_TRUE_MIN,
                              HUGE_VAL,
                              -HUGE_VAL,
                              std::nan(""),
                              -std::nan("")};
    for (double v : doubles) EXPECT_EQ(measuredAndWritten("%f", v), printed("%f", v)) << v;
    // Floats across the range, as the writer meets them.
    std::uint32_t bits = 0x12345678u;
    for (int i = 0; i < 4000; i++) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const double v = static_cast<double>(f);
        ASSERT_EQ(measuredAndWritten("%f", v), printed("%f", v)) << std::hexfloat << v;
        const double small = static_cast<double>((bits >> 8) % 2000000) / 997.0 - 1000.0;
        ASSERT_EQ(measuredAndWritten("%f", small), printed("%f", small)) << small;
    }
}

TEST(TextSink, PiecesOfSeveralConversions) {
    const char* name = "grid7";
    EXPECT_EQ(measuredAndWritten(" %d %d %d  %d %d %d %d %s\n", 1, -2, 3, 4, 5, 6, 100, name),
              " 1 -2 3  4 5 6 100 grid7\n");
    EXPECT_EQ(measuredAndWritten("\ttcolor %x %f\n", 0xff00ffu, 0.25),
              "\ttcolor ff00ff 0.250000\n");
    EXPECT_EQ(measuredAndWritten("100%% %s", ""), "100% ");
    EXPECT_EQ(measuredAndWritten(""), "");
    // A conversion the writer's formatting does not know fails the piece,
    // measured or written.
    for (const char* format : {"[%5d]", "[%-3s]", "[%c]", "[%.2f]", "[%u]"}) {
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
        {"a float", [](M3dTextSink* s) { return M3DwriteText(nullptr, s, "%f", -12345.5); }},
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

// The header line's seven numbers, rounded four at a time, are each the
// nearest integer of its product as the scalar rounding takes it: at ties of
// both signs, beside them, at every length of number, at the 32-bit range's
// ends and beyond it, NaN among them. Written alone, and in one save whose
// writing run takes the lengths the measuring run kept, as far as it kept
// them.
TEST(TextSink, HeaderLinesHoldTheNearestIntegers) {
    std::vector<float> values = {
        0.0f,           -0.0f,       0.5f,        -0.5f,         1.5f,           -1.5f,
        2.5f,           -2.5f,       0.49999997f, -0.49999997f,  0.50000006f,    -0.50000006f,
        8388607.5f,     -8388607.5f, 16777215.0f, 2147483520.0f, -2147483648.0f, 2147483648.0f,
        -2147483904.0f, 3e9f,        -3e9f,       HUGE_VALF,     -HUGE_VALF,     NAN,
        FLT_MIN,        -FLT_MIN,    1e-30f,      -1e-30f};
    // Each length of number, and a unit either side of each power of ten.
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
    for (int i = 0; i < 3000; i++) {
        // Halves and quarters near zero, then any magnitude to 2^32.
        const auto n = static_cast<std::int32_t>(next());
        values.push_back(static_cast<float>(n % 4000) / 4.0f);
        values.push_back(std::ldexp(static_cast<float>(n), -static_cast<int>(next() % 40)));
    }
    ShellNode node(nullptr);
    NodeTransform& t = node.transform;
    const float scales[] = {1.0f, 100.0f, 10.0f, 0.01f};
    auto place = [&](std::size_t i) {
        auto at = [&values, i](std::size_t k) { return values[(i + k * 7919) % values.size()]; };
        t.position = KVector3(at(0), at(1), at(2));
        t.angles = KVector3(at(3), at(4), at(5));
        t.scale = at(6);
        t.m3dScale = scales[i % std::size(scales)];
    };
    std::vector<std::string> lines;
    char expected[256];
    for (std::size_t i = 0; i < values.size(); i++) {
        place(i);
        const float m = t.m3dScale;
        std::snprintf(expected, sizeof expected, " %d %d %d  %d %d %d %d\n",
                      M3DnearestInt(t.position.x * m), M3DnearestInt(t.position.y * m),
                      M3DnearestInt(-t.position.z * m), M3DnearestInt(t.angles.y * 182.04445f),
                      M3DnearestInt(t.angles.x * 182.04445f),
                      M3DnearestInt(t.angles.z * 182.04445f), M3DnearestInt(t.scale * 100.0f));
        lines.push_back(expected);
        M3dTextSink measure;
        ASSERT_EQ(M3DsaveHeader(nullptr, &measure, &node), 0);
        std::string out(measure.size, '#');
        M3dTextSink write;
        write.out = out.data();
        write.room = out.size();
        ASSERT_EQ(M3DsaveHeader(nullptr, &write, &node), 0);
        ASSERT_EQ(write.size, measure.size);
        ASSERT_EQ(out, expected) << i << ": " << std::hexfloat << t.position.x << " "
                                 << t.position.y << " " << t.position.z << " " << t.angles.x << " "
                                 << t.angles.y << " " << t.angles.z << " " << t.scale;
    }
    // One save of every line, whose list of nodes grows past what the
    // measuring run may keep a third of the way through, and then not at
    // all: kept lengths stop there, even where there is room again.
    std::string whole;
    for (const std::string& line : lines) whole += line;
    M3dTextSink save;
    for (std::size_t i = 0; i < lines.size(); i++) {
        place(i);
        ASSERT_EQ(M3DsaveHeader(nullptr, &save, &node), 0);
        const std::size_t third = i * 3 / lines.size();
        save.nodesAhead.insert(save.nodesAhead.end(), third == 0 ? 1 : third == 1 ? 4 : 0, &node);
    }
    EXPECT_TRUE(save.headerLengthsFull);
    EXPECT_GT(save.headerLengths.size(), lines.size() / 3);
    EXPECT_LT(save.headerLengths.size(), lines.size() * 2 / 3);
    std::string out(save.size, '#');
    save.out = out.data();
    save.room = save.size;
    save.size = 0;
    for (std::size_t i = 0; i < lines.size(); i++) {
        place(i);
        ASSERT_EQ(M3DsaveHeader(nullptr, &save, &node), 0);
    }
    EXPECT_EQ(save.size, save.room);
    EXPECT_EQ(out, whole);
}

}  // namespace
