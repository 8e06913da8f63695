// M3scanline, M3scanlinem and M3scanlineInfo through the machine: a software
// session drawn into a host bitmap while the module runs in hardware mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "kestgl/render/natives/render_support.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "support/image_files_support.h"
#include "support/refusal_support.h"
#include "support/session_support.h"
#include "surface/natives/surface_args.h"
#include "surface/surface_state.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace scanline_natives {

using render_test::camera;
using render_test::flatMaterial;
using render_test::kSide;
using render_test::shell;
using render_test::square;
using tark::HandleOf;
using tark::Root;
using tark::Val;
using tark::Word;

// Two flat materials and, in front of the camera, a red square over the
// middle of the view: its half-side of 100 at depth 200 covers the 32 x 32
// central pixels.
std::string redSquareScene() {
    return flatMaterial("red", "ff0000") + flatMaterial("spare", "00ff00") +
           shell("world", camera() + square("target", "red", 0, 0, 200, 100));
}

constexpr int kBlue = 0xFF0000;  // background colour argument, 0x00BBGGRR
constexpr std::uint8_t kFill = 0x77;

class ScanlineNatives : public testing_support::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        bitmap_ = Root(machine(), machine().newBitmap(kSide, kSide));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &info_));
    }
    void TearDown() override {
        gFullscreenActive = 0;
        bitmap_ = Root();
        SessionTest::TearDown();
    }

    void load(const Root& s, const std::string& text) {
        ASSERT_EQ(answer("M3loadString", {Val::word(s.word()), text, Val()}), Val(0))
            << machine().logText();
    }
    Val node(const Root& s, const char* name) {
        return Val::word(call("M3getObj", {Val::word(s.word()), name}).word());
    }
    Val handleOf(const Root& s, int table, const void* object) {
        const BlockHandle t = HandleOf(machine().fetch(HandleOf(s.word()), table));
        const BlockHandle h = findHandle(&machine(), t, object);
        return Val::word(h == -1 ? tark::NIL_VALUE : tark::BlockRef(h));
    }
    Val material(const Root& s, const char* name) {
        for (Material* m : session(s)->materials) {
            if (m->name == name) return handleOf(s, kS3DMaterials, m);
        }
        return Val();
    }
    std::vector<Val> args(const Root& s, Val bitmap, Val x, Val y, Val colour = kBlue) {
        return {Val::word(s.word()), bitmap, node(s, "eye"), x, y, colour};
    }
    Val B() const { return Val::word(bitmap_.word()); }

    void fill(std::uint8_t byte) {
        std::memset(info_.pixels, byte, static_cast<std::size_t>(info_.stride) * kSide);
    }
    // Blue, green, red of pixel (x, y), y counted from the top.
    std::vector<int> bgr(int x, int y) const {
        const std::uint8_t* p = info_.pixels + y * info_.stride + 3 * x;
        return {p[0], p[1], p[2]};
    }
    bool untouched() const {
        for (int i = 0; i < info_.stride * kSide; i++) {
            if (info_.pixels[i] != kFill) return false;
        }
        return true;
    }

    Root bitmap_;
    tark::HostBitmapInfo info_;
};

const std::vector<int> kRed = {0, 0, 255};
const std::vector<int> kBlueBgr = {255, 0, 0};
const std::vector<int> kFilled = {kFill, kFill, kFill};

