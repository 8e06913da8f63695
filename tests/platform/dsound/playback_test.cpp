/*
 * Checks how a buffer plays, locks and reports errors, without looking at the sound itself. Most
 * tests use the fixture's manual clock: they advance it by a known number of frames or
 * milliseconds and compare the cursors, in bytes, with the exact result. Others go through the
 * argument checks of lock, unlock and play, and through the call log. The last test does without
 * the fixture, because it needs the real clock, and so it sets up and releases its own device.
 */
#include <chrono>

#include "ds_support.h"
#include "kernel/sync.h"

namespace {

using namespace dstest;

class Playback : public DsTest {};

TEST_F(Playback, CursorsMoveWithTheClockOnlyWhilePlaying) {
    ds::Buffer* b = make(4000, pcm(2, 16, 44100));
    // Time passes while the buffer is stopped, which must not move the cursor.
    ds::test::advanceMs(100);
    EXPECT_EQ(playCursor(b), 0u) << "stopped";
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    EXPECT_EQ(status(b), ds::STATUS_PLAYING | ds::STATUS_LOOPING);
    ds::test::advanceFrames(100);
    std::uint32_t play = 0, write = 0;
    ASSERT_EQ(b->getCurrentPosition(&play, &write), ds::OK);
    EXPECT_EQ(play, 400u);
    // 10 ms at 44100 Hz are 441 frames of 4 bytes, so the write cursor stands at 400 + 1764 =
    // 2164.
    EXPECT_EQ(write, 400u + 441 * 4) << "10 ms ahead";
    // 1 ms steps of 44.1 frames are carried exactly.
    for (int i = 0; i < 10; i++) ds::test::advanceMs(1);
    // Ten steps make 441 frames only if the fraction is kept. Cutting each step to 44 frames would
    // end at 2160, not 2164.
    EXPECT_EQ(playCursor(b), 400u + 441 * 4);
    ASSERT_EQ(b->stop(), ds::OK);
    ASSERT_EQ(b->getCurrentPosition(&play, &write), ds::OK);
    EXPECT_EQ(write, play) << "the write cursor meets the play cursor when stopped";
    ds::test::advanceMs(50);
    EXPECT_EQ(playCursor(b), play) << "stop keeps the position";
    // Playing without the flag also clears the looping state left from before.
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    EXPECT_EQ(status(b), ds::STATUS_PLAYING);
}

TEST_F(Playback, AOneShotStopsAtItsEndAndStartsOverFromThere) {
    ds::Buffer* b = make(400, pcm(1, 16, 44100));
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    ds::test::advanceFrames(150);
    EXPECT_EQ(playCursor(b), 300u);
    // The buffer has 200 frames and stands at 150, so this advance runs past its end; the cursor
    // goes back to 0 and does not stay there.
    ds::test::advanceFrames(100);
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(playCursor(b), 0u);
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    ds::test::advanceFrames(20);
    EXPECT_EQ(playCursor(b), 40u);
}

TEST_F(Playback, ALoopWrapsAndTheFrequencySetsTheSpeed) {
    ds::Buffer* b = make(1000, pcm(1, 16, 22050), ds::BUF_CTRL_FREQUENCY);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    // The advance counts output frames at 44100 Hz, two for each frame of this buffer.
    ds::test::advanceFrames(1100);  // 550 frames of a 22050 Hz buffer
    EXPECT_EQ(playCursor(b), 1100u % 1000);
    ASSERT_EQ(b->setFrequency(44100), ds::OK);
    ds::test::advanceFrames(100);
    // At the new rate 100 output frames are 100 buffer frames, or 200 bytes: 100 becomes 300. The
    // change itself does not move the cursor.
    EXPECT_EQ(playCursor(b), 300u);
    ASSERT_EQ(b->setFrequency(11025), ds::OK);
    ds::test::advanceFrames(100);
    // At a quarter of the output rate 100 frames advance it by 25 frames, or 50 bytes.
    EXPECT_EQ(playCursor(b), 350u);
    // Many passes in one advance still land where they should.
    ds::test::advanceFrames(44100);
    // 44100 output frames are 11025 buffer frames, or 22050 bytes: 22400 modulo 1000 leaves 400.
    EXPECT_EQ(playCursor(b), (350u + 22050) % 1000);
}

TEST_F(Playback, SetCurrentPositionRoundsToAFrameAndChecksItsRange) {
    // 1002 bytes are 250 frames of 4 bytes and 2 bytes over.
    ds::Buffer* b = make(1002, pcm(2, 16, 44100));
    // The position must be below the size, so the size itself is the first value refused.
    EXPECT_EQ(b->setCurrentPosition(1002), ds::ERR_INVALID_PARAM);
    ASSERT_EQ(b->setCurrentPosition(7), ds::OK);
    EXPECT_EQ(playCursor(b), 4u);
    // The last two bytes are no whole frame: the cursor stays before them.
    ASSERT_EQ(b->setCurrentPosition(1001), ds::OK);
    // Rounding 1001 down to a multiple of 4 would give 1000, where no whole frame begins; the last
    // one starts at 996.
    EXPECT_EQ(playCursor(b), 996u);
    EXPECT_EQ(primary->setCurrentPosition(0), ds::ERR_INVALID_CALL);
}

TEST_F(Playback, LocksWrapAroundTheEndIntoTwoRegions) {
    ds::Buffer* b = make(1000, pcm(1, 8, 22050));
    ds::test::BufferState s;
    // Gives the start of the buffer's memory, against which the locked pointers are measured.
    ASSERT_TRUE(ds::test::bufferState(b, &s));
    void *p1, *p2;
    std::uint32_t l1, l2;
    struct Case {
        const char* what;
        std::uint32_t offset, bytes, flags;
        // The offset expected for the first region from the start of the memory.
        std::ptrdiff_t at1;
        std::uint32_t len1;
        // Whether a second region is expected; without one its pointer has to be null and its
        // length 0.
        bool second;
        std::uint32_t len2;
    } cases[] = {
        {"inside", 100, 200, 0, 100, 200, false, 0},
        {"to the end exactly", 800, 200, 0, 800, 200, false, 0},
        {"across the end", 900, 300, 0, 900, 100, true, 200},
        {"all from the middle", 500, 1000, 0, 500, 500, true, 500},
        {"entire buffer", 500, 0, ds::LOCK_ENTIRE_BUFFER, 500, 500, true, 500},
        {"from the write cursor", 0, 10, ds::LOCK_FROM_WRITE_CURSOR, 0, 10, false, 0},
    };
    for (const Case& c : cases) {
        // Each case unlocks what it locked, so none of them runs with an earlier lock still held.
        ASSERT_EQ(b->lock(c.offset, c.bytes, &p1, &l1, &p2, &l2, c.flags), ds::OK) << c.what;
        EXPECT_EQ(static_cast<std::uint8_t*>(p1) - s.memory, c.at1) << c.what;
        EXPECT_EQ(l1, c.len1) << c.what;
        EXPECT_EQ(p2 != nullptr, c.second) << c.what;
        if (c.second) {
            // A second region exists only because the range went past the end, so it begins at the
            // first byte of the memory.
            EXPECT_EQ(p2, s.memory) << c.what;
        }
        EXPECT_EQ(l2, c.len2) << c.what;
        EXPECT_EQ(b->unlock(p1, l1, p2, l2), ds::OK) << c.what;
    }
    // Without a second pair only the first region is given.
    ASSERT_EQ(b->lock(900, 300, &p1, &l1, nullptr, nullptr, 0), ds::OK);
    // Only the 100 bytes up to the end are given; the other 200 are dropped without an error.
    EXPECT_EQ(l1, 100u);
    EXPECT_EQ(b->unlock(p1, l1, nullptr, 0), ds::OK);
    struct Bad {
        const char* what;
        // The offset has to be below the size, and the length from 1 up to the size.
        std::uint32_t offset, bytes;
    } bad[] = {
        {"offset at the end", 1000, 1}, {"no bytes", 0, 0}, {"more than the buffer", 0, 1001}};
    for (const Bad& c : bad)
        EXPECT_EQ(b->lock(c.offset, c.bytes, &p1, &l1, &p2, &l2, 0), ds::ERR_INVALID_PARAM)
            << c.what;
    // The pointer for the first region is required, unlike the second pair.
    EXPECT_EQ(b->lock(0, 10, nullptr, &l1, &p2, &l2, 0), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(primary->lock(0, 10, &p1, &l1, &p2, &l2, 0), ds::ERR_PRIORITY_NEEDED);
}

TEST_F(Playback, UnlockTakesOnlyWhatALockGave) {
    ds::Buffer* b = make(1000, pcm(1, 8, 22050));
    void *p1, *p2;
    std::uint32_t l1, l2;
    // The range wraps, so the regions are 100 and 200 bytes long and both can be tested with wrong
    // values.
    ASSERT_EQ(b->lock(900, 300, &p1, &l1, &p2, &l2, 0), ds::OK);
    auto* c1 = static_cast<char*>(p1);
    EXPECT_EQ(b->unlock(c1 + 1, l1, p2, l2), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(b->unlock(p1, l1 + 1, p2, l2), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(b->unlock(p1, l1, p2, l2 + 1), ds::ERR_INVALID_PARAM);
    ds::test::BufferState s;
    ASSERT_TRUE(ds::test::bufferState(b, &s));
    // The three refused calls must leave the lock in place, or the correct unlock below would
    // fail.
    EXPECT_EQ(s.locks, 1);
    // Fewer bytes than locked, and no second region, are fine.
    EXPECT_EQ(b->unlock(p1, 10, nullptr, 0), ds::OK);
    EXPECT_EQ(b->unlock(p1, 10, nullptr, 0), ds::ERR_INVALID_PARAM) << "already unlocked";
    ASSERT_TRUE(ds::test::bufferState(b, &s));
    EXPECT_EQ(s.locks, 0);
    // Locks may overlap and be held while the buffer plays.
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    void* q1;
    std::uint32_t m1;
    ASSERT_EQ(b->lock(0, 500, &p1, &l1, nullptr, nullptr, 0), ds::OK);
    ASSERT_EQ(b->lock(100, 100, &q1, &m1, nullptr, nullptr, 0), ds::OK);
    ds::test::advanceMs(5);
    // Released in the other order than the usual nesting would not matter to the test: the inner
    // range goes first, while the outer is still held.
    EXPECT_EQ(b->unlock(q1, m1, nullptr, 0), ds::OK);
    EXPECT_EQ(b->unlock(p1, l1, nullptr, 0), ds::OK);
}

TEST_F(Playback, PlayChecksItsArguments) {
    ds::Buffer* b = make(1000, pcm(1, 8, 22050));
    EXPECT_EQ(b->play(1, 0, 0), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(b->play(0, 1, 0), ds::ERR_INVALID_PARAM);
    // Looping is the flag the other tests pass; 2 is an unknown one and is refused, not ignored.
    EXPECT_EQ(b->play(0, 0, 2), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(status(b), 0u);
    // The next call of play returns this error, and the status read after it shows that playback
    // did not start.
    kern::test::injectFault("Buffer.play", 1, 0, ds::ERR_GENERIC);
    EXPECT_EQ(b->play(0, 0, 0), ds::ERR_GENERIC);
    EXPECT_EQ(status(b), 0u) << "a failed call changes nothing";
    EXPECT_EQ(b->stop(), ds::OK) << "stopping a stopped buffer";
}

TEST_F(Playback, TheCallLogRecordsNamesObjectsArgumentsAndResults) {
    // Switched on before the buffer is made, so that its creation is counted at the end.
    ds::test::enableCallLog(true);
    ds::Buffer* b = make(1000, pcm(1, 8, 22050));
    ds::test::BufferState s;
    ASSERT_TRUE(ds::test::bufferState(b, &s));
    b->play(0, 0, 1);
    // The buffer was made without volume control, so this call fails; the log must record failed
    // calls as well.
    b->setVolume(-5);
    const auto log = ds::test::callLog();
    ASSERT_GE(log.size(), 3u);
    // Counted from the end, so that other calls logged earlier do not matter.
    const ds::test::Call& play = log[log.size() - 2];
    EXPECT_EQ(play.name, "Buffer.play");
    EXPECT_EQ(play.object, s.id);
    // Only the flags appear in the log, not the two leading zeros.
    EXPECT_EQ(play.args, "1");
    EXPECT_EQ(play.result, ds::OK);
    EXPECT_EQ(log.back().name, "Buffer.setVolume");
    EXPECT_EQ(log.back().result, ds::ERR_CONTROL_UNAVAILABLE);
    EXPECT_EQ(ds::test::countCalls("Device.createSoundBuffer"), 1);
}

}  // namespace

namespace {

using namespace dstest;

// The real clock's thread moves the cursors on its own and stops with the
// last device.
TEST(RealClock, MovesCursorsByItselfUntilTheDeviceGoes) {
    kern::coInitialize(nullptr);
    // Chosen before the device is created, as the fixture does with the manual clock.
    ds::useRealClock();
    ds::Device* d = nullptr;
    ASSERT_EQ(ds::createDevice(&d), ds::OK);
    ASSERT_EQ(d->initialize(nullptr), ds::OK);
    ASSERT_EQ(d->setCooperativeLevel(testWindow(), ds::LEVEL_PRIORITY), ds::OK);
    const ds::WaveFormat f = pcm(1, 16, 44100);
    // One second of sound, looped, so the buffer cannot run out while the test waits.
    ds::BufferDesc desc{sizeof desc, 0, 44100 * 2, 0, &f};
    ds::Buffer* b = nullptr;
    ASSERT_EQ(d->createSoundBuffer(&desc, &b, nullptr), ds::OK);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    std::uint32_t play = 0;
    // Ends the wait on a machine where the cursor does not move; the steady clock is not affected
    // by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (play == 0 && std::chrono::steady_clock::now() < deadline) {
        kern::sleep(5);
        // The write cursor is not wanted here, so null is passed for it.
        ASSERT_EQ(b->getCurrentPosition(&play, nullptr), ds::OK);
    }
    EXPECT_GT(play, 0u);
    b->release();
    d->release();
    // The clock setting outlives the device, so the manual clock is put back for later tests.
    ds::useManualClock();
    EXPECT_TRUE(ds::test::devices().empty());
}

}  // namespace
