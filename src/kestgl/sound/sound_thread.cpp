#include "sound/sound_thread.h"

#include "win32/message.h"
#include "win32/window.h"

SoundThread::~SoundThread() { Stop(); }

bool SoundThread::Start() {
    if (running.load()) return false;
    running.store(1);
    std::uint32_t id = 0;
    threadHandle = kern::createThread(&SoundThread::ThreadProc, this, &id);
    if (!threadHandle) {
        running.store(0);
        return false;
    }
    threadId.store(id);
    return true;
}

void SoundThread::Stop() {
    if (!threadHandle) {
        running.store(0);
        return;
    }
    // A quit posted before the thread waits is kept in its queue; a thread
    // that has ended without taking it (its body returned) ends the loop too.
    while (running.load()) {
        win::postThreadMessage(threadId.load(), win::MSG_QUIT, 0, 0);
        if (kern::waitForObject(threadHandle, 100) == kern::WAIT_OBJECT) break;
    }
    // The body may still be on its way out after clearing `running`.
    kern::waitForObject(threadHandle, kern::WAIT_FOREVER);
    kern::closeHandle(threadHandle);
    threadHandle = 0;
    threadId.store(0);
    running.store(0);
}

void SoundThread::TakeQueuedMessages() {
    win::Message msg;
    while (win::peekMessage(&msg, 0, 0, 0, win::PEEK_REMOVE)) {
        if (msg.message == win::MSG_QUIT) running.store(0);
    }
}

std::uint32_t SoundThread::ThreadProc(void* param) {
    auto* self = static_cast<SoundThread*>(param);
    const std::uint32_t code = self->Run();
    self->running.store(0);
    return code;
}
