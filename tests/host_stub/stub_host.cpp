/*
 * Backs the host's service table with static functions that reach their object through one
 * process-wide pointer, which the constructor sets and the destructor clears, so one StubMachine
 * lives at a time. Log lines come in under a mutex and are read back as copies. Posted messages
 * wait in the queue until pump hands them to a registered handler or to the window procedure. The
 * fixture publishes the table before loading the engine parts and withdraws it after freeing them.
 */
#include "host_stub/stub_host.h"

#include <cstdarg>
#include <cstdio>

#include "host/module_state.h"
#include "win32/message.h"
#include "win32/window.h"

namespace testing_support {
namespace {

constexpr const char* kWindowClass = "StubHostWindow";

StubMachine* gStub = nullptr;

}  // namespace

StubMachine::StubMachine() {
    // The class stays registered when a machine is destroyed, so the next test's constructor finds
    // it here.
    if (!win::classExists(kWindowClass)) {
        win::WindowClass wc;
        wc.proc = win::defWindowProc;
        wc.instance = win::moduleInstance();
        wc.name = kWindowClass;
        win::registerClass(wc);
    }
    window_ = win::createWindow(0, kWindowClass, "Stub", 0, 0, 0, 640, 480, 0, 0,
                                win::moduleInstance(), nullptr);
    table_.HostLog = Log;
    table_.HostSetMessageHandler = SetMessageHandler;
    table_.HostNewMessage = NewMessage;
    table_.HostGetEnv = GetEnv;
    gStub = this;
}

StubMachine::~StubMachine() {
    // Messages still queued would reach a window that is gone.
    win::Message msg;
    while (win::peekMessage(&msg, window_, 0, 0, win::PEEK_REMOVE)) {
    }
    win::destroyWindow(window_);
    gStub = nullptr;
}

std::vector<LogLine> StubMachine::log() const {
    std::lock_guard<std::mutex> lock(logLock_);
    return log_;
}

void StubMachine::clearLog() {
    std::lock_guard<std::mutex> lock(logLock_);
    log_.clear();
}

int StubMachine::pump(int max) {
    int delivered = 0;
    win::Message msg;
    // The limit is tested before the peek, so a message beyond it stays queued; a negative max
    // drains the queue. The zero window filter takes other windows' messages too, and they count.
    while ((max < 0 || delivered < max) && win::peekMessage(&msg, 0, 0, 0, win::PEEK_REMOVE)) {
        delivered++;
        auto it = handlers_.find(msg.message);
        if (msg.window == window_ && it != handlers_.end() && it->second) {
            it->second(nullptr, 0, 0, msg.wParam, static_cast<tark::Word>(msg.lParam));
        } else {
            win::dispatchMessage(msg);
        }
    }
    return delivered;
}

int StubMachine::Log(int level, const char* format, ...) {
    if (!gStub || !format) return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    // The result is the untruncated length: a 2000-character line is stored as its first 1023
    // characters and answers 2000.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return n;
    // Taken only after formatting into the stack buffer, so logging threads hold it just for the
    // append.
    std::lock_guard<std::mutex> lock(gStub->logLock_);
    gStub->log_.push_back({level, text});
    return n;
}

void StubMachine::SetMessageHandler(tark::Word message, tark::MessageHandler handler) {
    if (!gStub) return;
    if (handler) {
        gStub->handlers_[message] = handler;
    } else {
        gStub->handlers_.erase(message);
    }
}

// Numbers run 0x8000, 0x8001 and so on, and are not reused when a handler is removed.
tark::Word StubMachine::NewMessage() { return gStub ? gStub->nextMessage_++ : 0; }

void* StubMachine::GetEnv(const char* name) {
    // The machine's main window, as "htark" gives it.
    if (!gStub || !name || std::string(name) != "htark") return nullptr;
    // The handle has 32 bits, so it is widened to pointer size before the cast.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(gStub->window_));
}

void ModuleTest::SetUp() {
    machine_ = std::make_unique<StubMachine>();
    ASSERT_NE(machine_->mainWindow(), 0u);
    gHostTable = &machine_->Table();
    LoadStubModule(*machine_);
}

// Undoes SetUp in reverse, so the table and the window outlast the engine parts.
void ModuleTest::TearDown() {
    FreeStubModule();
    gHostTable = nullptr;
    machine_.reset();
}

bool ModuleTest::logged(const std::string& text, int level) const {
    // Walks a copy, so lines logged meanwhile are not seen.
    for (const LogLine& l : machine_->log()) {
        if (l.text == text && l.level == level) return true;
    }
    return false;
}

int ModuleTest::countLines(const std::string& text) const {
    int n = 0;
    for (const LogLine& l : machine_->log()) n += l.text == text;
    return n;
}

}  // namespace testing_support
