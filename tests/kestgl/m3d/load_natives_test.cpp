/*
 * Runs M3load and M3loadString on small texts and checks what they answer and what they log. SetUp
 * gives each test its own directory, named to the machine as FirstPack, and a new session; a test
 * then writes files there and loads them by name, or hands the text over directly. A file load
 * answers 0, 1 when something in it failed, or nil when it could not start, while a string load
 * answers 0 or -1, and nil for bad arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/module_fixture.h"

namespace {

using tark::Val;
namespace fs = std::filesystem;

class M3dLoad : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        pack =
            fs::path(testing::TempDir()) /
            ("m3d_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The directory name is the same on every run of a test, so files left by a run that never
        // reached TearDown are cleared first.
        fs::remove_all(pack);
        fs::create_directories(pack / "sub");
        machine().setEnvText("FirstPack", pack.string());
        session = newSession();
    }
    void TearDown() override {
        session = tark::Root();
        ModuleTest::TearDown();
        fs::remove_all(pack);
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps line ends as written, and the temporary stream closes at the end of
        // the statement, so the file is complete before a load opens it. The parent directory must
        // exist; SetUp makes only sub.
        std::ofstream(pack / name, std::ios::binary) << text;
    }
    Val load(const std::string& name, Val father = Val::nil()) {
        return answer("M3load", {Val::word(session.word()), Val(name), father});
    }
    Val loadString(const std::string& text, Val father = Val::nil()) {
        return answer("M3loadString", {Val::word(session.word()), Val(text), father});
    }
    fs::path pack;
    tark::Root session;
};

TEST_F(M3dLoad, StringLoadsAnswerByWhetherALineFailed) {
    struct Case {
        const char* name;
        std::string text;
        int answer;
    } cases[] = {
        {"empty", "", 0},
        {"only comments", "# a\n\n   # b\n", 0},
        {"unknown blocks nest", "Mesh a {\n  x y {\n    } z\n  inner b {\n  }\n}\nfoo {\n", -1},
        {"two-token line ending in a brace opens no level", "weird a {\n b {\n}\n", 0},
        {"a two-token mesh line", "mesh a\n", -1},
        {"a four-token opening", "mesh a b {\n", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadString(c.text), Val(c.answer)) << c.name;
    }
    EXPECT_TRUE(logged("include, material, mesh or camera expected - M3DloadA in BaseNode : \n"));
    EXPECT_TRUE(logged("unexpected end of file - M3DloadUnknown \n"));
}

TEST_F(M3dLoad, FileLoadsAnswerZeroOneOrNil) {
    write("good.m3d", "unknown a {\n}\n");
    write("bad.m3d", "stray line\n");
    EXPECT_EQ(load("good.m3d"), Val(0));
    EXPECT_TRUE(logged("--- Begin loading 3d file : good.m3d\n", 0));
    EXPECT_TRUE(logged("-> " + (pack / "good.m3d").string() + "\n", 0));
    EXPECT_TRUE(logged("--- End loading 3d file \n", 0));
    EXPECT_EQ(load("bad.m3d"), Val(1));
    EXPECT_EQ(load("good.m3d"), Val(0));  // the error text starts afresh
    EXPECT_TRUE(load("missing.m3d").isNil());
    EXPECT_TRUE(load("../outside.m3d").isNil());
    EXPECT_TRUE(load("/etc/passwd").isNil());
    // The session dates from before this change, so the nil shows that FirstPack is looked up at
    // the load, not kept from the session's creation.
    machine().clearEnv("FirstPack");
    EXPECT_TRUE(load("good.m3d").isNil());
}

TEST_F(M3dLoad, BadArgumentsAnswerNil) {
    write("good.m3d", "");
    EXPECT_TRUE(answer("M3load", {Val::nil(), Val("good.m3d"), Val::nil()}).isNil());
    EXPECT_TRUE(answer("M3load", {Val::word(session.word()), Val::nil(), Val::nil()}).isNil());
    EXPECT_TRUE(
        answer("M3loadString", {Val::word(session.word()), Val::nil(), Val::nil()}).isNil());
    // A father that is no node handle, and a released session.
    EXPECT_TRUE(loadString("", Val::tuple({1, 2, 3})).isNil());
    EXPECT_TRUE(load("good.m3d", Val(5)).isNil());
    call("M3destroy", {Val::word(session.word())});
    EXPECT_TRUE(loadString("").isNil());
    EXPECT_TRUE(load("good.m3d").isNil());
}

TEST_F(M3dLoad, IncludesResolveInThePackage) {
    write("sub/c.m3d", "unknown c {\n}\n");
    write("b.m3d", "include sub/c.m3d\n");
    // The block after the include shows that reading goes on in a.m3d once b.m3d, and sub/c.m3d
    // within it, have ended.
    write("a.m3d", "include b.m3d\nunknown a {\n}\n");
    EXPECT_EQ(load("a.m3d"), Val(0));
    EXPECT_EQ(loadString("include a.m3d\n"), Val(0));

    write("missing.m3d", "include nowhere.m3d\n");
    EXPECT_EQ(load("missing.m3d"), Val(1));
    EXPECT_TRUE(logged("cannot open include file - M3DloadA in BaseNode : nowhere.m3d\n"));

    write("escape.m3d", "include ../../etc/passwd\n");
    // The outer file did open, so a refused include counts as a failed line and gives 1, not nil.
    EXPECT_EQ(load("escape.m3d"), Val(1));

    write("self.m3d", "include self.m3d\n");
    EXPECT_EQ(load("self.m3d"), Val(1));
    EXPECT_TRUE(logged("include nested too deep - M3DloadA in BaseNode : self.m3d\n"));

    machine().clearEnv("FirstPack");
    // A string needs no package of its own: the load runs, and only its include fails, hence -1
    // and not nil.
    EXPECT_EQ(loadString("include a.m3d\n"), Val(-1));
}

TEST_F(M3dLoad, OverlongLinesEndTheLoadWithAReport) {
    write("long.m3d", "unknown a {\n}\n" + std::string(1023, 'x') + "\nstray\n");
    EXPECT_EQ(load("long.m3d"), Val(1));
    // The stray line further down would also give 1, so the log is what proves that the long line
    // was reported.
    EXPECT_TRUE(logged("line of 1023 bytes or more - M3DreadLine in BaseNode : \n"));
    // Two bytes and 1020 more make 1022, the longest line that is still read.
    write("fits.m3d", "# " + std::string(1020, 'x') + "\n");
    EXPECT_EQ(load("fits.m3d"), Val(0));
    EXPECT_EQ(loadString(std::string(1023, 'x')), Val(-1));
}

}  // namespace
