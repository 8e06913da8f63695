#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "handles/session_args.h"
#include "m3d/m3d_reader.h"
#include "scene/session.h"
#include "support/session_support.h"

namespace {

using tark::Val;
namespace fs = std::filesystem;

class M3dLoad : public testing_support::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        pack =
            fs::path(testing::TempDir()) /
            ("m3d_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(pack);
        fs::create_directories(pack / "sub");
        machine().setEnvText("FirstPack", pack.string());
    }
    void TearDown() override {
        SessionTest::TearDown();
        fs::remove_all(pack);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(pack / name, std::ios::binary) << text;
    }
    Val load(const std::string& name, Val father = Val::nil()) {
        return answer("M3load", {Val::word(s3d_.word()), Val(name), father});
    }
    Val loadString(const std::string& text, Val father = Val::nil()) {
        return answer("M3loadString", {Val::word(s3d_.word()), Val(text), father});
    }
    fs::path pack;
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
    machine().clearEnv("FirstPack");
    EXPECT_TRUE(load("good.m3d").isNil());
}

// Links are followed before a name counts as inside the package: a linked
// folder or file leading out of it is refused as a file outside is, one
// leading to another file of the package is read.
TEST_F(M3dLoad, LinksLeadingOutOfThePackageAreRefused) {
    const fs::path outside = pack.string() + "_outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::ofstream(outside / "out.m3d") << "unknown a {\n}\n";
    fs::create_directory_symlink(outside, pack / "out");
    fs::create_symlink(outside / "out.m3d", pack / "file.m3d");
    write("inside.m3d", "unknown a {\n}\n");
    fs::create_symlink(pack / "inside.m3d", pack / "sub" / "again.m3d");
    struct Case {
        const char* name;
        Val answer;
    } cases[] = {
        {"out/out.m3d", Val()},    // through a linked folder
        {"file.m3d", Val()},       // a linked file
        {"sub/again.m3d", Val(0)}, // a link within the package
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.name), c.answer) << c.name;
    // Nor is an include through the linked folder.
    machine().clearLog();
    loadString("include out/out.m3d\n");
    EXPECT_TRUE(logged("cannot open include file - M3DloadA in BaseNode : out/out.m3d\n"));
    fs::remove_all(outside);
}

TEST_F(M3dLoad, BadArgumentsAnswerNil) {
    write("good.m3d", "");
    EXPECT_TRUE(answer("M3load", {Val::nil(), Val("good.m3d"), Val::nil()}).isNil());
    EXPECT_TRUE(answer("M3load", {Val::word(s3d_.word()), Val::nil(), Val::nil()}).isNil());
    EXPECT_TRUE(answer("M3loadString", {Val::word(s3d_.word()), Val::nil(), Val::nil()}).isNil());
    // A father that is no node handle, and a released session.
    EXPECT_TRUE(loadString("", Val::tuple({1, 2, 3})).isNil());
    EXPECT_TRUE(load("good.m3d", Val(5)).isNil());
    // A text that is no host string, such as a node handle, released or
    // not, is no text: its fields are not read as bytes.
    const Val s = Val::word(s3d_.word());
    const tark::Root shell = call("M3createShell", {s}).value;
    const tark::Root gone = call("M3createShell", {s}).value;
    call("M3delObj", {s, Val::word(gone.word())});
    for (const Val& text :
         {Val::word(shell.word()), Val::word(gone.word()), Val::tuple({7, Val(), Val()})}) {
        EXPECT_TRUE(answer("M3load", {s, text, Val::nil()}).isNil()) << text.str();
        EXPECT_TRUE(answer("M3loadString", {s, text, Val::nil()}).isNil()) << text.str();
    }
    call("M3destroy", {Val::word(s3d_.word())});
    EXPECT_TRUE(loadString("").isNil());
    EXPECT_TRUE(load("good.m3d").isNil());
}

TEST_F(M3dLoad, IncludesResolveInThePackage) {
    write("sub/c.m3d", "unknown c {\n}\n");
    write("b.m3d", "include sub/c.m3d\n");
    write("a.m3d", "include b.m3d\nunknown a {\n}\n");
    EXPECT_EQ(load("a.m3d"), Val(0));
    EXPECT_EQ(loadString("include a.m3d\n"), Val(0));

    write("missing.m3d", "include nowhere.m3d\n");
    EXPECT_EQ(load("missing.m3d"), Val(1));
    EXPECT_TRUE(logged("cannot open include file - M3DloadA in BaseNode : nowhere.m3d\n"));

    write("escape.m3d", "include ../../etc/passwd\n");
    EXPECT_EQ(load("escape.m3d"), Val(1));

    write("self.m3d", "include self.m3d\n");
    EXPECT_EQ(load("self.m3d"), Val(1));
    EXPECT_TRUE(logged("include nested too deep - M3DloadA in BaseNode : self.m3d\n"));

    machine().clearEnv("FirstPack");
    EXPECT_EQ(loadString("include a.m3d\n"), Val(-1));
}

