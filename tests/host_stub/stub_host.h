// The host of the host-width build of the module's engine parts
// (scripts/tsan): no machine, and a service table of the tests' own with the
// services the engine calls (the log, message numbers and their handlers,
// the environment; the others are left null), a main window the engine's
// threads post to, and its messages delivered to their handlers on the
// test's thread. The fixture
// has the names of the machine's (support/module_support.h), so that the
// same tests build in both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tark/abi.h"

namespace testing_support {

struct LogLine {
    int level = 0;
    std::string text;
};

class StubMachine {
public:
    StubMachine();
    ~StubMachine();
    StubMachine(const StubMachine&) = delete;
    StubMachine& operator=(const StubMachine&) = delete;

    tark::HostServiceTable& Table() { return table_; }
    std::uint32_t mainWindow() const { return window_; }
    // The lines logged so far (any thread logs).
    std::vector<LogLine> log() const;
    void clearLog();
    // Delivers the messages posted to the main window to their handlers:
    // how many were taken.
    int pump(int max = -1);

    // The table's entries, on the one stub of the process.
    static int Log(int level, const char* format, ...);
    static void SetMessageHandler(tark::Word message, tark::MessageHandler handler);
    static tark::Word NewMessage();
    static void* GetEnv(const char* name);

private:
    tark::HostServiceTable table_{};
    std::uint32_t window_ = 0;
    mutable std::mutex logLock_;
    std::vector<LogLine> log_;
    std::map<tark::Word, tark::MessageHandler> handlers_;
    tark::Word nextMessage_ = 0x8000;
};

struct ModuleOptions {
    bool stress = true;
    bool software = false;
    bool device = true;
};

// What loads and frees the engine parts of the build (as the module's load
// and free do): the program defines them.
void LoadStubModule(StubMachine& machine);
void FreeStubModule();

class ModuleTest : public ::testing::Test {
protected:
    explicit ModuleTest(ModuleOptions = {}) {}
    void SetUp() override;
    void TearDown() override;

    StubMachine& machine() { return *machine_; }
    // Whether the log holds exactly this line at this level.
    bool logged(const std::string& text, int level = 1) const;
    // How many log lines, at any level, are exactly this text.
    int countLines(const std::string& text) const;

    std::unique_ptr<StubMachine> machine_;
};

}  // namespace testing_support