TEST_F(ScanlineNatives, DrawASoftwareSessionInHardwareModeAndPick) {
    ASSERT_EQ(answer("MX3hardware", {}), Val(1));
    load(s3d_, redSquareScene());
    const Val target = node(s3d_, "target");
    const Val red = material(s3d_, "red");
    struct Case {
        const char* native;
        Val x, y;
        Val expected;
    } cases[] = {
        {"M3scanline", 0, 0, target},
        {"M3scanline", 31, 31, Val()},  // the top-right corner: background
        {"M3scanline", Val(), 0, Val()},
        {"M3scanline", -1, -1, target},  // -1 is a coordinate
        {"M3scanlinem", 0, 0, Val::tuple({target, red})},
        {"M3scanlinem", 31, 31, Val::tuple({Val(), Val()})},
        {"M3scanlinem", 0, Val(), Val::tuple({Val(), Val()})},
    };
    for (const Case& c : cases) {
        fill(kFill);
        EXPECT_EQ(answer(c.native, args(s3d_, B(), c.x, c.y)), c.expected)
            << c.native << " " << c.x.str() << " " << c.y.str();
        // The frame is drawn whether or not there was a point to pick.
        EXPECT_EQ(bgr(32, 32), kRed) << c.native;
        EXPECT_EQ(bgr(17, 17), kRed) << c.native;
        EXPECT_EQ(bgr(15, 32), kBlueBgr) << c.native;
        EXPECT_EQ(bgr(1, 1), kBlueBgr) << c.native;
        EXPECT_EQ(bgr(63, 63), kBlueBgr) << c.native;
    }
}

TEST_F(ScanlineNatives, AnOpenGLSessionAnswersNilAndTouchesNothing) {
    Root gl = newSession(true);
    load(gl, redSquareScene());
    fill(kFill);
    for (const char* native : {"M3scanline", "M3scanlinem"}) {
        EXPECT_EQ(answer(native, args(gl, B(), 0, 0)), Val()) << native;
        EXPECT_TRUE(untouched()) << native;
    }
}

TEST_F(ScanlineNatives, RefusedArgumentsAnswerNilAndDrawNothing) {
    load(s3d_, redSquareScene());
    const Word grey = machine().newBitmap8(kSide, kSide);
    const Val eye = node(s3d_, "eye");
    const Val S = Val::word(s3d_.word());
    Root other = newSession(false);
    load(other, redSquareScene());
    using namespace refusal_rows;
    const struct {
        Args<NoPlace> args;
        bool beforeBlanking;  // refused before M3scanline blanks the buffer
    } rows[] = {
        {{Refused{S, {{"nil session", Val()}, {"no session", 7}}},
          Refused{B(),
                  {{"nil bitmap", Val()},
                   {"an eight-bit bitmap", Val::word(grey)},
                   {"an integer for a bitmap", 5}}},
          Refused{eye, {{"nil camera", Val()}}}, 0, 0, kBlue},
         true},
        {{S, B(),
          Refused{eye,
                  {{"a mesh for a camera", node(s3d_, "target")},
                   {"another session's camera", node(other, "eye")}}},
          0, 0, kBlue},
         false},
    };
    for (const auto& [args, beforeBlanking] : rows) {
        for (const char* native : {"M3scanline", "M3scanlinem"}) {
            eachRefusal(native, args,
                        [&](const std::vector<Val>& refused, const std::string& what) {
                            fill(kFill);
                            EXPECT_EQ(answer(native, refused), Val()) << what;
                            if (beforeBlanking || std::strcmp(native, "M3scanlinem") == 0) {
                                EXPECT_TRUE(untouched()) << what;
                            }
                        });
        }
    }
    // No frame while a fullscreen surface exists.
    gFullscreenActive = 1;
    fill(kFill);
    EXPECT_EQ(answer("M3scanline", args(s3d_, B(), 0, 0)), Val());
    EXPECT_TRUE(untouched());
    gFullscreenActive = 0;
    EXPECT_EQ(answer("M3scanline", args(s3d_, B(), 0, 0)), node(s3d_, "target"));
}

TEST_F(ScanlineNatives, ABitmapThatFetchHostBitmapRejectsAnswersNil) {
    load(s3d_, redSquareScene());
    Word* record = machine().blockWords(HandleOf(machine().fetch(HandleOf(bitmap_.word()), 2)));
    // Bottom-up rows: a record the renderer does not draw into.
    record[BitmapRecord::kHeight] = static_cast<Word>(-kSide);
    for (const char* native : {"M3scanline", "M3scanlinem"}) {
        fill(kFill);
        EXPECT_EQ(answer(native, args(s3d_, B(), 0, 0)), Val()) << native;
    }
    // M3scanline blanked the first half of the buffer first, and no more.
    fill(kFill);
    answer("M3scanline", args(s3d_, B(), 0, 0));
    EXPECT_EQ(info_.pixels[info_.stride * kSide / 2 - 1], 0);
    EXPECT_EQ(info_.pixels[info_.stride * kSide / 2], kFill);
    record[BitmapRecord::kHeight] = kSide;

    // A record without a pixel buffer fails M3scanline itself.
    const Word pixels = record[BitmapRecord::kPixels];
    record[BitmapRecord::kPixels] = 0;
    tark::CallResult r = machine().call("M3scanline", args(s3d_, B(), 0, 0));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(answer("M3scanlinem", args(s3d_, B(), 0, 0)), Val());
    record[BitmapRecord::kPixels] = pixels;
}

