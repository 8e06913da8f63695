// The sanitizer build's tool at exit: what Mesa, LLVM and GLU keep for the
// life of the process is no leak of a run (the tool passes over it without
// the suppressions the tests give their own programs), while a leak of a
// module's own still fails the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

// Whether the tool runs with the leak checker: a sanitizer build (whose
// tests have AddressSanitizer too) that ASAN_OPTIONS leaves it on in.
bool leakCheckerRuns() {
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    return !(options && std::strstr(options, "detect_leaks=0"));
#else
    return false;
#endif
}

// `tark ARGS` without the tests' LSAN_OPTIONS.
tark_run::Outcome alone(const std::string& args) { return tark_run::tark(args, "-u LSAN_OPTIONS"); }

TEST(LeakCheck, CleanRunsExitZero) {
    // One frame of a small scene.
    const std::string path = tark_run::scriptPath();
    std::ofstream(path) << "s = MX3createSession(@channel())\n"
                           "expect M3loadString(s \"shell box {\\n0 0 0 0 0 0\\ncamera eye {\\n"
                           "0 0 0 0 0 0\\n16 16 16 16\\n10 3000 4000\\n}\\n}\\n\" nil) == 0\n"
                           "surface = _CRsurface(@channel() 32 32)\n"
                           "expect MX3render(s surface M3getObj(s \"eye\") nil nil 0) == nil\n";
    for (const std::string& args :
         {std::string("natives"), "run " + path, "--software run " + path}) {
        const tark_run::Outcome o = alone(args);
        EXPECT_EQ(o.status, 0) << args << "\n" << o.out;
        EXPECT_EQ(o.out.find("LeakSanitizer"), std::string::npos) << args << "\n" << o.out;
    }
}

TEST(LeakCheck, AModulesOwnLeakIsStillReported) {
    if (!leakCheckerRuns()) GTEST_SKIP() << "no leak checker in this build";
    const std::string path = tark_run::scriptPath();
    std::ofstream(path) << "expect tLeak() == 0\n";
    const std::string tool = testing_support::TarkTool();
    const tark_run::Outcome o = alone("--module " + tool.substr(0, tool.rfind('/')) +
                                      "/../lib/libtark_fault_module.so run " + path);
    EXPECT_NE(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("LeakSanitizer: detected memory leaks"), std::string::npos) << o.out;
    // Its stack names the module: by its source file, or by its library
    // when no symbolizer is at hand.
    EXPECT_NE(o.out.find("fault_module"), std::string::npos) << o.out;
}

}  // namespace
