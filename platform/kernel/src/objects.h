// The kernel's handle table. Handle numbers come from the window layer's
// registry (never reused); the objects live here, shared with the threads
// that wait on them, so closing a handle during a wait is safe.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/sync.h"

namespace kern::detail {

struct Object {
    enum class Kind { Thread, Event, File };
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
};

struct ThreadState;

// Threads and events. Guarded by the kernel lock.
struct Waitable : Object {
    using Object::Object;
    bool signalled = false;
    bool manualReset = true;
};

struct ThreadObject : Waitable {
    ThreadObject() : Waitable(Kind::Thread) {}
    std::uint32_t id = 0;
    std::uint32_t exitCode = THREAD_STILL_ACTIVE;
    bool started = false;
    ThreadState* state = nullptr;  // while the thread runs
};

struct EventObject : Waitable {
    EventObject() : Waitable(Kind::Event) {}
};

// What a thread is waiting for. Guarded by the kernel lock.
struct ThreadState {
    std::uint32_t id = 0;
    std::condition_variable wake;
    bool waiting = false;
    bool waitAll = false;
    bool withMessages = false;
    std::vector<std::shared_ptr<Waitable>> waitSet;
};

// The one lock of threads, events and the table.
std::mutex& kernelLock();
// Caller holds the lock.
Handle addObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> findObject(Handle h);
bool removeObject(Handle h);
int objectCount();

template <class T>
std::shared_ptr<T> find(Handle h, Object::Kind kind) {
    std::shared_ptr<Object> o = findObject(h);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}

}  // namespace kern::detail