TEST_F(ScanlineNatives, OnlyM3scanlineBlanksTheStartOfTheBuffer) {
    load(s3d_, redSquareScene());
    // Colour nil: no clearing, so what the frame leaves outside the square
    // shows the blanking.
    struct Case {
        const char* native;
        std::vector<int> top, bottom;
    } cases[] = {
        {"M3scanline", {0, 0, 0}, kFilled},
        {"M3scanlinem", kFilled, kFilled},
    };
    for (const Case& c : cases) {
        fill(kFill);
        answer(c.native, args(s3d_, B(), Val(), Val(), Val()));
        EXPECT_EQ(bgr(32, 32), kRed) << c.native;
        EXPECT_EQ(bgr(32, 20), kRed) << c.native;
        for (int y : {0, 10, 31}) EXPECT_EQ(bgr(5, y), c.top) << c.native << " row " << y;
        for (int y : {32, 40, 63}) EXPECT_EQ(bgr(5, y), c.bottom) << c.native << " row " << y;
    }
    // -1 reads as nil for the colour too.
    fill(kFill);
    answer("M3scanlinem", args(s3d_, B(), Val(), Val(), -1));
    EXPECT_EQ(bgr(5, 5), kFilled);
}

TEST_F(ScanlineNatives, InfoPicksWithoutAFrameInAnySession) {
    Root gl = newSession(true);
    Root surface = call("_CRsurface", {Val::word(machine().defaultChannel()), kSide, kSide}).value;
    for (Root* s : {&s3d_, &gl}) {
        load(*s, redSquareScene());
        const Val S = Val::word(s->word());
        const Val eye = node(*s, "eye");
        // The pick sees the meshes the last frame found visible.
        const Val frameTarget = s == &gl ? Val::word(surface.word()) : B();
        answer(s == &gl ? "MX3render" : "M3scanline", {S, frameTarget, eye, Val(), Val(), 0});
        const Val hit = Val::tuple({node(*s, "target"), material(*s, "red"), 128, 128, 200});
        fill(kFill);
        // The bitmap is not read: nil, another value or a bitmap alike.
        for (Val bitmap : {Val(), Val(3), B()}) {
            EXPECT_EQ(answer("M3scanlineInfo", {S, bitmap, eye, 0, 0}), hit);
        }
        EXPECT_TRUE(untouched());
        EXPECT_EQ(answer("M3scanlineInfo", {S, B(), eye, 31, 31}),
                  Val::tuple({Val(), Val(), Val(), Val(), Val()}));
        EXPECT_EQ(answer("M3scanlineInfo", {S, B(), eye, Val(), 0}), Val());
        EXPECT_EQ(answer("M3scanlineInfo", {S, B(), Val(), 0, 0}), Val());
        EXPECT_EQ(answer("M3scanlineInfo", {Val(), B(), eye, 0, 0}), Val());
    }
}

