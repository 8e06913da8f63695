#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/colour_filter.h"
#include "scene/texture.h"
#include "support/forged_bitmap_support.h"
#include "support/module_support.h"

namespace {

struct Px {
    int r, g, b, a;
    bool operator==(const Px&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Px& p) {
    return o << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// A one-row texture of the given pixels, filtered by its name.
std::vector<Px> runTexture(const std::string& name, const std::vector<Px>& in, std::uint8_t gl,
                           Texture* keep = nullptr) {
    Texture local(gl);
    Texture& t = keep ? *keep : local;
    t.SetName(name.c_str());
    t.width = static_cast<int>(in.size());
    t.height = 1;
    t.source = static_cast<RgbaPixels>(std::malloc(in.size() * 4));
    for (std::size_t i = 0; i < in.size(); i++) {
        std::uint8_t* p = t.source + 4 * i;
        p[0] = static_cast<std::uint8_t>(in[i].r), p[1] = static_cast<std::uint8_t>(in[i].g);
        p[2] = static_cast<std::uint8_t>(in[i].b), p[3] = static_cast<std::uint8_t>(in[i].a);
    }
    EXPECT_TRUE(t.ApplyEffects());
    std::vector<Px> out;
    for (std::size_t i = 0; i < in.size(); i++) {
        const std::uint8_t* p = t.working + 4 * i;
        out.push_back({p[0], p[1], p[2], p[3]});
    }
    return out;
}

struct FilterCase {
    const char* name;
    std::uint8_t gl;
    Px in;
    Px out;
};

std::ostream& operator<<(std::ostream& o, const FilterCase& c) {
    return o << c.name << (c.gl ? " gl " : " soft ") << c.in;
}

class TextureFilterCommands : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TextureFilterCommands, Pixel) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(runTexture(c.name, {c.in}, c.gl)[0], c.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextureFilterCommands,
    ::testing::Values(
        FilterCase{"%X%f.png", 1, {10, 20, 30, 40}, {20, 30, 10, 40}},
        FilterCase{"%Y%f.png", 1, {10, 20, 30, 40}, {30, 10, 20, 40}},
        FilterCase{"%XY%f.png", 1, {10, 20, 30, 40}, {10, 20, 30, 40}},
        FilterCase{"plain.png", 1, {10, 20, 30, 40}, {10, 20, 30, 40}},
        FilterCase{"%C0000FF80%f.png", 1, {0, 0, 0, 255}, {127, 0, 0, 255}},
        FilterCase{"%C10204000%f.png", 1, {9, 8, 7, 6}, {9, 8, 7, 6}},           // amount 0
        FilterCase{"%C102040FF%f.png", 1, {255, 255, 255, 1}, {63, 31, 15, 1}},  // two shifts
        // Six digits only: the amount comes from the '%' (0) and the 'b' (11).
        FilterCase{"%C112233%b.png", 1, {100, 100, 100, 9}, {97, 96, 95, 9}},
        // Too short before the end of the name: skipped letter by letter.
        FilterCase{"%C1234%", 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // Lower-case letters and unknown characters do nothing.
        FilterCase{"%x y-c%f.png", 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // No second percent sign: the whole rest is commands, the file's
        // capital X included.
        FilterCase{"%XX.BMP", 1, {10, 20, 30, 40}, {30, 10, 20, 40}},
        // Commands stop at the second percent sign.
        FilterCase{"%X%X.png", 1, {10, 20, 30, 40}, {20, 30, 10, 40}},
        FilterCase{"%A0000FF10%f.png", 1, {250, 5, 5, 200}, {0, 0, 0, 0}},
        FilterCase{"%A0000FF10%f.png", 0, {250, 5, 5, 200}, {255, 0, 0, 0}},
        FilterCase{"%A0000FF10%f.png", 1, {200, 0, 0, 200}, {200, 0, 0, 200}},    // d = 55
        FilterCase{"%A0000FF10%f.png", 1, {231, 0, 24, 200}, {231, 0, 24, 200}},  // d = 48
        FilterCase{"%A0000FF00%f.png", 1, {255, 0, 0, 200}, {255, 0, 0, 200}},    // tolerance 0
        FilterCase{"%R4000%f.png", 1, {255, 0, 0, 7}, {127, 255, 0, 7}},
        FilterCase{"%RFFFF%f.png", 1, {255, 0, 0, 7}, {255, 0, 4, 7}},
        FilterCase{"%R0000%f.png", 1, {0, 0, 0, 1}, {0, 0, 0, 1}},
        FilterCase{"%S000000%f.png", 1, {255, 0, 0, 3}, {255, 0, 0, 3}},
        FilterCase{"%S0000FF%f.png", 1, {255, 0, 0, 3}, {255, 254, 254, 3}},
        FilterCase{"%S8000FF%f.png", 1, {255, 255, 255, 3}, {255, 127, 127, 3}}));

TEST(TextureFilter, HueTurnWithoutTurningComesBackUpToTruncation) {
    std::vector<Px> in;
    for (int i = 0; i < 64; i++) in.push_back({i * 4, 255 - i * 3, (i * 37) & 255, 255});
    const std::vector<Px> out = runTexture("%R0000%f.png", in, 1);
    for (std::size_t i = 0; i < in.size(); i++) {
        EXPECT_NEAR(out[i].r, in[i].r, 1) << i;
        EXPECT_NEAR(out[i].g, in[i].g, 1) << i;
        EXPECT_NEAR(out[i].b, in[i].b, 1) << i;
    }
}

TEST(TextureFilter, KeyCommandStoresTheKey) {
    Texture t(1);
    t.keyOn = 1;  // cleared first, then set by the command
    runTexture("%A00FF0000%f.png", {{0, 255, 0, 9}}, 1, &t);
    EXPECT_EQ(t.keyOn, 1);
    EXPECT_EQ(t.keyRed, 0);
    EXPECT_EQ(t.keyGreen, 0xFF);
    EXPECT_EQ(t.keyBlue, 0);
    EXPECT_EQ(t.keyTolerance, 0);
    EXPECT_EQ(t.source, nullptr);
    EXPECT_EQ(t.pending, 0);

    Texture plain(1);
    plain.keyOn = 1;
    runTexture("%X%f.png", {{1, 2, 3, 4}}, 1, &plain);
    EXPECT_EQ(plain.keyOn, 0);
}

TEST(TextureFilter, ReapplySkipsKeyCommandsAndKeysWithTheStoredKey) {
    for (std::uint8_t gl : {0, 1}) {
        Texture t(gl);
        t.SetName("%A0000FF10X%f.png");
        t.keyOn = 1;
        t.keyRed = 0, t.keyGreen = 0xFF, t.keyBlue = 0, t.keyTolerance = 0x10;
        t.width = 2, t.height = 1;
        t.source = static_cast<RgbaPixels>(std::malloc(8));
        const std::uint8_t px[8] = {255, 0, 0, 200, 0, 0, 250, 200};
        std::memcpy(t.source, px, 8);
        ASSERT_TRUE(t.ReapplyEffects());
        EXPECT_EQ(t.keyRed, 0);  // the prefix's A stored nothing
        // Pixel 0: (255,0,0) -> X -> (0,0,255): not near the green key.
        EXPECT_EQ(t.working[0], 0);
        EXPECT_EQ(t.working[2], 255);
        EXPECT_EQ(t.working[3], 200);
        // Pixel 1: (0,0,250) -> X -> (0,250,0): keyed.
        EXPECT_EQ(t.working[4 + 1], gl ? 0 : 255);
        EXPECT_EQ(t.working[4 + 3], 0);
        EXPECT_EQ(t.pending, 0);
        EXPECT_EQ(t.source, nullptr);
    }
}

TEST(TextureFilter, NothingToFilterWithoutSource) {
    Texture t(0);
    t.SetName("%X%f");
    EXPECT_FALSE(t.ApplyEffects());
    EXPECT_FALSE(t.ReapplyEffects());
    EXPECT_EQ(t.pending, 1);
}

struct PrefixCase {
    const char* name;
    int length;
};

std::ostream& operator<<(std::ostream& o, const PrefixCase& c) { return o << '"' << c.name << '"'; }

class PrefixLength : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixLength, IndexPastTheSecondPercent) {
    EXPECT_EQ(FilterPrefixLength(GetParam().name), GetParam().length) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, PrefixLength,
                         ::testing::Values(PrefixCase{"%X%tex.png", 3}, PrefixCase{"%%a.png", 2},
                                           PrefixCase{"%C0000FF80%b.jpg", 11},
                                           PrefixCase{"%C112233%b.png", 9}, PrefixCase{"%X%", 3},
                                           PrefixCase{"%Xtex.png", 0}, PrefixCase{"%", 0},
                                           PrefixCase{"", 0}, PrefixCase{"tex%X%.png", 0}));

TEST(Hsv, ConversionsFollowTheSectors) {
    float h, s, v;
    RgbToHsv(0, 0, 255, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 240.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(v, 255 * 0.003921569f);
    RgbToHsv(255, 0, 1, &h, &s, &v);  // just below a full turn
    EXPECT_NEAR(h, 359.76f, 0.01f);
    RgbToHsv(0, 0, 0, &h, &s, &v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    RgbToHsv(90, 90, 90, &h, &s, &v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);

    std::uint8_t r, g, b;
    HsvToRgb(0.0f, 0.0f, 0.5f, &r, &g, &b);
    EXPECT_EQ(r, 127);
    EXPECT_EQ(b, 127);
    HsvToRgb(600.0f, 1.0f, 1.0f, &r, &g, &b);  // 240 after one turn off
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 255);
    HsvToRgb(-120.0f, 1.0f, 1.0f, &r, &g, &b);
    EXPECT_EQ(b, 255);
    // The largest hue below 360 rounds up to the seventh sector, which is the
    // first: red, not the magenta of sector 5.
    HsvToRgb(359.99997f, 1.0f, 1.0f, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    HsvToRgb(1.0e30f, 1.0f, 1.0f, &r, &g, &b);  // finishes
}

// ---- M3filter through the machine, on its own bitmap objects

class FilterNative : public testing_support::ModuleTest {
protected:
    // A 24-bit bitmap object of the machine; `info` shows its pixels (rows
    // top first) for the test to fill and read.
    tark::Root bitmap(int w, int h, tark::HostBitmapInfo* info) {
        tark::Root b(machine(), machine().newBitmap(w, h));
        EXPECT_TRUE(machine().bitmapInfo(b.word(), info)) << w << "x" << h;
        return b;
    }
    tark::Word filter(const tark::Root& bmp, const tark::Val& text) {
        return call("M3filter", {tark::Val::word(bmp.word()), text}).word();
    }
    static std::vector<std::uint8_t> bytes(const tark::HostBitmapInfo& info) {
        const std::size_t n = static_cast<std::size_t>(info.stride) * std::abs(info.height);
        return std::vector<std::uint8_t>(info.pixels, info.pixels + n);
    }
};

TEST_F(FilterNative, IsRegisteredWithItsType) {
    const tark::NativeInfo* info = machine().findNative("M3filter");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->group, "KestEngine");
    EXPECT_EQ(info->argc, 2);
    EXPECT_EQ(info->type, "fun [ObjBitmap S] ObjBitmap");
}

TEST_F(FilterNative, RowsChangeAndPaddingStays) {
    // 5 pixels wide: 15 pixel bytes and one padding byte per row.
    tark::HostBitmapInfo info;
    tark::Root bmp = bitmap(5, 2, &info);
    ASSERT_EQ(info.stride, 16);
    for (int i = 0; i < 32; i++) info.pixels[i] = static_cast<std::uint8_t>(i + 1);
    const std::vector<std::uint8_t> before = bytes(info);
    EXPECT_EQ(filter(bmp, "X"), bmp.word());
    for (int row = 0; row < 2; row++) {
        const int o = row * 16;
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(info.pixels[o + 3 * x], before[o + 3 * x + 1]);
            EXPECT_EQ(info.pixels[o + 3 * x + 1], before[o + 3 * x + 2]);
            EXPECT_EQ(info.pixels[o + 3 * x + 2], before[o + 3 * x]);
        }
        EXPECT_EQ(info.pixels[o + 15], before[o + 15]) << "padding";
    }
}

struct BitmapCase {
    const char* commands;
    std::uint8_t in[3];  // b0, b1, b2 (blue, green, red)
    std::uint8_t out[3];
};

TEST_F(FilterNative, CommandsOnBgrPixels) {
    const BitmapCase cases[] = {
        {"Y", {10, 20, 30}, {30, 10, 20}},
        {"C0000FF80", {0, 0, 0}, {127, 0, 0}},  // the third pair lands on blue
        {"CFF000080", {0, 0, 0}, {0, 0, 127}},
        {"C10204000", {9, 8, 7}, {9, 8, 7}},
        {"C804020FF", {255, 255, 255}, {0x20, 0x40, 0x80}},  // one shift of the sum
        {"A0000FF07", {0, 0, 1}, {0, 0, 0}},  // threshold 0: only (0,0,1) turns black
        {"A0000FF07", {255, 0, 0}, {255, 0, 0}},
        {"A0000FF20", {250, 0, 0}, {0, 0, 1}},    // threshold 12, d = 5
        {"A0000FF20", {240, 0, 0}, {240, 0, 0}},  // d = 15
        {"A0000FF20A0000FF20", {250, 0, 0}, {0, 0, 0}},
        {"R4000", {255, 0, 0}, {127, 255, 0}},  // the other way round from a texture
        {"S0000FF", {255, 0, 0}, {255, 254, 254}},
        {"%X%", {10, 20, 30}, {20, 30, 10}},  // no delimiters here
        {"C00", {1, 2, 3}, {1, 2, 3}},        // too short: skipped
        {"", {1, 2, 3}, {1, 2, 3}},
    };
    tark::HostBitmapInfo info;
    tark::Root bmp = bitmap(1, 1, &info);
    ASSERT_EQ(info.stride, 4);
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.commands);
        std::uint8_t* px = info.pixels;
        px[0] = c.in[0], px[1] = c.in[1], px[2] = c.in[2], px[3] = 0xCC;
        EXPECT_EQ(filter(bmp, c.commands), bmp.word());
        EXPECT_EQ(px[0], c.out[0]);
        EXPECT_EQ(px[1], c.out[1]);
        EXPECT_EQ(px[2], c.out[2]);
        EXPECT_EQ(px[3], 0xCC);
    }
}

TEST_F(FilterNative, EightBitBitmapsAndNilTextAreAnsweredUnchanged) {
    // One pixel wide, so its rows are long enough for 3-byte pixels: only
    // the depth tells it apart.
    tark::Root grey(machine(), machine().newBitmap8(1, 3));
    tark::HostBitmapInfo info8;
    ASSERT_TRUE(machine().bitmapInfo(grey.word(), &info8));
    ASSERT_EQ(info8.bitsPerPixel, 8);
    ASSERT_GE(info8.stride, 3);
    for (int i = 0; i < info8.stride * 3; i++) info8.pixels[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> before8 = bytes(info8);
    EXPECT_EQ(filter(grey, "XC0000FF80"), grey.word());
    EXPECT_EQ(bytes(info8), before8);

    tark::HostBitmapInfo info;
    tark::Root bmp = bitmap(2, 1, &info);
    info.pixels[0] = 1, info.pixels[1] = 2, info.pixels[2] = 3;
    const std::vector<std::uint8_t> before = bytes(info);
    EXPECT_EQ(filter(bmp, tark::Val::nil()), bmp.word());
    EXPECT_EQ(filter(bmp, 12), bmp.word());  // not a string either
    // Nor is a tuple: its fields are not read as the text.
    EXPECT_EQ(filter(bmp, tark::Val::tuple({7, tark::Val(), tark::Val()})), bmp.word());
    EXPECT_EQ(filter(bmp, tark::Val::word(bmp.word())), bmp.word());
    EXPECT_EQ(bytes(info), before);
    EXPECT_TRUE(tark::IsNil(call("M3filter", {tark::Val::nil(), "X"}).word()));
}

TEST_F(FilterNative, WhatIsNotABitmapAnswersNil) {
    tark::Root window(machine(), machine().newWindow(4, 4));
    tark::Root font(machine(), machine().newFontOfHeight(10));
    ASSERT_FALSE(tark::IsNil(window.word()));
    ASSERT_FALSE(tark::IsNil(font.word()));
    struct Case {
        const char* what;
        tark::Val value;
    } cases[] = {
        {"window", tark::Val::word(window.word())},
        {"font", tark::Val::word(font.word())},
        {"integer", 7},
        {"string", "bitmap"},
        {"another tuple", tark::Val::tuple({3, tark::Val(), tark::Val()})},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(tark::IsNil(call("M3filter", {c.value, "X"}).word())) << c.what;
    }
}

// A tuple of a bitmap's layout that is no bitmap object of the machine, its
// record a copy of a live bitmap's, is filtered nowhere: the pixels its
// record points at stay as they are.
TEST_F(FilterNative, AForgedBitmapIsFilteredNowhere) {
    tark::HostBitmapInfo info;
    tark::Root victim = bitmap(3, 2, &info);
    for (int i = 0; i < info.stride * 2; i++) info.pixels[i] = static_cast<std::uint8_t>(i + 1);
    const std::vector<std::uint8_t> before = bytes(info);
    const testing_support::ForgedBitmap forged = testing_support::ForgeBitmap(machine(), victim);
    EXPECT_EQ(filter(forged.tuple, "X"), forged.word());
    EXPECT_EQ(bytes(info), before);
    EXPECT_EQ(filter(victim, "X"), victim.word());
    EXPECT_NE(bytes(info), before);  // the bitmap itself is filtered
}

// The machine makes only sound records; one whose fields were changed under
// it (by another module) is left alone when its pixels cannot be walked.
TEST_F(FilterNative, RecordsThatCannotBeWalkedAreLeftAlone) {
    tark::HostBitmapInfo info;
    tark::Root bmp = bitmap(2, 1, &info);
    info.pixels[0] = 1, info.pixels[1] = 2, info.pixels[2] = 3;
    const std::vector<std::uint8_t> before = bytes(info);
    tark::Word* record =
        machine().blockWords(tark::HandleOf(machine().fetch(tark::HandleOf(bmp.word()), 2)));
    ASSERT_NE(record, nullptr);
    enum { kWidth = 2, kBits = 4, kStride = 6, kPixels = 11 };
    struct Case {
        const char* what;
        int field;
        tark::Word value;
    } cases[] = {
        {"stride too small", kStride, 5},
        {"zero width", kWidth, 0},
        {"negative width", kWidth, static_cast<tark::Word>(-2)},
        {"16-bit", kBits, 16},
        {"no pixels", kPixels, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tark::Word kept = record[c.field];
        record[c.field] = c.value;
        EXPECT_EQ(filter(bmp, "X"), bmp.word());
        record[c.field] = kept;
        EXPECT_EQ(bytes(info), before);
    }
    EXPECT_EQ(filter(bmp, "X"), bmp.word());
    EXPECT_EQ(info.pixels[0], 2);
}

TEST_F(FilterNative, NegativeHeightCoversTheSameRows) {
    tark::HostBitmapInfo info;
    tark::Root bmp = bitmap(1, -2, &info);
    ASSERT_EQ(info.height, -2);
    const std::uint8_t px[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::memcpy(info.pixels, px, 8);
    filter(bmp, "X");
    EXPECT_EQ(bytes(info), (std::vector<std::uint8_t>{2, 3, 1, 0, 5, 6, 4, 0}));
}

}  // namespace
