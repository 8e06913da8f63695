/*
 * Checks how position, orientation, cone and distance settings of a 3D sound buffer change what
 * the mixer puts out. The fixture plays a looping constant through one 3D buffer, so the first
 * stereo frame captured after a change shows the left and right gains directly. Tests change the
 * buffer or the listener, call heard(), and compare the pair with a gain worked out by hand. The
 * play must be started by source() before b3 is used, since that call also fetches the 3D
 * interface.
 */
#include <cmath>

#include "ds_support.h"

namespace {

using namespace dstest;

class Spatial : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        // A failed assertion here skips the test body but not TearDown, which is why the pointers
        // are checked for null there.
        ASSERT_EQ(kern::queryAs(primary, &listener), ds::OK);
    }
    void TearDown() override {
        // Null when a test ends before source() has fetched it. Both interfaces are released
        // before the base class tears down.
        if (b3) b3->release();
        if (listener) listener->release();
        DsTest::TearDown();
    }
    // A 3D buffer playing a constant.
    ds::Buffer* source(std::int16_t value) {
        // 200 bytes are 100 mono frames of 16 bits. With the same value in each, it does not
        // matter where in the loop the mixer reads.
        ds::Buffer* b = make(200, pcm(1, 16, 44100), ds::BUF_CTRL_3D | ds::BUF_CTRL_VOLUME);
        std::vector<std::int16_t> v(100, value);
        write(b, 0, v.data(), 200);
        // Call source() once per test: a second call would overwrite b3, and only the last
        // interface would be released.
        EXPECT_EQ(kern::queryAs(b, &b3), ds::OK);
        EXPECT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
        return b;
    }
    // The first frame mixed by the next 10 frames.
    std::pair<int, int> heard() {
        // Throws away what was recorded earlier, so that the frame read below was mixed after the
        // latest setting.
        ds::test::takeOutput();
        ds::test::recordOutput(true);
        ds::test::advanceFrames(10);
        ds::test::Output o = ds::test::takeOutput();
        ds::test::recordOutput(false);
        std::int16_t lr[2] = {};
        // One stereo frame is 4 bytes. With less output the pair stays 0, 0, so missing output
        // reads as silence.
        if (o.bytes.size() >= 4) std::memcpy(lr, o.bytes.data(), 4);
        return {lr[0], lr[1]};
    }
    ds::Listener3D* listener = nullptr;
    ds::Buffer3D* b3 = nullptr;
};

TEST_F(Spatial, DeferredSettingsWaitForTheCommit) {
    ds::Buffer* b = source(10000);
    ASSERT_EQ(b3->setPosition(0, 0, 5, ds::APPLY_DEFERRED), ds::OK);
    ASSERT_EQ(b3->setMinDistance(2, ds::APPLY_DEFERRED), ds::OK);
    ds::Vector3 p{};
    ASSERT_EQ(b3->getPosition(&p), ds::OK);
    EXPECT_EQ(p.z, 0.0f) << "the getter answers the committed value";
    ds::test::Params3D pending, committed;
    // The flag picks the state: true for the pending values, false for the committed ones.
    ASSERT_TRUE(ds::test::buffer3D(b, true, &pending));
    ASSERT_TRUE(ds::test::buffer3D(b, false, &committed));
    EXPECT_EQ(pending.position.z, 5.0f);
    EXPECT_EQ(pending.minDistance, 2.0f);
    EXPECT_EQ(committed.position.z, 0.0f);
    EXPECT_EQ(heard(), std::make_pair(10000, 10000)) << "at the listener, in front";

    ASSERT_EQ(listener->commitDeferredSettings(), ds::OK);
    ASSERT_EQ(b3->getPosition(&p), ds::OK);
    EXPECT_EQ(p.z, 5.0f);
    // 5 units away, minimum 2, roll-off 1: 2 / (2 + 3).
    EXPECT_EQ(heard(), std::make_pair(4000, 4000));

    // Immediate settings apply at once; deferred listener ones wait too.
    ASSERT_EQ(listener->setRolloffFactor(0, ds::APPLY_DEFERRED), ds::OK);
    // Distance 5 with the committed minimum 2 and roll-off still 1 gives 0.4 again, now all in the
    // right channel.
    ASSERT_EQ(b3->setPosition(5, 0, 0, ds::APPLY_IMMEDIATE), ds::OK);
    const auto right = heard();
    EXPECT_EQ(right.first, 0) << "full right";
    EXPECT_EQ(right.second, 4000);
    ASSERT_EQ(listener->commitDeferredSettings(), ds::OK);
    // Roll-off 0 makes it 2 / (2 + 0 * 3) = 1, so the right channel is back at the full 10000.
    EXPECT_EQ(heard().second, 10000) << "no roll-off";
}

