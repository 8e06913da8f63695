#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/paths.h"
#include "tark_run.h"

namespace {

using tark_run::Outcome;
using tark_run::script;
using tark_run::scriptPath;
using tark_run::tark;

TEST(TarkTool, NativesListsEveryGroupInRegistrationOrder) {
    Outcome o = tark("natives");
    ASSERT_EQ(o.status, 0) << o.out;
    const char* groups[] = {"KestEngine",
                            "3D Sound",
                            "Recorder",
                            "Wave",
                            "Mp3",
                            "TDSound deprecated",
                            "EasySound deprecated",
                            "Sound",
                            "ParticleEngine",
                            "Callback3D",
                            "KestBox",
                            "total"};
    std::size_t at = 0;
    for (const char* g : groups) {
        std::size_t found = o.out.find(g, at);
        ASSERT_NE(found, std::string::npos) << g << "\n" << o.out;
        at = found;
    }
    EXPECT_NE(o.out.find("61 constants    6 type names"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("in 11 groups"), std::string::npos) << o.out;
}

TEST(TarkTool, CallScripts) {
    struct Case {
        const char* name;
        const char* script;
        int status;
        const char* output;  // exact stdout+stderr
    } cases[] = {
        {"literals print canonically",
         "1\n-7\n2.5\n\"a\\\"b\\n\"\nnil\n[1 [2 nil] \"x\"]\n# only a comment\n\n", 0,
         "1\n-7\n2.5\n\"a\\\"b\\n\"\nnil\n[1 [2 nil] \"x\"]\n"},
        {"constants decode by their type",
         "M3_COLOR_LIGHT\nRANGE_INFINITY\nRANGE_INFINITY_F\nCB_NOCHANGE\n", 0,
         "50\n-10\n-20\nnil\n"},
        {"variables and native answers",
         "s = M3create(@channel() 0 0 0 0 0)\nM3freeMemory(s)\nM3destroy(s)\nM3freeMemory(s)\n", 0,
         "16777216\n0\nnil\n"},
        {"expect passes silently", "expect M3freeMemory(nil) == nil\nexpect [1 2] == [1 2]\n", 0,
         ""},
        {"expect failure names the line", "1\nexpect 1 == 2\n3\n", 1,
         "1\n"
         "SCRIPT:2: expected 2, got 1\n"},
        {"an int and a float differ", "expect 1 == 1.0\n", 1, "SCRIPT:1: expected 1, got 1\n"},
        {"unknown native", "M3nothing(1)\n", 2, "SCRIPT:1: unknown native M3nothing\n"},
        {"wrong argument count", "M3freeMemory(1 2)\n", 2,
         "SCRIPT:1: M3freeMemory takes 1 arguments, given 2\n"},
        {"unknown name", "x\n", 2, "SCRIPT:1: unknown name x\n"},
        {"syntax error", "\"open\n", 2, "SCRIPT:1: unterminated string\n"},
        {"log since the last call",
         "x = @log()\ns = M3initialize(0 0 0 0 0 0)\nM3desalloc(s)\n@log()\n@log()\n", 0,
         "0\n\"session destroyed !!\\n\"\n\"\"\n"},
        {"env and pump", "@env(\"FirstPack\" \"/tmp\")\n@pump()\n", 0, "nil\n0\n"},
    };
    for (const Case& c : cases) {
        Outcome o = script(c.script);
        std::string expected = c.output;
        std::string path = scriptPath();
        for (std::size_t p; (p = expected.find("SCRIPT")) != std::string::npos;)
            expected.replace(p, 6, path);
        EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.out;
        EXPECT_EQ(o.out, expected) << c.name;
    }
}

TEST(TarkTool, ScriptsWalkLoadedScenes) {
    // Script files under scripts/ run with @EXAMPLES@ replaced by the folder
    // of the sample scenes; every expect must hold.
    for (const char* name : {"scene_walk", "scene_string"}) {
        std::ifstream in(testing_support::SourceDir() + "/tests/tools/tark/scripts/" + name +
                         ".tark");
        ASSERT_TRUE(in) << name;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t p; (p = text.find("@EXAMPLES@")) != std::string::npos;)
            text.replace(p, 10, testing_support::SourceDir() + "/examples");
        Outcome o = script(text);
        EXPECT_EQ(o.status, 0) << name << "\n" << o.out;
        EXPECT_EQ(o.out, "") << name;
    }
}

TEST(TarkTool, OptionsReachTheMachine) {
    // --software forces the software rasterizer; the engine state shows it.
    Outcome o = script("x = 1\n", "--software --log 16");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("... DLL loaded in SOFTWARE mode"), std::string::npos) << o.out;
    o = tark("--env 3dhardware=Other --log 16 natives");
    EXPECT_NE(o.out.find("... Mode unknown"), std::string::npos) << o.out;
    o = tark("--env novalue natives");
    EXPECT_EQ(o.status, 2);
    o = tark("--module /nonexistent/lib.so natives");
    EXPECT_EQ(o.status, 2);
}

}  // namespace
