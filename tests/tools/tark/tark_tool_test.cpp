/*
 * Runs the tark command as a child process and compares its exit status and its merged standard
 * output and error with fixed text. Several tests write a call script through script(), which puts
 * it at scriptPath() and runs it, while others give tark() a command line directly. That path is
 * built from the running test's name, so each script() call in a test overwrites the script of the
 * call before. In the expected results, status 0 means that the run went through, 1 that an expect
 * did not hold or an entry had no summary, and 2 that the command or a script line could not be
 * carried out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/paths_support.h"
#include "tark_run_support.h"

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
        // Each search starts at the place of the name before it, so a name that stands only
        // earlier in the output gives npos and ends the test with that name.
        std::size_t found = o.out.find(g, at);
        ASSERT_NE(found, std::string::npos) << g << "\n" << o.out;
        at = found;
    }
    // 575 entries in all.
    EXPECT_NE(o.out.find("474 natives   81 constants   20 type names in 11 groups"),
              std::string::npos)
        << o.out;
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
        {"an int and a float differ, named by their kinds", "expect 100 == 100.0\n", 1,
         "SCRIPT:1: expected float 100, got integer 100\n"},
        {"kinds named where tuples differ",
         "expect [1.5 [100.0 nil] \"a\"] == [1.5 [100 nil] \"a\"]\n", 1,
         "SCRIPT:1: expected [1.5 [integer 100 nil] \"a\"], got [1.5 [float 100 nil] \"a\"]\n"},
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
        // The search begins again at the front after each replacement, so the path put in must not
        // contain SCRIPT itself or the loop would not end. The match is case sensitive, so
        // CallScripts in the file name does not count.
        for (std::size_t p; (p = expected.find("SCRIPT")) != std::string::npos;)
            expected.replace(p, 6, path);
        EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.out;
        EXPECT_EQ(o.out, expected) << c.name;
    }
}

// A literal of the wrong kind for its place stops the call before the native
// would read its word as the kind the type asks; the message names the
// native, the argument (from 0), the place inside it, the kind asked and
// the kind given.
TEST(TarkTool, CallScriptArgumentsMeetTheirTypes) {
    const std::string head =
        "s = M3create(@channel() 0 0 0 0 0)\n"
        "n = M3createShell(s)\n"
        "t = M3createTopo(s)\n"
        "e = M3createEmitter(s 0 100.0 nil)\n"
        "m = M3createMaterial(s \"m\")\n"
        "expect M3topoAddVertices(s t [[0 0 0] [[100 0 0] [[0 100 0] nil]]]) == 2\n"
        "expect M3topoAddFace(s t [0 1 2] [[0 0] [255 0] [0 255]] nil m) == 0\n";
    // The rows go by what the place asks (integer, float, string, tuple, list, handle) and give it
    // a value of a wrong kind or shape. An integer may stand for a float, but 16777217 is 2 to the
    // 24th plus 1, one bit more than a float's significand holds, so it is refused.
    struct Case {
        const char* call;     // line 8
        // The text in parentheses is the parameter's type. In [[I I I] r1], the list of vertices,
        // r1 stands for the enclosing pair itself, so the second item is again such a list or nil.
        const char* message;  // after "SCRIPT:8: "
    } cases[] = {
        // I: M3save's mode.
        {"M3save(s n 1.5)", "M3save: argument 2 (I): an integer goes there, given the float 1.5"},
        {"M3save(s n \"0\")",
         "M3save: argument 2 (I): an integer goes there, given the string \"0\""},
        {"M3save(s n [0])",
         "M3save: argument 2 (I): an integer goes there, given a tuple of 1 item"},
        {"M3save(s n s)", "M3save: argument 2 (I): an integer goes there, given a reference"},
        // F: the emitter's time step.
        {"M3setEmitterTimestep(s e \"0.05\")",
         "M3setEmitterTimestep: argument 2 (F): a float goes there, given the string \"0.05\""},
        {"M3setEmitterTimestep(s e [0.05])",
         "M3setEmitterTimestep: argument 2 (F): a float goes there, given a tuple of 1 item"},
        {"M3setEmitterTimestep(s e e)",
         "M3setEmitterTimestep: argument 2 (F): a float goes there, given a reference"},
        {"M3setEmitterTimestep(s e 16777217)",
         "M3setEmitterTimestep: argument 2 (F): a float goes there, given the integer 16777217, "
         "which no script float holds exactly"},
        // S: a name.
        {"M3getObj(s 5)", "M3getObj: argument 1 (S): a string goes there, given the integer 5"},
        {"M3getObj(s 2.5)", "M3getObj: argument 1 (S): a string goes there, given the float 2.5"},
        {"M3getObj(s [\"gem\"])",
         "M3getObj: argument 1 (S): a string goes there, given a tuple of 1 item"},
        {"M3getObj(s n)", "M3getObj: argument 1 (S): a string goes there, given a reference"},
        // A tuple: a position.
        {"M3setObjVec(s n [1.5 0 0])",
         "M3setObjVec: argument 2 ([I I I]), item 0: an integer goes there, given the float 1.5"},
        {"M3setObjVec(s n [1 2])",
         "M3setObjVec: argument 2 ([I I I]): a tuple of 3 items goes there, given a tuple of 2 "
         "items"},
        {"M3setObjVec(s n 5)",
         "M3setObjVec: argument 2 ([I I I]): a tuple of 3 items goes there, given the integer 5"},
        {"M3setObjVec(s n \"1 2 3\")",
         "M3setObjVec: argument 2 ([I I I]): a tuple of 3 items goes there, given the string "
         "\"1 2 3\""},
        {"M3setObjVec(s n M3getObjVecF(s n))",
         "M3setObjVec: argument 2 ([I I I]), item 0: an integer goes there, given the float 0"},
        {"M3setObjVec(s n n)",
         "M3setObjVec: argument 2 ([I I I]): a tuple of 3 items goes there, given a reference"},
        // Pairs answered as tuples of three fields, shown as references.
        {"M3setObjVec(s n M3getFaceTexCoord(s t 0 1))",
         "M3setObjVec: argument 2 ([I I I]), item 0: an integer goes there, given a reference"},
        // A list of vertices.
        {"M3topoAddVertices(s t [[1 2 3] [4 5 6] [7 8 9]])",
         "M3topoAddVertices: argument 2 ([[I I I] r1]): a list (nil or [element rest]) goes "
         "there, given a tuple of 3 items"},
        {"M3topoAddVertices(s t [[1 2 3] [4 5 6]])",
         "M3topoAddVertices: argument 2 ([[I I I] r1]), the rest after element 0: a list (nil or "
         "[element rest]) goes there, given a tuple of 3 items"},
        {"M3topoAddVertices(s t [[1 2 3] [[4 5 6.5] nil]])",
         "M3topoAddVertices: argument 2 ([[I I I] r1]), element 1, item 2: an integer goes "
         "there, given the float 6.5"},
        {"M3topoAddVertices(s t [1 2 3])",
         "M3topoAddVertices: argument 2 ([[I I I] r1]): a list (nil or [element rest]) goes "
         "there, given a tuple of 3 items"},
        {"M3topoAddVertices(s t [1 nil])",
         "M3topoAddVertices: argument 2 ([[I I I] r1]), element 0: a tuple of 3 items goes "
         "there, given the integer 1"},
        {"M3topoAddVertices(s t \"v\")",
         "M3topoAddVertices: argument 2 ([[I I I] r1]): a list (nil or [element rest]) goes "
         "there, given the string \"v\""},
        // A handle.
        {"M3setObjVec(s 5 [0 0 0])",
         "M3setObjVec: argument 1 (H3d): a reference (H3d) goes there, given the integer 5"},
        {"M3setObjVec(s 1.5 [0 0 0])",
         "M3setObjVec: argument 1 (H3d): a reference (H3d) goes there, given the float 1.5"},
        {"M3setObjVec(s \"n\" [0 0 0])",
         "M3setObjVec: argument 1 (H3d): a reference (H3d) goes there, given the string \"n\""},
        {"M3setObjVec(s [1 2 3] [0 0 0])",
         "M3setObjVec: argument 1 (H3d): a reference (H3d) goes there, given a tuple of 3 items"},
    };
    for (const Case& c : cases) {
        Outcome o = script(head + c.call + "\nx = 1\n");
        EXPECT_EQ(o.status, 2) << c.call << "\n" << o.out;
        // The message has to be the whole output, which also shows that the setup lines ran
        // without printing anything.
        EXPECT_EQ(o.out, scriptPath() + ":8: " + c.message + "\n") << c.call;
    }

    // The right kinds run: an integer where a float goes is that integer's
    // float, a native's answer goes back in (even one whose pairs are
    // tuples of three fields, shown as references), nil stands anywhere.
    Outcome o = script(head +
                       "expect M3setObjVecF(s n [1 250 -3]) == 0\n"
                       "expect M3getObjVecF(s n) == [1.0 250.0 -3.0]\n"
                       "expect M3setObjVec(s n M3getObjVec(s n)) == 0\n"
                       "expect M3topoAddVertices(s t [[100 200 300] [[-400 500 600] nil]]) == 4\n"
                       "expect M3topoAddVertices(s t nil) == nil\n"
                       "expect M3setVerticesF(s t [[1 2 3] M3listOfVertices(s t)]) == 0\n"
                       "expect M3topoGetVertexF(s t 0) == [1.0 2.0 3.0]\n"
                       "expect M3topoGetVertexF(s t 1) == [0.0 0.0 0.0]\n"
                       "expect M3setFaceTexCoord(s t 0 2 M3getFaceTexCoord(s t 0 1)) == 0\n"
                       "expect M3setEmitterTimestep(s e 2) == 2.0\n"
                       "expect M3setEmitterTimestep(s e 0.05) == 0.05\n"
                       "0.05\n"
                       "expect M3save(s nil nil) == nil\n"
                       "expect M3getObj(s \"nothing\") == nil\n");
    // Only the bare 0.05 line prints, since an expect that holds is silent. The float nearest to
    // 0.05 has the bits 3D4CCCCD; with the lowest one cleared they are 3D4CCCCC, about
    // 0.04999999702.
    EXPECT_EQ(o.status, 0) << o.out;
    // A float literal is the float the machine holds, its lowest bit cleared.
    EXPECT_EQ(o.out, "0.049999997\n");
}

TEST(TarkTool, ScriptsWalkLoadedScenes) {
    // Script files under scripts/ run with @EXAMPLES@ replaced by the folder
    // of the sample scenes; every expect must hold.
    for (const char* name : {"scene_walk", "scene_string"}) {
        std::ifstream in(testing_support::SourceDir() + "/tests/tools/tark/scripts/" + name +
                         ".tark");
        // A file that did not open would read as an empty text, and an empty script has no expect
        // that could fail.
        ASSERT_TRUE(in) << name;
        // The extra parentheses around the first iterator keep the line from being read as the
        // declaration of a function.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The 10 is the length of @EXAMPLES@. The folder put in must not contain the marker, since
        // each search starts from the front again.
        for (std::size_t p; (p = text.find("@EXAMPLES@")) != std::string::npos;)
            text.replace(p, 10, testing_support::SourceDir() + "/examples");
        Outcome o = script(text);
        EXPECT_EQ(o.status, 0) << name << "\n" << o.out;
        EXPECT_EQ(o.out, "") << name;
    }
}

// Options stand before the command word, as script() puts them before run. The first two runs look
// for a line in the machine's log; the last two show that an --env without an equals sign and a
// module that cannot be loaded end with status 2, although natives itself is a valid command.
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

// The test module whose natives misuse the machine (tests/modules).
std::string faultModule() {
    // Goes from the tool's folder to the lib folder beside it: build/bin/tark gives
    // build/bin/../lib/libtark_fault_module.so. The tool's path must hold a slash, since the cut
    // is made at the last one. The answer ends without a space, so callers add one before what
    // follows.
    const std::string tool = testing_support::TarkTool();
    return "--module " + tool.substr(0, tool.rfind('/')) + "/../lib/libtark_fault_module.so";
}

// The first three natives break a rule of the machine's stack or blocks, and tark has to report
// that with the script's line and the native's name and end with status 2. A fault ends the
// script: in the first row the 1 before it is printed and the 2 after it is not. The last two rows
// run through.
TEST(TarkTool, MachineFaultsDuringANativeAreErrors) {
    struct Case {
        const char* name;
        const char* script;
        const char* options;
        int status;
        const char* output;  // exact; SCRIPT stands for the script's path
    } cases[] = {
        {"a pop from below the arguments", "1\ntPopBelow()\n2\n", "", 2,
         "1\nSCRIPT:2: tPopBelow: machine fault: HostPop: the stack is empty\n"},
        {"a write below the arguments", "tWriteBelow(5)\n", "", 2,
         "SCRIPT:1: tWriteBelow: machine fault: HostSetStack: depth 1 outside the stack (1 "
         "words)\n"},
        {"a store into a bad field", "x = tBadField()\n", "", 2,
         "SCRIPT:1: tBadField: machine fault: HostStoreField: bad block handle 999999\n"},
        {"a native that keeps every rule", "expect tGood(4) == 4\ntGood(T_ONE)\n", "", 0, "1\n"},
        {"an unrooted block, collected only in stress mode", "tUnrooted()\n", "", 0, "3\n"},
    };
    for (const Case& c : cases) {
        Outcome o = script(c.script, faultModule() + " " + c.options);
        std::string expected = c.output;
        for (std::size_t p; (p = expected.find("SCRIPT")) != std::string::npos;)
            expected.replace(p, 6, scriptPath());
        EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.out;
        EXPECT_EQ(o.out, expected) << c.name;
    }
}

// With a collection on every allocation, a block that no root holds is freed when the next one is
// made, so the tUnrooted() that answers 3 in a plain run here stores into a freed block and
// faults. The second half runs a whole scene script in the same mode and expects no difference.
TEST(TarkTool, StressModeCollectsOnEveryAllocation) {
    Outcome o = script("tUnrooted()\n", "--stress " + faultModule());
    EXPECT_EQ(o.status, 2) << o.out;
    // The message is matched in two pieces because the number of the block between them is left
    // open.
    EXPECT_NE(o.out.find(": tUnrooted: machine fault: HostStoreField: block "), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find(" was freed\n"), std::string::npos) << o.out;
    // The module's own natives keep to the rules under it too.
    std::ifstream in(testing_support::SourceDir() + "/tests/tools/tark/scripts/scene_walk.tark");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t p; (p = text.find("@EXAMPLES@")) != std::string::npos;)
        text.replace(p, 10, testing_support::SourceDir() + "/examples");
    // Only --stress differs from the run in ScriptsWalkLoadedScenes, so a failure here and not
    // there points to a block that was in use while no root held it.
    o = script(text, "--stress");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "");
}

TEST(TarkTool, NativesListShowsEveryEntryOfAGroupInOrder) {
    Outcome o = tark(faultModule() + " natives --list Faults");
    EXPECT_EQ(o.status, 0) << o.out;
    // With one group named, its entries stand at the left margin without a heading: kind, name,
    // number of arguments or a dash, then the type. Entries without a summary take a single line.
    EXPECT_EQ(o.out,
              "type     TFault                                -\n"
              "native   tPopBelow                             0  fun [] I\n"
              "native   tWriteBelow                           1  fun [I] I\n"
              "native   tBadField                             0  fun [] I\n"
              "native   tUnrooted                             0  fun [] I\n"
              "native   tLeak                                 0  fun [] I\n"
              "native   tGood                                 1  fun [I] I\n"
              "    Answers its argument unchanged, keeping every rule of the calling protocol: one "
              "word left where\n"
              "    the arguments were, nothing taken from below them.\n"
              "constant T_ONE                                 -  I\n"
              "    The integer 1.\n");
    // Every group in turn, each under its name.
    o = tark(faultModule() + " natives --list");
    EXPECT_EQ(o.status, 0) << o.out;
    // rfind from position 0 can match only at the very start, so this tests a prefix. Here the
    // entries are set in by two spaces under their group's name.
    EXPECT_EQ(o.out.rfind("Faults\n  type     TFault", 0), 0u) << o.out;
    o = tark(faultModule() + " natives --list Nothing");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "tark: no native group Nothing\n");

    // The module's groups: as many lines as `natives` counts entries, in the
    // order of registration.
    o = tark("natives");
    int natives = 0, constants = 0, types = 0;
    // A blank in the pattern matches any run of blanks, so the padding of the columns does not
    // matter. The KestEngine row has to come first in the output, and the result 3 says that all
    // three counts were read.
    ASSERT_EQ(std::sscanf(o.out.c_str(), "KestEngine %d natives %d constants %d type names",
                          &natives, &constants, &types),
              3)
        << o.out;
    o = tark("natives --list KestEngine");
    ASSERT_EQ(o.status, 0) << o.out;
    // An entry's line, then its summary's lines indented by four spaces.
    int lines = 0, summaryLines = 0;
    for (std::size_t at = 0; at < o.out.size();) {
        const std::size_t end = o.out.find('\n', at);
        (o.out.compare(at, 4, "    ") == 0 ? summaryLines : lines)++;
        at = end == std::string::npos ? o.out.size() : end + 1;
    }
    EXPECT_EQ(lines, natives + constants + types);
    EXPECT_GE(summaryLines, lines);
    // The newline in front ties the match to the start of a line, and the blank after the name
    // keeps out longer names with the same beginning, as M3createShell would be for M3create.
    const std::size_t s3d = o.out.find("\ntype     S3d ");
    const std::size_t initialize =
        o.out.find("\nnative   M3initialize                          6  fun [I I I I I I] S3d\n");
    const std::size_t create = o.out.find("\nnative   M3create ");
    // npos is the largest value of its type, so these three checks together also show that the
    // entries were found: without M3initialize the second would fail, and without M3create the
    // third.
    EXPECT_LT(s3d, initialize);
    EXPECT_LT(initialize, create);
    EXPECT_NE(create, std::string::npos);
    o = tark("natives --list");
    EXPECT_NE(o.out.find("\nKestBox\n"), std::string::npos);
}

// The reference the build writes is the one checked in, and every entry of
// every group has its summary; an entry without one is named and fails.
TEST(TarkTool, NativesMarkdownIsTheCheckedInReference) {
    Outcome o = tark("natives --markdown");
    // Complaints about entries share the output with the document, so a failure shows only the
    // part before the title and not the whole reference.
    EXPECT_EQ(o.status, 0) << o.out.substr(0, o.out.find("\n# The natives"));
    // Binary mode compares the bytes as they are stored, without a translation of line ends.
    std::ifstream in(testing_support::SourceDir() + "/docs/natives.md", std::ios::binary);
    const std::string checkedIn{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
    if (o.out != checkedIn) {
        std::size_t at = 0;
        while (at < o.out.size() && at < checkedIn.size() && o.out[at] == checkedIn[at]) at++;
        // When no newline comes before the place, rfind gives npos, and adding 1 wraps to 0, the
        // start of the text.
        const std::size_t line = o.out.rfind('\n', at) + 1;
        // ADD_FAILURE does not end the test, so the checks with the fault module below still run.
        ADD_FAILURE() << "docs/natives.md is not what `tark natives --markdown` writes; write it "
                         "again (build/bin/tark natives --markdown > docs/natives.md). They "
                         "part at:\n"
                      << o.out.substr(line, o.out.find('\n', at) - line);
    }

    // The fault module has natives without a summary, so the command ends with 1, but it still
    // writes the entries, those with a summary among them.
    o = tark(faultModule() + " natives --markdown");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("tark: Faults tPopBelow has no summary\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("tGood has no summary"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("### tGood\n\n`fun [I] I`\n\nAnswers its argument unchanged"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("| `T_ONE` | `I` | 1 | The integer 1. |\n"), std::string::npos) << o.out;
}

}  // namespace