TEST_F(Spatial, TheListenersOrientationTurnsTheScene) {
    source(10000);
    ASSERT_EQ(b3->setPosition(3, 0, 0, ds::APPLY_IMMEDIATE), ds::OK);
    // A minimum distance above the actual 3 units holds the gain at 1, so only the panning can
    // change the results.
    ASSERT_EQ(b3->setMinDistance(10, ds::APPLY_IMMEDIATE), ds::OK);
    EXPECT_EQ(heard(), std::make_pair(0, 10000));
    // Facing +x, the source is straight ahead.
    ASSERT_EQ(listener->setOrientation(1, 0, 0, 0, 1, 0, ds::APPLY_IMMEDIATE), ds::OK);
    EXPECT_EQ(heard(), std::make_pair(10000, 10000));
    // Head-relative: the position is taken in the listener's own frame.
    ASSERT_EQ(b3->setMode(ds::MODE_3D_HEAD_RELATIVE, ds::APPLY_IMMEDIATE), ds::OK);
    ASSERT_EQ(b3->setPosition(-3, 0, 0, ds::APPLY_IMMEDIATE), ds::OK);
    // The listener still faces +x, yet -3 on x is heard on the left: the orientation is no longer
    // applied.
    EXPECT_EQ(heard(), std::make_pair(10000, 0));
    ASSERT_EQ(b3->setMode(ds::MODE_3D_DISABLE, ds::APPLY_IMMEDIATE), ds::OK);
    EXPECT_EQ(heard(), std::make_pair(10000, 10000)) << "no 3D processing";
}

TEST_F(Spatial, TheConeAndTheMaximumDistance) {
    ds::Buffer* b = source(10000);
    (void)b;
    ASSERT_EQ(b3->setPosition(0, 0, 1, ds::APPLY_IMMEDIATE), ds::OK);
    // The angles are full widths, so the inner cone reaches 45 degrees to each side of its axis
    // and the outer one 90.
    ASSERT_EQ(b3->setConeAngles(90, 180, ds::APPLY_IMMEDIATE), ds::OK);
    ASSERT_EQ(b3->setConeOutsideVolume(-2000, ds::APPLY_IMMEDIATE), ds::OK);
    // The cone points away from the listener: outside, 20 dB down.
    ASSERT_EQ(b3->setConeOrientation(0, 0, 1, ds::APPLY_IMMEDIATE), ds::OK);
    EXPECT_EQ(heard(), std::make_pair(1000, 1000));
    ASSERT_EQ(b3->setConeOrientation(0, 0, -1, ds::APPLY_IMMEDIATE), ds::OK);
    EXPECT_EQ(heard(), std::make_pair(10000, 10000));
    std::uint32_t in = 0, out = 0;
    ASSERT_EQ(b3->getConeAngles(&in, &out), ds::OK);
    EXPECT_EQ(in, 90u);
    EXPECT_EQ(out, 180u);
    // Beyond the maximum distance the gain holds, unless muted there.
    ASSERT_EQ(b3->setMaxDistance(4, ds::APPLY_IMMEDIATE), ds::OK);
    // A zero cone direction is accepted, unlike the zero front vector of the listener.
    ASSERT_EQ(b3->setConeOrientation(0, 0, 0, ds::APPLY_IMMEDIATE), ds::OK);
    // The distance of 100 is capped at 4, which leaves 3 units beyond the minimum of 1.
    ASSERT_EQ(b3->setPosition(0, 0, 100, ds::APPLY_IMMEDIATE), ds::OK);
    EXPECT_EQ(heard(), std::make_pair(2500, 2500)) << "1 / (1 + 3)";
}

TEST_F(Spatial, SettersCheckTheirRanges) {
    source(0);
    struct Case {
        const char* what;
        // The setters run while the array is being filled, from top to bottom, so later rows act
        // on the state left by earlier ones.
        ds::Result answer, expected;
    } cases[] = {
        {"angle 361", b3->setConeAngles(361, 10, 0), ds::ERR_INVALID_PARAM},
        {"inside larger than outside", b3->setConeAngles(360, 0, 0), ds::OK},
        {"outside volume -10001", b3->setConeOutsideVolume(-10001, 0), ds::ERR_INVALID_PARAM},
        {"outside volume below -10000", b3->setConeOutsideVolume(-10000, 0), ds::OK},
        {"min distance 0", b3->setMinDistance(0, 0), ds::ERR_INVALID_PARAM},
        {"min distance 0.0001", b3->setMinDistance(0.0001f, 0), ds::OK},
        {"max distance nan", b3->setMaxDistance(NAN, 0), ds::ERR_INVALID_PARAM},
        {"mode 3", b3->setMode(3, 0), ds::ERR_INVALID_PARAM},
        {"apply 2", b3->setPosition(0, 0, 0, 2), ds::ERR_INVALID_PARAM},
        {"roll-off 10", listener->setRolloffFactor(10, 0), ds::OK},
        {"roll-off 10.5", listener->setRolloffFactor(10.5f, 0), ds::ERR_INVALID_PARAM},
        {"doppler -1", listener->setDopplerFactor(-1, 0), ds::ERR_INVALID_PARAM},
        {"distance factor 0", listener->setDistanceFactor(0, 0), ds::ERR_INVALID_PARAM},
        {"zero front", listener->setOrientation(0, 0, 0, 0, 1, 0, 0), ds::ERR_INVALID_PARAM},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
    std::uint32_t in = 0, out = 0;
    b3->getConeAngles(&in, &out);
    // Holds the last accepted pair, 360 and 0: an inside angle larger than the outside one is
    // stored as given.
    EXPECT_EQ(in, 360u);
    EXPECT_EQ(out, 0u);
    float d = 0;
    b3->getMinDistance(&d);
    EXPECT_EQ(d, 0.0001f) << "read back exactly";
}

}  // namespace
