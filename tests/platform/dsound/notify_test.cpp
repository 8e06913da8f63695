/*
 * Checks that events tied to byte offsets of a buffer are signalled when playback passes them, and
 * when it stops. The tests create events through the fixture, hand them to the buffer with their
 * offsets while it is stopped, then play, advance the manual clock and poll which ones were
 * signalled. Polling also clears an event, so each signal is counted once. The last test puts a
 * thread behind the events that refills a looping buffer, as a streaming voice does.
 */
#include <atomic>

#include "ds_support.h"
#include "kernel/sync.h"
#include "win32/message.h"

namespace {

using namespace dstest;

class Notifications : public DsTest {
protected:
    // The interface comes with a reference the test has to release itself; the fixture knows
    // nothing of it.
    ds::Notify* notifyOf(ds::Buffer* b) {
        ds::Notify* n = nullptr;
        EXPECT_EQ(kern::queryAs(b, &n), ds::OK);
        return n;
    }
    // How many events are signalled now, taking them.
    static int taken(kern::Handle e) {
        // A timeout of 0 polls without blocking, and the successful wait resets the event. Several
        // signals between two polls count as one, so a test has to poll often enough.
        return kern::waitForObject(e, 0) == kern::WAIT_OBJECT ? 1 : 0;
    }
    void TearDown() override {
        for (kern::Handle e : events) kern::closeHandle(e);
        DsTest::TearDown();
    }
    kern::Handle event() {
        // Both flags are false: the event starts unsignalled and resets itself when a wait takes
        // it, which taken() relies on.
        events.push_back(kern::createEvent(false, false));
        return events.back();
    }
    std::vector<kern::Handle> events;
};

TEST_F(Notifications, EachOffsetFiresOncePerPassOfALoop) {
    // 4 chunks of 100 frames (200 bytes) of a 16-bit mono buffer.
    ds::Buffer* b = make(800, pcm(1, 16, 44100), ds::BUF_CTRL_POSITION_NOTIFY);
    ds::Notify* n = notifyOf(b);
    ds::PositionNotify ends[4];
    // The offsets are the last byte of each chunk: 199, 399, 599 and 799.
    for (int i = 0; i < 4; i++) ends[i] = {200u * (i + 1) - 1, event()};
    ASSERT_EQ(n->setNotificationPositions(4, ends), ds::OK);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    int fired[4] = {};
    // Three passes in steps of 30 frames: each chunk end fires once a pass,
    // in the step that plays its last byte.
    for (int step = 0; step < 40; step++) {
        const std::uint32_t before = playCursor(b);
        // 30 frames are 60 bytes, less than a chunk of 200, so a step passes one chunk end at most
        // and no signal hides another.
        ds::test::advanceFrames(30);
        const std::uint32_t after = playCursor(b);
        for (int i = 0; i < 4; i++) {
            const int got = taken(ends[i].event);
            fired[i] += got;
            const std::uint32_t last = ends[i].offset;
            // The step covers the bytes from before up to but not including after. From 180 to 240
            // it holds 199. When the cursor wraps, say from 780 to 40, the range is in two parts,
            // and 799 is in the first.
            const bool passed = before <= after ? (last >= before && last < after)
                                                : (last >= before || last < after);
            EXPECT_EQ(got, passed ? 1 : 0) << "step " << step << " chunk " << i;
        }
    }
    // An event that fired twice in a step would look like one, but a missed or misplaced one shows
    // here and in the check per step.
    for (int i = 0; i < 4; i++) EXPECT_EQ(fired[i], 3) << "chunk " << i;  // 1200 frames: 3 passes
    n->release();
}

TEST_F(Notifications, AOneShotFiresItsLastByteAndTheStopOffset) {
    ds::Buffer* b = make(1001, pcm(1, 8, 44100), ds::BUF_CTRL_POSITION_NOTIFY);
    ds::Notify* n = notifyOf(b);
    // With one byte per frame, offset 1000 is the last byte of the 1001. The offsets are not given
    // in rising order.
    ds::PositionNotify set[] = {{1000, event()}, {500, event()}, {ds::OFFSET_STOP, event()}};
    ASSERT_EQ(n->setNotificationPositions(3, set), ds::OK);
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    ds::test::advanceFrames(600);
    EXPECT_EQ(taken(set[1].event), 1);
    EXPECT_EQ(taken(set[0].event), 0);
    EXPECT_EQ(taken(set[2].event), 0);
    // Would bring the cursor to 1200, beyond the end, so the buffer stops by itself within this
    // step.
    ds::test::advanceFrames(600);
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(taken(set[0].event), 1) << "the end passes the last byte";
    EXPECT_EQ(taken(set[2].event), 1);
    EXPECT_EQ(taken(set[1].event), 0) << "once, not again after the end";
    // Stopping fires the stop offset, stopping a stopped buffer does not.
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    // No time passes between play and stop, so only the stop offset can fire here.
    ASSERT_EQ(b->stop(), ds::OK);
    EXPECT_EQ(taken(set[2].event), 1);
    ASSERT_EQ(b->stop(), ds::OK);
    EXPECT_EQ(taken(set[2].event), 0);
    n->release();
}

TEST_F(Notifications, TheSetIsReplacedOnlyWhileStoppedAndChecked) {
    ds::Buffer* b = make(1000, pcm(1, 8, 44100), ds::BUF_CTRL_POSITION_NOTIFY);
    ds::Notify* n = notifyOf(b);
    // Valid offsets for this buffer are 0 to 999, so 1000 is the first one refused.
    ds::PositionNotify one{10, event()}, outside{1000, event()};
    EXPECT_EQ(n->setNotificationPositions(1, &outside), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(n->setNotificationPositions(1, nullptr), ds::ERR_INVALID_PARAM);
    ASSERT_EQ(n->setNotificationPositions(1, &one), ds::OK);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    // Even an empty set is refused while the buffer plays; after the stop the same call succeeds.
    EXPECT_EQ(n->setNotificationPositions(0, nullptr), ds::ERR_INVALID_CALL);
    ASSERT_EQ(b->stop(), ds::OK);
    ASSERT_EQ(n->setNotificationPositions(0, nullptr), ds::OK);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    // Two whole passes, which would have crossed offset 10 twice had the earlier set survived.
    ds::test::advanceFrames(2000);
    EXPECT_EQ(taken(one.event), 0) << "the empty set fires nothing";
    n->release();
}

// A streaming voice as the module runs one: a thread waits on the chunk
// events and its queue, refills each chunk after it has played with the
// number of the pass, and quits on MSG_QUIT.
struct Streamer {
    static constexpr int kChunks = 4;
    static constexpr std::uint32_t kChunkBytes = 400;  // 200 frames, 16-bit mono
    ds::Buffer* buffer = nullptr;
    // Filled in before the thread starts and not changed while it runs, so the thread reads it
    // without a lock.
    kern::Handle events[kChunks] = {};
    // Atomic because the thread counts while the test reads it.
    std::atomic<int> refills{0};
    std::int16_t next[kChunks] = {};

    static std::uint32_t run(void* p) {
        auto& s = *static_cast<Streamer*>(p);
        for (;;) {
            const std::uint32_t r = kern::waitForObjectsOrMessages(
                kChunks, s.events, false, kern::WAIT_FOREVER, kern::QUEUE_ALL_INPUT);
            // Indexes below kChunks stand for the events, and the one after them says that the
            // message queue has input.
            if (r == kern::WAIT_OBJECT + kChunks) {
                win::Message m;
                bool quit = false;
                // Takes out all waiting messages before the next wait and remembers a quit found
                // anywhere among them.
                while (win::peekMessage(&m, 0, 0, 0, win::PEEK_REMOVE))
                    quit |= m.message == win::MSG_QUIT;
                if (quit) return 0;
                continue;
            }
            // The result is then used as the chunk index without subtracting WAIT_OBJECT, which
            // depends on that constant being 0.
            if (r >= static_cast<std::uint32_t>(kChunks)) continue;
            std::uint32_t play = 0, status = 0;
            s.buffer->getStatus(&status);
            s.buffer->getCurrentPosition(&play, nullptr);
            void* p1;
            std::uint32_t l1;
            // A chunk never crosses the end of the buffer, so one region is enough and the second
            // pair can be null.
            if (s.buffer->lock(r * kChunkBytes, kChunkBytes, &p1, &l1, nullptr, nullptr, 0) !=
                ds::OK)
                continue;
            auto* w = static_cast<std::int16_t*>(p1);
            // Raised before the write, so the first refill of a chunk fills it with 1 and the
            // third with 3.
            ++s.next[r];
            for (std::uint32_t i = 0; i < l1 / 2; i++) w[i] = s.next[r];
            s.buffer->unlock(p1, l1, nullptr, 0);
            s.refills++;
        }
    }
};

TEST_F(Notifications, ANotificationThreadRefillsEachChunkOncePerPass) {
    Streamer s;
    s.buffer = make(Streamer::kChunks * Streamer::kChunkBytes, pcm(1, 16, 44100),
                    ds::BUF_CTRL_POSITION_NOTIFY | ds::BUF_LOC_SOFTWARE);
    ds::Notify* n = notifyOf(s.buffer);
    ds::PositionNotify set[Streamer::kChunks];
    for (int i = 0; i < Streamer::kChunks; i++) {
        s.events[i] = event();
        set[i] = {Streamer::kChunkBytes * (i + 1) - 1, s.events[i]};
    }
    // Has to come before play, since a playing buffer refuses a new set.
    ASSERT_EQ(n->setNotificationPositions(Streamer::kChunks, set), ds::OK);
    std::uint32_t id = 0;
    // The thread uses s on this stack frame, so it must have ended before the test returns.
    kern::Handle thread = kern::createThread(Streamer::run, &s, &id);
    ASSERT_NE(thread, 0u);
    ASSERT_EQ(s.buffer->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    // 55 ms in 1 ms steps (2425 frames: three passes of 800 and a bit),
    // waiting for the thread after each step.
    ASSERT_TRUE(ds::test::run(55, 1, 2000));
    // Three passes of four chunks make 12. The 25 or so frames left over do not reach the next
    // chunk end at 200 frames.
    EXPECT_EQ(s.refills, 3 * Streamer::kChunks);
    ds::test::BufferState st;
    ASSERT_TRUE(ds::test::bufferState(s.buffer, &st));
    std::int16_t first = 0;
    std::memcpy(&first, st.memory, 2);
    EXPECT_EQ(first, 3) << "chunk 0 was refilled on every pass";
    ASSERT_EQ(s.buffer->stop(), ds::OK);
    // The way a sound thread is stopped: post the quit, wait with a deadline.
    for (int i = 0; i < 20 && kern::waitForObject(thread, 0) != kern::WAIT_OBJECT; i++) {
        // Posted again on each turn until the thread has ended: 20 turns of up to 100 ms bound the
        // wait to about two seconds.
        win::postThreadMessage(id, win::MSG_QUIT, 0, 0);
        kern::waitForObject(thread, 100);
    }
    // A thread's handle stays signalled after it has ended, so waiting again after the loop still
    // succeeds.
    EXPECT_EQ(kern::waitForObject(thread, 0), kern::WAIT_OBJECT);
    kern::closeHandle(thread);
    n->release();
}

}  // namespace