TEST_F(M3dLoad, OverlongLinesEndTheLoadWithAReport) {
    write("long.m3d", "unknown a {\n}\n" + std::string(1023, 'x') + "\nstray\n");
    EXPECT_EQ(load("long.m3d"), Val(1));
    EXPECT_TRUE(logged("line of 1023 bytes or more - M3DreadLine in BaseNode : \n"));
    write("fits.m3d", "# " + std::string(1020, 'x') + "\n");
    EXPECT_EQ(load("fits.m3d"), Val(0));
    EXPECT_EQ(loadString(std::string(1023, 'x')), Val(-1));
}

TEST_F(M3dLoad, OnlyRegularFilesAreRead) {
    // A folder, a link to the zero device and a pipe: none is read as a
    // file, and none keeps the load waiting.
    fs::create_symlink("/dev/zero", pack / "zero.m3d");
    ASSERT_EQ(mkfifo((pack / "pipe.m3d").c_str(), 0600), 0);
    for (const std::string name : {"sub", "zero.m3d", "pipe.m3d"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(load(name).isNil());
        write("inc.m3d", "include " + name + "\nunknown a {\n}\n");
        EXPECT_EQ(load("inc.m3d"), Val(1));
        EXPECT_TRUE(logged("cannot open include file - M3DloadA in BaseNode : " + name + "\n"));
        EXPECT_EQ(loadString("include " + name + "\n"), Val(-1));
    }
    // A link to a regular file is read as that file.
    write("real.m3d", "include sub/real.m3d\n");
    write("sub/real.m3d", "unknown a {\n}\n");
    fs::create_symlink(pack / "real.m3d", pack / "link.m3d");
    EXPECT_EQ(load("link.m3d"), Val(0));
    EXPECT_EQ(loadString("include link.m3d\n"), Val(0));
}

TEST_F(M3dLoad, IncludeFanOutEndsAtTheBudget) {
    // Files that each include the next several times: the includes multiply
    // with every level, and the load stops at the budget of included files
    // as at the nesting limit, keeping what it read.
    struct Case {
        const char* what;
        int files;     // f0 .. f(files - 1); the last holds the leaf
        int includes;  // of the next file, in each other file
        std::string leaf;
    } cases[] = {
        {"two ways, thirteen files", 13, 2, "material m {\n}\n"},
        {"two ways, a topology at the end", 17, 2, "topo t {\n0 0 0\n1 0 0\n0 1 0\n}\n"},
        {"ten ways, seventeen files", 17, 10, "material m {\n}\n"},
    };
    // Thousands of objects: collecting on every allocation would cost the
    // square of their count.
    machine().setStress(false);
    const std::string report = "include nested too deep - M3DloadA in BaseNode : ";
    Session* s = session();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i + 1 < c.files; i++) {
            std::string text;
            for (int k = 0; k < c.includes; k++) {
                text += "include f" + std::to_string(i + 1) + ".m3d\n";
            }
            write("f" + std::to_string(i) + ".m3d", text);
        }
        write("f" + std::to_string(c.files - 1) + ".m3d", c.leaf);
        machine().clearLog();
        EXPECT_EQ(load("f0.m3d"), Val(1));
        int reports = 0;
        for (const tark::LogLine& l : machine().log()) reports += l.text.rfind(report, 0) == 0;
        EXPECT_EQ(reports, 1);
        const int read = s->materials.count + s->topologies.count;
        EXPECT_GT(read, 0);
        EXPECT_LE(read, kM3dMaxIncludedFiles);
        EXPECT_EQ(answer("M3reset", {Val::word(s3d_.word())}), Val(0));
    }
    // Up to the budget every include is read.
    write("leaf.m3d", "material m {\n}\n");
    std::string many;
    for (int i = 0; i < kM3dMaxIncludedFiles; i++) many += "include leaf.m3d\n";
    write("many.m3d", many);
    EXPECT_EQ(load("many.m3d"), Val(0));
    EXPECT_EQ(s->materials.count, kM3dMaxIncludedFiles);
    write("more.m3d", many + "include leaf.m3d\n");
    EXPECT_EQ(load("more.m3d"), Val(1));
    EXPECT_TRUE(logged(report + "leaf.m3d\n"));
    // The budget is the load's: a new load starts afresh.
    EXPECT_EQ(load("many.m3d"), Val(0));
}

TEST_F(M3dLoad, IncludedBytesHaveABudgetToo) {
    // A file larger than the whole budget is refused before it is read.
    std::ofstream(pack / "huge.m3d");
    fs::resize_file(pack / "huge.m3d", kM3dMaxIncludedBytes + 1);
    write("big.m3d", "include huge.m3d\n");
    EXPECT_EQ(load("big.m3d"), Val(1));
    EXPECT_TRUE(logged("include nested too deep - M3DloadA in BaseNode : huge.m3d\n"));
    EXPECT_EQ(loadString("include huge.m3d\n"), Val(-1));
    // Up to the budget it is read (here as nothing but control bytes).
    fs::resize_file(pack / "huge.m3d", 4096);
    EXPECT_EQ(load("big.m3d"), Val(0));
}

}  // namespace
