// The sample yard's sparks, set going by natives and drawn by MX3render:
// they rise over the gem, and the rest of the picture stays as it was; they
// age only in filled OpenGL frames, and within the bound of an update.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handles/session_args.h"
#include "particles/emitter_node.h"
#include "support/paths_support.h"
#include "support/yard_surface_support.h"

namespace {

using tark::HandleOf;
using tark::Root;
using tark::Val;

class YardSparks : public testing_support::YardSurfaceTest {
protected:
    static constexpr int kWidth = 640, kHeight = 480;

    // Forty frames with collection on every allocation would take long; the
    // natives' handling of the collector is tested elsewhere.
    YardSparks() : YardSurfaceTest(kWidth, kHeight, {.stress = false}) {}

    void SetUp() override {
        YardSurfaceTest::SetUp();
        ASSERT_EQ(answer("M3load", {S(), "yard.m3d", Val()}), Val(0)) << machine().logText();
        eye_ = call("M3getObj", {S(), "eye"}).value;
        sparks_ = call("M3getObj", {S(), "sparks"}).value;
        ASSERT_NE(sparks_.word(), tark::NIL_VALUE);
    }
    void TearDown() override {
        for (Root* r : {&sparks_, &eye_}) *r = Root();
        YardSurfaceTest::TearDown();
    }

    void render(int frames) {
        for (int i = 0; i < frames; i++) {
            ASSERT_TRUE(
                answer("MX3render", {S(), Surf(), Val::word(eye_.word()), Val(), Val(), 0xB48C6C})
                    .isNil());
        }
        rgba_ = surfacePixels();
        ASSERT_FALSE(rgba_.empty());
    }
    // r, g, b of (x, y) counted from the top.
    const std::uint8_t* at(int x, int y) const {
        return &rgba_[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4];
    }
    // Warm pixels in the sky over the gem, where only sparks are warm.
    int warmOverTheGem() const {
        int n = 0;
        for (int y = 100; y < 200; y++)
            for (int x = 360; x < 520; x++) n += at(x, y)[0] > at(x, y)[2] + 30 ? 1 : 0;
        return n;
    }

    Root eye_, sparks_;
    std::vector<std::uint8_t> rgba_;
};

TEST_F(YardSparks, RiseOverTheGemOnceSetGoing) {
    render(1);
    EXPECT_EQ(warmOverTheGem(), 0);
    const std::vector<std::uint8_t> still = rgba_;

    ASSERT_EQ(answer("M3setEmitterState", {S(), Val::word(sparks_.word()), 2}), Val(2));
    answer("M3setEmitterTimestep", {S(), Val::word(sparks_.word()), 0.04f});
    render(40);
    EXPECT_GT(answer("M3getEmitterState", {S(), Val::word(sparks_.word())}).asInt(), 20);
    EXPECT_GT(warmOverTheGem(), 100);
    // Away from the sparks the picture is the one drawn before.
    int changed = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            if (x >= 360 && x < 520 && y < 230) continue;
            const std::size_t i = (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4;
            for (int c = 0; c < 3; c++) changed += rgba_[i + c] != still[i + c] ? 1 : 0;
        }
    EXPECT_EQ(changed, 0);
}

// The yard in fresh sessions, its sparks set going and drawn for four
// frames of one kind, with their rate replaced as a package's text may.
class YardSparksFrames : public testing_support::SessionTest {
protected:
    YardSparksFrames() : SessionTest(testing_support::FixtureSession::OpenGL, {.stress = false}) {}

    enum class Frame { Filled, Wire, Software };
    struct Drawn {
        int count = 0;
        std::size_t bytes = 0;  // what the sparks' particles hold
    };
    Drawn drawn(const std::string& rate, Frame frame = Frame::Filled) {
        const std::string dir = testing_support::SourceDir() + "/examples/yard";
        machine().setEnvText("FirstPack", dir);
        std::ifstream in(dir + "/yard.m3d");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = text.find("rate 150\n");
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos) return {};
        text.replace(at, 8, "rate " + rate);
        Root s = newSession(frame != Frame::Software);
        // A software session draws into a bitmap, an OpenGL one into a surface.
        const Val channel = Val::word(machine().defaultChannel());
        Root target = frame == Frame::Software ? Root(machine(), machine().newBitmap(64, 48))
                                               : call("_CRsurface", {channel, 64, 48}).value;
        EXPECT_EQ(answer("M3loadString", {H(s), text, Val()}), Val(0)) << machine().logText();
        Root eye = call("M3getObj", {H(s), "eye"}).value;
        Root sparks = call("M3getObj", {H(s), "sparks"}).value;
        EXPECT_EQ(answer("M3setEmitterState", {H(s), H(sparks), 2}), Val(2));
        const char* native = frame == Frame::Software ? "M3scanline"
                             : frame == Frame::Wire   ? "MX3wire"
                                                      : "MX3render";
        // A refusal answers nil too: the frame's refresh shows it ran.
        for (int i = 0; i < 4; i++) {
            answer(native, {H(s), H(target), H(eye), Val(), Val(), 0xB48C6C});
        }
        EXPECT_NE(session(s)->lastRenderedRoot, nullptr);
        Drawn d;
        d.count = answer("M3getEmitterState", {H(s), H(sparks)}).asInt();
        for (const EmitterNode* e : session(s)->emitters) {
            for (const ParticleLink& link : e->links) {
                d.bytes += link.particles.capacity() * sizeof(Particle);
            }
        }
        return d;
    }
};

// Particle time passes only in the OpenGL frames that fill the picture:
// a wire frame and a software session's frame leave the going sparks
// unspawned, as they were.
TEST_F(YardSparksFrames, AgeOnlyInFilledOpenGLFrames) {
    const struct {
        Frame frame;
        int count;
    } cases[] = {{Frame::Filled, 6}, {Frame::Wire, 0}, {Frame::Software, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.frame));
        EXPECT_EQ(drawn("150", c.frame).count, c.count);
    }
}

// A rate no frame can follow: four frames hold no more particles than the
// bound lets them spawn, in memory within a few megabytes of an ordinary
// rate's, and the cut is logged once.
TEST_F(YardSparksFrames, HoldsWhatTheBoundLetsFourFramesSpawn) {
    const Drawn ordinary = drawn("150");
    EXPECT_EQ(ordinary.count, 6);  // 1.5 an update
    const std::string line =
        "emission cut to 4096 particles an update and 131072 held - "
        "EmitterNode::Update in emitter : sparks\n";
    EXPECT_EQ(machine().logText().find(line), std::string::npos);

    const Drawn flood = drawn("1e40");  // 1e38 an update, about the largest float
    EXPECT_EQ(flood.count, 4 * kMaxSpawnsPerUpdate);
    EXPECT_LT(flood.bytes, ordinary.bytes + (4u << 20));
    const std::string log = machine().logText();
    const std::size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
}

}  // namespace
