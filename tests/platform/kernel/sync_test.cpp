/*
 * Tests events, waits and threads of the kernel layer, alone and together with a thread's message
 * queue. Many checks wait with a timeout of zero, which reports the present state at once and, for
 * an auto-reset event, also takes the signal. The longer tests start a Worker on its own thread,
 * feed it events and messages, and call waitIdle so that it has settled before its counters are
 * read. The fixture clears injected faults after each test, so none can reach the next.
 */
#include "kernel/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kernel/faults.h"
#include "win32/message.h"
#include "win32/window.h"

namespace {

using namespace kern;

// A waiting thread's loop, as the sound layer's notification threads run
// it: wait on the events and the queue; count what woke it; stop on quit.
struct Worker {
    // Filled in before the thread starts and left alone while it runs, so a plain array is enough;
    // the fields below are atomic because both threads use them.
    Handle events[2] = {};
    // Slots 0 and 1 count wakes by the event of that index; slot 2 counts any answer that is
    // neither an event nor a message.
    std::atomic<int> woken[3] = {};
    std::atomic<int> handledMs{0};
    std::atomic<bool> quit{false};
    std::atomic<std::uint32_t> messages{0};

    static std::uint32_t run(void* p) {
        auto& w = *static_cast<Worker*>(p);
        for (;;) {
            const std::uint32_t r =
                waitForObjectsOrMessages(2, w.events, false, WAIT_FOREVER, QUEUE_ALL_INPUT);
            // With two objects, answers 0 and 1 name an event and 2, the number of objects, stands
            // for the message queue.
            if (r == WAIT_OBJECT + 2) {
                win::Message m;
                // Empties the queue before acting on a quit, so the quit itself and messages
                // queued with it are counted too.
                while (win::peekMessage(&m, 0, 0, 0, win::PEEK_REMOVE)) {
                    w.messages++;
                    if (m.message == win::MSG_QUIT) w.quit = true;
                }
                // This value becomes the thread's exit code, which the tests read back through
                // getExitCodeThread.
                if (w.quit) return 7;
            } else if (r < 2) {
                // The answer serves directly as the index, which relies on WAIT_OBJECT being zero.
                w.woken[r]++;
                // Sleeping after the count keeps the worker away from its wait, so that it is seen
                // as busy.
                if (w.handledMs > 0) kern::sleep(static_cast<std::uint32_t>(w.handledMs.load()));
            } else {
                w.woken[2]++;
            }
        }
    }
};

class Sync : public ::testing::Test {
protected:
    void TearDown() override { test::clearFaults(); }
};

TEST_F(Sync, AutoResetEventsAreTakenByOneWaitManualOnesStay) {
    // The first argument chooses manual reset, the second the initial state; both events start
    // signalled.
    Handle autoEvent = createEvent(false, true), manual = createEvent(true, true);
    ASSERT_NE(autoEvent, 0u);
    EXPECT_EQ(waitForObject(autoEvent, 0), WAIT_OBJECT);
    EXPECT_EQ(waitForObject(autoEvent, 0), WAIT_TIMED_OUT);
    EXPECT_EQ(waitForObject(manual, 0), WAIT_OBJECT);
    EXPECT_EQ(waitForObject(manual, 0), WAIT_OBJECT);
    EXPECT_TRUE(resetEvent(manual));
    EXPECT_EQ(waitForObject(manual, 0), WAIT_TIMED_OUT);
    EXPECT_TRUE(closeHandle(autoEvent));
    EXPECT_TRUE(closeHandle(manual));
}

TEST_F(Sync, TheLowestSignalledObjectWinsAndOnlyItIsTaken) {
    Handle e[3] = {createEvent(false, false), createEvent(false, true), createEvent(false, true)};
    // Events 1 and 2 start signalled. The first wait takes 1 and must leave 2 for the second wait;
    // the third finds nothing.
    EXPECT_EQ(waitForObjects(3, e, false, 0), WAIT_OBJECT + 1);
    EXPECT_EQ(waitForObjects(3, e, false, 0), WAIT_OBJECT + 2);
    EXPECT_EQ(waitForObjects(3, e, false, 0), WAIT_TIMED_OUT);
    setEvent(e[0]);
    setEvent(e[2]);
    // Event 1 is missing, so the wait fails. Had it taken 0 or 2 on the way, the next wait for all
    // three could not succeed after setting only event 1.
    EXPECT_EQ(waitForObjects(3, e, true, 0), WAIT_TIMED_OUT) << "waiting for all takes nothing";
    setEvent(e[1]);
    EXPECT_EQ(waitForObjects(3, e, true, 0), WAIT_OBJECT);
    EXPECT_EQ(waitForObjects(3, e, false, 0), WAIT_TIMED_OUT);
    for (Handle h : e) closeHandle(h);
}

TEST_F(Sync, ATimedWaitEndsAtItsTimeout) {
    Handle e = createEvent(false, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForObject(e, 30), WAIT_TIMED_OUT);
    // Only the lower bound is checked, since a busy machine may return from the wait late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    closeHandle(e);
}

TEST_F(Sync, BadHandlesAndCountsFail) {
    Handle e = createEvent(false, false);
    closeHandle(e);
    // The class outlives the test, so a repeated run in the same process must not register it
    // again.
    if (!win::classExists("KernelTestWindow")) {
        win::WindowClass wc;
        wc.proc = win::defWindowProc;
        wc.name = "KernelTestWindow";
        win::registerClass(wc);
    }
    win::Hwnd host = win::createWindow(0, "KernelTestWindow", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
    ASSERT_NE(host, 0u);
    // One slot more than the limit, filled with the same handle throughout; repeats are accepted
    // when waiting for any object.
    Handle many[MAX_WAIT_OBJECTS + 1] = {};
    Handle live = createEvent(false, true);
    for (Handle& h : many) h = live;
    // The waits run while the table is built, and the loop only compares their answers. The live
    // event is auto-reset and signalled, so the good wait after the loop also shows that none of
    // the refused calls took it.
    struct Case {
        const char* what;
        std::uint32_t answer;
    } cases[] = {
        {"closed event", waitForObject(e, 0)},
        {"zero", waitForObject(0, 0)},
        {"nil", waitForObject(INVALID_HANDLE, 0)},
        {"a window", waitForObject(host, 0)},
        {"no objects", waitForObjects(0, many, false, 0)},
        {"65 objects", waitForObjects(MAX_WAIT_OBJECTS + 1, many, false, 0)},
        {"64 objects with messages",
         waitForObjectsOrMessages(MAX_WAIT_OBJECTS, many, false, 0, QUEUE_ALL_INPUT)},
        {"no wake mask", waitForObjectsOrMessages(1, many, false, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, WAIT_FAILED) << c.what;
    EXPECT_FALSE(setEvent(e));
    EXPECT_FALSE(closeHandle(e));
    EXPECT_FALSE(closeHandle(host)) << "a window is not a kernel handle";
    EXPECT_EQ(waitForObjects(MAX_WAIT_OBJECTS, many, false, 0), WAIT_OBJECT);
    closeHandle(live);
    win::destroyWindow(host);
}

TEST_F(Sync, QueuedMessagesWakeTheWaitAfterTheObjects) {
    win::ensureQueue();
    Handle e = createEvent(false, true);
    ASSERT_TRUE(win::postThreadMessage(win::currentThreadId(), win::MSG_USER, 1, 2));
    // Event and message are both ready: the event wins and is taken, so the next wait answers 1,
    // the number of objects, for the message.
    EXPECT_EQ(waitForObjectsOrMessages(1, &e, false, 0, QUEUE_ALL_INPUT), WAIT_OBJECT);
    EXPECT_EQ(waitForObjectsOrMessages(1, &e, false, 0, QUEUE_ALL_INPUT), WAIT_OBJECT + 1);
    // With no objects the message answer is WAIT_OBJECT + 0. Waiting does not remove the message;
    // only the peek below does.
    EXPECT_EQ(waitForObjectsOrMessages(0, nullptr, false, 0, QUEUE_ALL_INPUT), WAIT_OBJECT);
    win::Message m;
    ASSERT_TRUE(win::peekMessage(&m, 0, 0, 0, win::PEEK_REMOVE));
    EXPECT_EQ(waitForObjectsOrMessages(1, &e, false, 0, QUEUE_ALL_INPUT), WAIT_TIMED_OUT);
    closeHandle(e);
}

TEST_F(Sync, AThreadRunsHasItsQueueAndSignalsItsHandleWhenItEnds) {
    Worker w;
    w.events[0] = createEvent(false, false);
    w.events[1] = createEvent(false, false);
    // Thread counts are compared with this starting value, so threads that were already running do
    // not matter.
    const int before = test::liveThreads();
    std::uint32_t id = 0;
    Handle t = createThread(Worker::run, &w, &id);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(threadIdOf(t), id);
    EXPECT_EQ(test::liveThreads(), before + 1);
    // The queue exists as soon as the thread does: this first post is kept.
    ASSERT_TRUE(win::postThreadMessage(id, win::MSG_USER, 0, 0));
    setEvent(w.events[1]);
    // Without this the counters could be read before the worker has handled the event and the
    // message. The 2000 ms are a limit, not a delay.
    ASSERT_TRUE(test::waitIdle(2000));
    EXPECT_EQ(w.woken[1], 1);
    EXPECT_EQ(w.messages, 1u);
    std::uint32_t code = 0;
    ASSERT_TRUE(getExitCodeThread(t, &code));
    EXPECT_EQ(code, THREAD_STILL_ACTIVE);
    EXPECT_EQ(waitForObject(t, 0), WAIT_TIMED_OUT);

    // Several messages, the quit last: all are taken, then it ends.
    win::postThreadMessage(id, win::MSG_USER, 0, 0);
    win::postThreadMessage(id, win::MSG_USER, 0, 0);
    win::postThreadMessage(id, win::MSG_QUIT, 0, 0);
    // The worker uses w, which lives on this stack, so the thread must have ended before the test
    // returns.
    ASSERT_EQ(waitForObject(t, 2000), WAIT_OBJECT);
    EXPECT_EQ(waitForObject(t, 0), WAIT_OBJECT) << "a thread handle stays signalled";
    // One message from before, two more and the quit make 4.
    EXPECT_EQ(w.messages, 4u);
    ASSERT_TRUE(getExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(test::liveThreads(), before);
    for (Handle h : {t, w.events[0], w.events[1]}) EXPECT_TRUE(closeHandle(h));
}

TEST_F(Sync, IdleWaitsForWorkInProgressAndKeepsItsDeadline) {
    Worker w;
    w.events[0] = createEvent(false, false);
    w.events[1] = createEvent(false, false);
    w.handledMs = 150;
    std::uint32_t id = 0;
    Handle t = createThread(Worker::run, &w, &id);
    // Lets the worker reach its first wait, so that the next idle check measures only the handling
    // of the event.
    ASSERT_TRUE(test::waitIdle(2000));
    setEvent(w.events[0]);
    EXPECT_FALSE(test::waitIdle(20)) << "the worker is busy for 150 ms";
    EXPECT_TRUE(test::waitIdle(2000));
    EXPECT_EQ(w.woken[0], 1);
    // An event set while the worker is busy is taken when it waits again.
    w.handledMs = 60;
    setEvent(w.events[0]);
    // Gives the worker time to take event 0 and begin its 60 ms of work, so that event 1 is set
    // while it is busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setEvent(w.events[1]);
    EXPECT_TRUE(test::waitIdle(2000));
    EXPECT_EQ(w.woken[0], 2);
    EXPECT_EQ(w.woken[1], 1);
    win::postThreadMessage(id, win::MSG_QUIT, 0, 0);
    ASSERT_EQ(waitForObject(t, 2000), WAIT_OBJECT);
    for (Handle h : {t, w.events[0], w.events[1]}) closeHandle(h);
}

TEST_F(Sync, AnEventSetFromAnotherThreadWakesABlockedWait) {
    Handle e = createEvent(false, false);
    std::thread setter([e] {
        // The delay lets the main thread block first; the 5000 ms of its wait only limit how long
        // a failure takes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        setEvent(e);
    });
    EXPECT_EQ(waitForObject(e, 5000), WAIT_OBJECT);
    setter.join();
    closeHandle(e);
}

TEST_F(Sync, InjectedFaultsFailCreation) {
    test::injectFault("createThread");
    // Skips one call, then fails one: the first creation succeeds, the second fails and the third
    // succeeds.
    test::injectFault("createEvent", 1, 1);
    // The null argument is harmless only because no thread starts; Worker::run would dereference
    // it.
    EXPECT_EQ(createThread(Worker::run, nullptr, nullptr), 0u);
    Handle first = createEvent(false, false);
    EXPECT_NE(first, 0u) << "one call skipped";
    EXPECT_EQ(createEvent(false, false), 0u);
    Handle third = createEvent(false, false);
    EXPECT_NE(third, 0u) << "the fault was used up";
    closeHandle(first);
    closeHandle(third);
}

TEST_F(Sync, ClosedHandlesAreCounted) {
    // Compared as a difference, so handles that other code holds open do not matter.
    const int before = test::openHandles();
    Handle a = createEvent(false, false), b = createEvent(true, false);
    EXPECT_EQ(test::openHandles(), before + 2);
    closeHandle(a);
    closeHandle(b);
    EXPECT_EQ(test::openHandles(), before);
}

}  // namespace
