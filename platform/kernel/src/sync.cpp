/*
 * Implements threads, events and waits on top of the shared handle table, with one kernel lock
 * over all their state. A waiting thread puts its ThreadState in the waiting list and sleeps on
 * its own condition variable. Setting an event, ending a thread or posting a message only wakes
 * the threads concerned; each then checks its own wait set again and takes what it needs. The test
 * functions read the same state to tell whether the created threads are all blocked.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "kernel/faults.h"
#include "objects.h"
#include "win32/message.h"

namespace kern {
namespace detail {
namespace {

using Clock = std::chrono::steady_clock;

// Threads now inside a wait, and the threads made by createThread that
// have not ended. Guarded by the kernel lock.
std::vector<ThreadState*>& waiting() {
    static auto& v = *new std::vector<ThreadState*>;
    return v;
}
std::vector<std::shared_ptr<ThreadObject>>& liveThreads() {
    static auto& v = *new std::vector<std::shared_ptr<ThreadObject>>;
    return v;
}
std::condition_variable& threadStarted() {
    static auto& c = *new std::condition_variable;
    return c;
}

// One state per thread, so a thread can be in only one wait at a time. Pointers to it are valid
// only while the thread runs, which is why wait and runThread take theirs back before they return.
ThreadState& self() {
    thread_local ThreadState state;
    if (state.id == 0) state.id = win::currentThreadId();
    return state;
}

// Caller holds the lock.
void wakeWaitersOf(const Waitable* object) {
    // Wakes every waiter that has the object in its set, even if an auto-reset event can satisfy
    // just one. The first to get the lock takes the signal; the others find nothing and sleep
    // again.
    for (ThreadState* s : waiting()) {
        for (const auto& w : s->waitSet) {
            if (w.get() == object) {
                s->wake.notify_one();
                break;
            }
        }
    }
}

void onPost(std::uint32_t threadId) {
    std::lock_guard<std::mutex> lock(kernelLock());
    for (ThreadState* s : waiting())
        if (s->id == threadId && s->withMessages) s->wake.notify_one();
}

// Registers the observer once the kernel layer is loaded.
const bool observing = [] {
    win::setPostObserver(onPost);
    return true;
}();

bool queueHasInput(const ThreadState& s) { return win::queuedMessages(s.id) > 0; }

// Caller holds the lock. The answer when the wait of s is satisfied now
// (consuming what it takes), else WAIT_TIMED_OUT.
std::uint32_t satisfied(ThreadState& s) {
    const auto& set = s.waitSet;
    const auto n = static_cast<std::uint32_t>(set.size());
    // All or nothing: no event is reset until every object is signalled and, if messages count,
    // input is queued. A thread that still lacks one object therefore takes no signal from other
    // waiters.
    if (s.waitAll) {
        bool all = std::all_of(set.begin(), set.end(), [](const auto& w) { return w->signalled; });
        if (s.withMessages && !queueHasInput(s)) all = false;
        if (!all || (n == 0 && !s.withMessages)) return WAIT_TIMED_OUT;
        for (const auto& w : set)
            if (!w->manualReset) w->signalled = false;
        return WAIT_OBJECT;
    }
    // The lowest signalled index wins and only that object is consumed. With three handles of
    // which the second and third are signalled, the answer is WAIT_OBJECT + 1 and the third stays
    // signalled.
    for (std::uint32_t i = 0; i < n; i++) {
        if (set[i]->signalled) {
            if (!set[i]->manualReset) set[i]->signalled = false;
            return WAIT_OBJECT + i;
        }
    }
    // Messages rank after all handles, so with three handles they answer WAIT_OBJECT + 3.
    if (s.withMessages && queueHasInput(s)) return WAIT_OBJECT + n;
    return WAIT_TIMED_OUT;
}

// Caller holds the lock. True when s is blocked with nothing to take.
bool blockedIdle(ThreadState& s) {
    // Tests the same conditions as satisfied but consumes nothing. A thread that was signalled but
    // has not yet run again still has waiting set, so the flag alone would wrongly count it as
    // idle.
    if (!s.waiting) return false;
    const auto& set = s.waitSet;
    if (s.waitAll) {
        bool all = std::all_of(set.begin(), set.end(), [](const auto& w) { return w->signalled; });
        return !(all && (!s.withMessages || queueHasInput(s)));
    }
    for (const auto& w : set)
        if (w->signalled) return false;
    return !(s.withMessages && queueHasInput(s));
}

std::uint32_t wait(unsigned count, const Handle* handles, bool waitAll, std::uint32_t timeoutMs,
                   bool withMessages) {
    // With messages one slot fewer is allowed, because the answer WAIT_OBJECT + count is needed
    // for the messages.
    const unsigned limit = withMessages ? MAX_WAIT_OBJECTS - 1 : MAX_WAIT_OBJECTS;
    if (count > limit || (count == 0 && !withMessages) || (count > 0 && !handles))
        return WAIT_FAILED;
    ThreadState& s = self();
    if (withMessages) win::ensureQueue();
    std::unique_lock<std::mutex> lock(kernelLock());
    std::vector<std::shared_ptr<Waitable>> set;
    set.reserve(count);
    for (unsigned i = 0; i < count; i++) {
        // The set is built in a local first, so a bad handle fails the wait before the thread's
        // state or the waiting list changes. The shared pointers keep the objects alive if their
        // handles are closed meanwhile.
        std::shared_ptr<Object> o = findObject(handles[i]);
        if (!o || (o->kind != Object::Kind::Thread && o->kind != Object::Kind::Event))
            return WAIT_FAILED;
        set.push_back(std::static_pointer_cast<Waitable>(o));
    }
    s.waitSet = std::move(set);
    s.waitAll = waitAll;
    s.withMessages = withMessages;
    s.waiting = true;
    waiting().push_back(&s);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint32_t answer;
    for (;;) {
        // Checked before any sleep, so a timeout of 0 is a plain poll. It is checked again after
        // each wake, since a wake may be spurious or another thread may have taken the signal.
        answer = satisfied(s);
        if (answer != WAIT_TIMED_OUT || timeoutMs == 0) break;
        if (timeoutMs == WAIT_FOREVER) {
            s.wake.wait(lock);
        } else if (s.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A signal can arrive just as the time runs out, so look once more before answering a
            // timeout.
            answer = satisfied(s);
            break;
        }
    }
    // Still under the lock, so no other thread sees a half-removed waiter. The entry is there to
    // be found because this call pushed it above.
    s.waiting = false;
    s.waitSet.clear();
    auto& w = waiting();
    w.erase(std::find(w.begin(), w.end(), &s));
    return answer;
}

struct Start {
    std::shared_ptr<ThreadObject> object;
    ThreadProc proc;
    void* param;
};

void runThread(Start start) {
    ThreadState& s = self();
    win::ensureQueue();
    {
        std::lock_guard<std::mutex> lock(kernelLock());
        // The id, state and started flag are set together under the lock, before createThread is
        // allowed to return.
        start.object->id = s.id;
        start.object->state = &s;
        start.object->started = true;
        liveThreads().push_back(start.object);
    }
    threadStarted().notify_all();
    // Runs without the lock, so the thread's own code can create, signal and wait.
    const std::uint32_t code = start.proc(start.param);
    std::lock_guard<std::mutex> lock(kernelLock());
    ThreadObject& t = *start.object;
    // The exit code is stored in the same locked step as the signal, so a waiter that sees the
    // thread signalled also reads its final code. Nothing resets the signal, and later waits
    // succeed at once.
    t.exitCode = code;
    t.signalled = true;
    // The state is thread-local and goes away with this thread, so the object must not keep
    // pointing to it.
    t.state = nullptr;
    auto& live = liveThreads();
    live.erase(std::find(live.begin(), live.end(), start.object));
    wakeWaitersOf(&t);
}

}  // namespace
}  // namespace detail

using namespace detail;

Handle createThread(ThreadProc proc, void* param, std::uint32_t* threadId) {
    (void)observing;
    if (!proc || takeFault("createThread")) return 0;
    auto object = std::make_shared<ThreadObject>();
    Handle h;
    {
        // The handle exists before the thread does, so a failed start has to take it out of the
        // table again.
        std::lock_guard<std::mutex> lock(kernelLock());
        h = addObject(object);
    }
    try {
        std::thread(runThread, Start{object, proc, param}).detach();
    } catch (...) {
        std::lock_guard<std::mutex> lock(kernelLock());
        removeObject(h);
        return 0;
    }
    std::unique_lock<std::mutex> lock(kernelLock());
    // Waits for runThread to fill in the id. A thread that has already finished is no problem:
    // started stays true and the local pointer keeps the object.
    threadStarted().wait(lock, [&] { return object->started; });
    if (threadId) *threadId = object->id;
    return h;
}

bool getExitCodeThread(Handle thread, std::uint32_t* code) {
    std::lock_guard<std::mutex> lock(kernelLock());
    auto t = find<ThreadObject>(thread, Object::Kind::Thread);
    if (!t || !code) return false;
    *code = t->exitCode;
    return true;
}

std::uint32_t threadIdOf(Handle thread) {
    std::lock_guard<std::mutex> lock(kernelLock());
    auto t = find<ThreadObject>(thread, Object::Kind::Thread);
    return t ? t->id : 0;
}

Handle createEvent(bool manualReset, bool initiallySignalled) {
    if (takeFault("createEvent")) return 0;
    auto e = std::make_shared<EventObject>();
    e->manualReset = manualReset;
    e->signalled = initiallySignalled;
    std::lock_guard<std::mutex> lock(kernelLock());
    return addObject(std::move(e));
}

bool setEvent(Handle event) {
    std::lock_guard<std::mutex> lock(kernelLock());
    auto e = find<EventObject>(event, Object::Kind::Event);
    if (!e) return false;
    e->signalled = true;
    // A manual-reset event stays signalled until resetEvent. An auto-reset one stays so until a
    // wait consumes it, so setting it twice before that releases only one wait.
    wakeWaitersOf(e.get());
    return true;
}

bool resetEvent(Handle event) {
    std::lock_guard<std::mutex> lock(kernelLock());
    auto e = find<EventObject>(event, Object::Kind::Event);
    if (!e) return false;
    e->signalled = false;
    return true;
}

bool closeHandle(Handle h) {
    // Declared before the lock guard, so it is destroyed after the guard has released the lock.
    // Closing a running thread's handle does not stop the thread, since runThread holds its own
    // reference.
    std::shared_ptr<Object> last;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(kernelLock());
    last = findObject(h);
    return removeObject(h);
}

std::uint32_t waitForObject(Handle h, std::uint32_t timeoutMs) {
    return detail::wait(1, &h, false, timeoutMs, false);
}

std::uint32_t waitForObjects(unsigned count, const Handle* handles, bool waitAll,
                             std::uint32_t timeoutMs) {
    return detail::wait(count, handles, waitAll, timeoutMs, false);
}

std::uint32_t waitForObjectsOrMessages(unsigned count, const Handle* handles, bool waitAll,
                                       std::uint32_t timeoutMs, std::uint32_t wakeMask) {
    // Every kind of input wakes the wait; a mask asking for none is refused.
    if ((wakeMask & QUEUE_ALL_INPUT) == 0) return WAIT_FAILED;
    return detail::wait(count, handles, waitAll, timeoutMs, true);
}

void sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace test {

// Polls until every thread made by createThread is blocked with nothing to take, or there are
// none. The state is checked before the deadline, so a timeout of 0 still gets one look.
bool waitIdle(std::uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(kernelLock());
            bool idle = true;
            for (const auto& t : detail::liveThreads())
                if (!t->state || !blockedIdle(*t->state)) idle = false;
            if (idle) return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

int liveThreads() {
    std::lock_guard<std::mutex> lock(kernelLock());
    return static_cast<int>(detail::liveThreads().size());
}

int openHandles() {
    std::lock_guard<std::mutex> lock(kernelLock());
    return objectCount();
}

}  // namespace test
}  // namespace kern
