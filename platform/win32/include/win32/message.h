// One message queue per thread. Posting is thread-safe and FIFO; a message
// goes to the queue of the thread that created its window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/handles.h"

namespace win {

struct Message {
    Hwnd window = 0;
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;
};

inline constexpr unsigned PEEK_NOREMOVE = 0;
inline constexpr unsigned PEEK_REMOVE = 1;

std::uint32_t currentThreadId();

bool postMessage(Hwnd window, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam);
// False when the thread has no queue yet.
bool postThreadMessage(std::uint32_t threadId, std::uint32_t msg, std::uint32_t wParam,
                       std::int32_t lParam);
// Creates the calling thread's queue if it has none.
void ensureQueue();
// Reads the calling thread's queue; window 0 and range 0..0 take any message.
bool peekMessage(Message* out, Hwnd window, std::uint32_t first, std::uint32_t last,
                 unsigned flags);
// Waits for a message; false once MSG_QUIT is taken.
bool getMessage(Message* out, Hwnd window, std::uint32_t first, std::uint32_t last);
// Waits up to timeoutMs for a message to arrive in the calling thread's queue.
bool waitMessage(unsigned timeoutMs);
std::int32_t dispatchMessage(const Message& msg);
// Nothing to translate here: key messages already carry their characters.
bool translateMessage(const Message& msg);
// Posts MSG_QUIT with the exit code to the calling thread's own queue.
void postQuitMessage(int exitCode);
std::size_t queuedMessages(std::uint32_t threadId);

// Called after every post with the thread whose queue received the message,
// outside the queue lock: the kernel layer wakes that thread's waits on
// objects and messages together.
using PostObserver = void (*)(std::uint32_t threadId);
void setPostObserver(PostObserver observer);

}  // namespace win
