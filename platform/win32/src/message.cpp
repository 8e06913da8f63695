/*
 * Keeps one message queue per thread id, with a single lock over all of them and a single
 * condition variable to announce new messages. Posting appends under the lock, then wakes waiters
 * and calls the observer once the lock is released. The owning thread takes messages out by
 * peeking or blocking, oldest match first, and dispatching passes a message to its window's
 * procedure through sendMessage. A queue is made when its thread first needs it or when a message
 * is posted to one of its windows, while a plain thread post fails unless the queue already
 * exists.
 */
#include "win32/message.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "win32/window.h"

namespace win {
namespace {

struct Queue {
    std::deque<Message> messages;
};

std::mutex& queueLock() {
    static std::mutex m;
    return m;
}
std::condition_variable& queueSignal() {
    static auto& c = *new std::condition_variable;
    return c;
}
// Queues are held by pointer and entries are not erased, so a Queue& taken under the lock stays
// good while a wait lets go of it.
std::map<std::uint32_t, std::unique_ptr<Queue>>& queues() {
    static auto& q = *new std::map<std::uint32_t, std::unique_ptr<Queue>>;
    return q;
}

std::atomic<PostObserver> postObserver{nullptr};

void posted(std::uint32_t threadId) {
    // Waiters for different threads share this signal, so all are woken and each rechecks its own
    // queue; waking just one could pick a thread the message is not for.
    queueSignal().notify_all();
    if (PostObserver o = postObserver.load()) o(threadId);
}

bool matches(const Message& m, Hwnd window, std::uint32_t first, std::uint32_t last) {
    if (window != 0 && m.window != window) return false;
    // A range of 0, 0 means no filter, while 5, 9 accepts 5 through 9 with both ends included.
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// Caller holds the lock.
bool takeLocked(Queue& q, Message* out, Hwnd window, std::uint32_t first, std::uint32_t last,
                bool remove) {
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (!matches(*it, window, first, last)) continue;
        *out = *it;
        if (remove) q.messages.erase(it);
        return true;
    }
    return false;
}

Queue& ownQueueLocked() {
    auto& q = queues()[currentThreadId()];
    if (!q) q = std::make_unique<Queue>();
    return *q;
}

}  // namespace

std::uint32_t currentThreadId() {
    thread_local std::uint32_t id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return id;
}

void ensureQueue() {
    std::lock_guard<std::mutex> lock(queueLock());
    ownQueueLocked();
}

bool postThreadMessage(std::uint32_t threadId, std::uint32_t msg, std::uint32_t wParam,
                       std::int32_t lParam) {
    {
        std::lock_guard<std::mutex> lock(queueLock());
        auto it = queues().find(threadId);
        if (it == queues().end()) return false;
        it->second->messages.push_back({0, msg, wParam, lParam});
    }
    posted(threadId);
    return true;
}

bool postMessage(Hwnd window, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
    std::uint32_t thread = windowThread(window);
    if (thread == 0) return false;
    {
        std::lock_guard<std::mutex> lock(queueLock());
        auto& q = queues()[thread];
        if (!q) q = std::make_unique<Queue>();
        q->messages.push_back({window, msg, wParam, lParam});
    }
    posted(thread);
    return true;
}

bool peekMessage(Message* out, Hwnd window, std::uint32_t first, std::uint32_t last,
                 unsigned flags) {
    std::lock_guard<std::mutex> lock(queueLock());
    return takeLocked(ownQueueLocked(), out, window, first, last, (flags & PEEK_REMOVE) != 0);
}

bool getMessage(Message* out, Hwnd window, std::uint32_t first, std::uint32_t last) {
    std::unique_lock<std::mutex> lock(queueLock());
    Queue& q = ownQueueLocked();
    // The predicate both tests and removes, so *out is already filled when the wait ends; messages
    // that fail the filter stay queued.
    queueSignal().wait(lock, [&] { return takeLocked(q, out, window, first, last, true); });
    return out->message != MSG_QUIT;
}

bool waitMessage(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(queueLock());
    Queue& q = ownQueueLocked();
    // Looks without removing anything: true once a message is queued, false if the time runs out
    // first.
    return queueSignal().wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return !q.messages.empty(); });
}

std::int32_t dispatchMessage(const Message& msg) {
    if (msg.window == 0) return 0;
    return sendMessage(msg.window, msg.message, msg.wParam, msg.lParam);
}

bool translateMessage(const Message&) { return false; }

void postQuitMessage(int exitCode) {
    {
        std::lock_guard<std::mutex> lock(queueLock());
        // The exit code travels in wParam.
        ownQueueLocked().messages.push_back({0, MSG_QUIT, static_cast<std::uint32_t>(exitCode), 0});
    }
    posted(currentThreadId());
}

void setPostObserver(PostObserver observer) { postObserver.store(observer); }

std::size_t queuedMessages(std::uint32_t threadId) {
    std::lock_guard<std::mutex> lock(queueLock());
    auto it = queues().find(threadId);
    return it == queues().end() ? 0 : it->second->messages.size();
}

}  // namespace win
