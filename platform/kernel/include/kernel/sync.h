// Threads, events and waits, with the numbers of the platform the module was
// written for. Handles come from the window layer's registry (nonzero,
// 4-aligned, never all ones, never reused), so a stale or foreign handle
// fails instead of crashing.
//
// Every call here is thread-safe. A thread made by createThread has its
// message queue (the window layer's) before its procedure runs, so a message
// posted to its id as soon as createThread has answered is never lost.
#pragma once

#include <cstdint>

#include "win32/handles.h"

namespace kern {

using Handle = win::Handle;

inline constexpr Handle INVALID_HANDLE = 0xFFFFFFFFu;

// Wait answers: WAIT_OBJECT + i for object i, WAIT_OBJECT + n for queue input
// in waitForObjectsOrMessages.
inline constexpr std::uint32_t WAIT_OBJECT = 0;
inline constexpr std::uint32_t WAIT_TIMED_OUT = 0x102;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr std::uint32_t WAIT_FOREVER = 0xFFFFFFFFu;  // timeout
inline constexpr unsigned MAX_WAIT_OBJECTS = 64;            // handles of one wait
// Wake mask of waitForObjectsOrMessages: any input in the queue.
inline constexpr std::uint32_t QUEUE_ALL_INPUT = 0x04FF;
// The exit code of a thread that is still running.
inline constexpr std::uint32_t THREAD_STILL_ACTIVE = 259;

using ThreadProc = std::uint32_t (*)(void* param);

// Starts proc(param) on a new thread at once. Answers the thread's handle
// (signalled, manual-reset, when the thread ends) and its id (the window
// layer's thread id, target of postThreadMessage), or 0 on failure.
// Closing the handle does not stop the thread.
Handle createThread(ThreadProc proc, void* param, std::uint32_t* threadId);
bool getExitCodeThread(Handle thread, std::uint32_t* code);
std::uint32_t threadIdOf(Handle thread);  // 0 for a bad handle

// An event. Auto-reset events are reset by the wait they satisfy;
// manual-reset ones stay signalled until resetEvent. 0 on failure.
Handle createEvent(bool manualReset, bool initiallySignalled);
bool setEvent(Handle event);
bool resetEvent(Handle event);

// Closes thread, event and file handles; false for anything else.
bool closeHandle(Handle h);

// Waits for a thread or an event. WAIT_OBJECT, WAIT_TIMED_OUT, or
// WAIT_FAILED for a bad handle.
std::uint32_t waitForObject(Handle h, std::uint32_t timeoutMs);
// Any (waitAll false: the lowest signalled index wins and only that object is
// consumed) or all of 1..MAX_WAIT_OBJECTS objects.
std::uint32_t waitForObjects(unsigned count, const Handle* handles, bool waitAll,
                             std::uint32_t timeoutMs);
// As waitForObjects with at most MAX_WAIT_OBJECTS - 1 objects (0 allowed),
// and also woken by the calling thread's message queue: WAIT_OBJECT + count
// when the queue holds a message (any message counts: nothing is removed).
// With waitAll every object must be signalled and a message queued.
std::uint32_t waitForObjectsOrMessages(unsigned count, const Handle* handles, bool waitAll,
                                       std::uint32_t timeoutMs, std::uint32_t wakeMask);

void sleep(std::uint32_t ms);

namespace test {
// True once every running thread made by createThread is blocked in a wait
// that nothing satisfies (no object of its wait signalled, and for waits with
// messages an empty queue); false when that has not happened by the deadline.
// A thread sleeping or working is not idle.
bool waitIdle(std::uint32_t timeoutMs);
// Threads made by createThread that have not ended.
int liveThreads();
// Open kernel handles (threads, events, files): a leak shows here.
int openHandles();
}  // namespace test

}  // namespace kern
