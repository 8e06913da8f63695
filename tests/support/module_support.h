// A machine with the module loaded, for tests that drive the module the way
// a script does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tark/machine.h"

namespace tark {
// How GoogleTest shows a script value in a failure.
inline void PrintTo(const Val& v, std::ostream* os) { *os << v.str(); }
}  // namespace tark

namespace testing_support {

// Triples of script integers and floats, as vector natives take and answer them.
inline tark::Val ints(int a, int b, int c) { return tark::Val::tuple({a, b, c}); }
inline tark::Val floats(float a, float b, float c) { return tark::Val::tuple({a, b, c}); }

struct ModuleOptions {
    bool stress = true;     // collect on every allocation
    bool software = false;  // "3dhardware" = "Tark Software 3D Engine"
    bool device = true;     // offer "MX3registerDevice"
};

class ModuleTest : public ::testing::Test {
protected:
    explicit ModuleTest(ModuleOptions options = {}) : options_(options) {}
    void SetUp() override;
    void TearDown() override;

    tark::Machine& machine() { return *machine_; }

    // Calls a native and expects it to keep the protocol with status 0.
    tark::CallResult call(const char* name, const std::vector<tark::Val>& args);
    // The decoded answer of a native call.
    tark::Val answer(const char* name, const std::vector<tark::Val>& args);
    // A new software or OpenGL session made by MX3createSession / M3create.
    tark::Root newSession(bool openGL = false);
    // Whether the log holds exactly this line at this level.
    bool logged(const std::string& text, int level = 1) const;
    // How many log lines, at any level, are exactly this text.
    int countLines(const std::string& text) const;

    ModuleOptions options_;
    std::unique_ptr<tark::Machine> machine_;
};

}  // namespace testing_support
