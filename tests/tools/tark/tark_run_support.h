// The tark command run from the tool tests, and call scripts run through it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/paths_support.h"

namespace tark_run {

struct Outcome {
    int status = -1;  // the exit status, -1 when tark did not exit
    std::string out;  // standard output and error together
};

// `tark ARGS`, stopped after two minutes (status 124 then); `env`, when
// given, are the arguments of an env(1) run around it ("-u NAME").
inline Outcome tark(const std::string& args, const std::string& env = "") {
    const std::string cmd = (env.empty() ? "" : "env " + env + " ") + "timeout -k 5 120 " +
                            testing_support::TarkTool() + " " + args + " 2>&1";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    const int st = pclose(p);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

// The file script() writes for the running test (tark names it in its
// messages). The process id keeps test runs of other build folders, which
// share the temporary folder, from overwriting it.
inline std::string scriptPath() {
    return testing::TempDir() + "tark_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".tark";
}

// `tark OPTIONS run FILE`, the script written to scriptPath().
inline Outcome script(const std::string& text, const std::string& options = "") {
    const std::string path = scriptPath();
    std::ofstream(path) << text;
    return tark(options + " run " + path);
}

}  // namespace tark_run