TEST_F(ScanlineNatives, RunNoRenderCallbacksButSweepReleasedResources) {
    load(s3d_, redSquareScene());
    Session* sessionOfSoft = session(s3d_);
    Topology* topology = nullptr;
    for (Topology* t : sessionOfSoft->topologies) {
        if (t->name == "target") topology = t;
    }
    ASSERT_NE(topology, nullptr);
    const Root topologyRoot(machine(), handleOf(s3d_, kS3DNodes, topology).ref());
    const Val topologyHandle = Val::word(topologyRoot.word());
    int calls = 0;
    Root callback(machine(), machine().makeFunction(
                                 1, [&](tark::Machine&, const std::vector<Word>&, Word* result) {
                                     calls++;
                                     *result = tark::NIL_VALUE;
                                     return 0;
                                 }));
    ASSERT_EQ(answer("M3setRenderCallback",
                     {Val::word(s3d_.word()), topologyHandle, Val::word(callback.word())}),
              topologyHandle);

    answer("M3scanline", args(s3d_, B(), 0, 0));
    answer("M3scanlinem", args(s3d_, B(), 0, 0));
    EXPECT_EQ(calls, 0);

    // The mesh goes; its topology, released, goes with the next frame.
    ASSERT_EQ(answer("M3delObj", {Val::word(s3d_.word()), node(s3d_, "target")}), Val(0));
    EXPECT_GE(sessionOfSoft->topologies.IndexOf(topology), 0);
    EXPECT_EQ(answer("M3scanlinem", args(s3d_, B(), 0, 0)), Val::tuple({Val(), Val()}));
    EXPECT_LT(sessionOfSoft->topologies.IndexOf(topology), 0);
    EXPECT_EQ(machine().fetch(HandleOf(topologyHandle.ref()), 0), 0u);
    // So does the red material that only its faces used; the spare one, never
    // used, stays.
    EXPECT_EQ(material(s3d_, "red"), Val());
    EXPECT_NE(material(s3d_, "spare"), Val());
    EXPECT_EQ(calls, 0);
}

// Textures under 16 pixels across and 32 long are drawn like any other:
// a BMP, which is conformed only after it is read, the same as a PNG, which
// is conformed while it is read too.
TEST_F(ScanlineNatives, SmallTexturesOfEveryReaderAreDrawn) {
    const std::filesystem::path pack = std::filesystem::path(image_files::tempDir()) / "small";
    std::filesystem::create_directories(pack);
    machine().setEnvText("FirstPack", pack.string());
    const int sizes[][2] = {{8, 32}, {32, 8}, {15, 32}, {1, 32}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        // Red and green halves along the longer side (red left or on top).
        image_files::PngSpec png;
        png.width = w;
        png.height = h;
        image_files::Bytes bmpRows;  // B, G, R, bottom row first
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const bool second = w > h ? 2 * x >= w : 2 * y >= h;
                png.rows.insert(png.rows.end(), {static_cast<std::uint8_t>(second ? 0 : 230),
                                                 static_cast<std::uint8_t>(second ? 210 : 0), 40});
            }
        for (int y = h - 1; y >= 0; y--)
            for (int x = 0; x < w; x++) {
                const std::uint8_t* rgb = png.rows.data() + 3 * (y * w + x);
                bmpRows.insert(bmpRows.end(), {rgb[2], rgb[1], rgb[0]});
            }
        image_files::writePng((pack / "small.png").string(), png);
        image_files::writeFile(
            (pack / "small.bmp").string(),
            image_files::bmpBytes(w, h, 24, image_files::padRows(bmpRows, w, h, 3)));
        std::vector<std::vector<int>> frames[2];
        const char* files[2] = {"small.bmp", "small.png"};
        for (int f = 0; f < 2; f++) {
            Root s = newSession(false);
            load(s, "material pic {\ntexture " + std::string(files[f]) + "\ntype NOLIGHT\n}\n" +
                        shell("world", camera() + square("target", "pic", 0, 0, 200, 100)));
            fill(kFill);
            answer("M3scanline", args(s, B(), Val(), Val()));
            for (int y = 18; y < 47; y += 4)
                for (int x = 18; x < 47; x += 4) frames[f].push_back(bgr(x, y));
        }
        EXPECT_EQ(frames[0], frames[1]);
        // Top-left and bottom-right of the square: one half each.
        const std::vector<int> first = frames[0].front(), second = frames[0].back();
        EXPECT_GT(first[2], 100) << "red";
        EXPECT_LT(first[1], 30);
        EXPECT_GT(second[1], 100) << "green";
        EXPECT_LT(second[2], 30);
    }
    machine().clearEnv("FirstPack");
}

}  // namespace scanline_natives
