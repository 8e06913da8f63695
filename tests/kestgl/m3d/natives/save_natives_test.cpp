// The save natives' arguments and the collector that gathers their pieces.
#include <gtest/gtest.h>

#include <string>

#include "handles/session_args.h"
#include "kestgl/m3d/writer_support.h"
#include "m3d/m3d_writer.h"
#include "support/module_support.h"

namespace {

using tark::Val;

class SaveNatives : public WriterTest {
protected:
    // A shell with childless shell sons: three pieces a son.
    void shells(int sons) {
        std::string text = "shell top {\n0 0 0 0 0 0\n";
        for (int i = 0; i < sons; i++)
            text += "shell s" + std::to_string(i) + " {\n0 0 0 0 0 0\n}\n";
        ASSERT_EQ(load(text + "}\n"), Val(0));
    }
};

TEST_F(SaveNatives, RefusedArgumentsAnswerNil) {
    ASSERT_EQ(load("material m {\n}\ntopo t {\n}\nshell s {\n0 0 0 0 0 0\n}\n"), Val(0));
    const Val s = Val::word(s3d_.word());
    const Val shell = handleOf(s3d_, engineSession->worldRoot->firstChild);
    const Val topo = handleOf(s3d_, engineSession->topologies[0]);
    const Val mat = handleOf(s3d_, engineSession->materials[0], kS3DMaterials);
    tark::Root other = newSession();
    ASSERT_EQ(loadInto(other, "shell x {\n0 0 0 0 0 0\n}\n"), Val(0));
    const Val foreign = handleOf(other, session(other)->worldRoot->firstChild);
    tark::Root gone = newSession();
    call("M3destroy", {Val::word(gone.word())});
    EXPECT_TRUE(answer("M3save", {Val::nil(), shell, 0}).isNil());
    EXPECT_TRUE(answer("M3save", {Val::word(gone.word()), shell, 0}).isNil());
    EXPECT_TRUE(answer("M3save", {s, Val::nil(), 0}).isNil());
    EXPECT_TRUE(answer("M3save", {s, topo, 0}).isNil());
    EXPECT_TRUE(answer("M3save", {s, foreign, 0}).isNil());  // a node of another session
    EXPECT_TRUE(answer("M3save", {s, mat, 0}).isNil());
    for (const char* name : {"M3saveMat", "M3saveMaterial"}) {
        EXPECT_TRUE(answer(name, {Val::nil(), mat}).isNil());
        EXPECT_TRUE(answer(name, {s, Val::nil()}).isNil());
        EXPECT_TRUE(answer(name, {s, shell}).isNil());
        EXPECT_EQ(answer(name, {s, mat}), Val("material m {\ncolor ffffff\nfacecolor1 ffffff\n"
                                              "facecolor2 ffffff\ntype LIGHT\n}\n"));
    }
    // A nil mode is -1: the node's own block is left out.
    EXPECT_EQ(answer("M3save", {s, shell, Val::nil()}), Val(""));
    EXPECT_EQ(answer("M3save", {s, shell, 3}), Val("shell s {\n 0 0 0  0 0 0 100\n}\n"));
    EXPECT_TRUE(machine().faults().empty());
}

// The text is gathered in the module and handed over as one string: the
// save needs no stack beyond its arguments and one allocation of the
// machine, whatever the number of pieces.
TEST_F(SaveNatives, TheTextIsOneStringOfTheMachine) {
    ASSERT_EQ(load("material m {\n}\n"), Val(0));
    const Val mat = handleOf(s3d_, engineSession->materials[0], kS3DMaterials);
    shells(149);  // 2 + 149 x 3 + 1 = 450 pieces
    const Val top = handleOf(s3d_, engineSession->worldRoot->firstChild);
    std::string expected = "shell top {\n 0 0 0  0 0 0 100\n";
    for (int i = 0; i < 149; i++) {
        expected += "shell s" + std::to_string(i) + " {\n 0 0 0  0 0 0 100\n}\n";
    }
    expected += "}\n";
    const int base = machine().depth();
    machine().setStackLimit(base + 3);
    machine().failAllocAfter(1);
    tark::CallResult r = machine().call("M3save", {Val::word(s3d_.word()), top, 0});
    machine().failAllocAfter(-1);
    ASSERT_TRUE(r.ok()) << r.error << r.status;
    EXPECT_EQ(machine().decode(r.word(), "S"), Val(expected));
    for (const char* name : {"M3saveMat", "M3saveMaterial"}) {
        machine().failAllocAfter(1);
        r = machine().call(name, {Val::word(s3d_.word()), mat});
        machine().failAllocAfter(-1);
        ASSERT_TRUE(r.ok()) << name << r.error << r.status;
        EXPECT_EQ(machine().decode(r.word(), "S").asStr().substr(0, 13), "material m {\n");
    }
    EXPECT_TRUE(machine().faults().empty());
}

TEST_F(SaveNatives, AFailingServiceStopsTheSave) {
    shells(300);
    const Val top = handleOf(s3d_, engineSession->worldRoot->firstChild);
    const int base = machine().depth();
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("M3save", {Val::word(s3d_.word()), top, 0});
    machine().failAllocAfter(-1);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(machine().depth(), base);
    EXPECT_TRUE(machine().faults().empty());
    EXPECT_EQ(saveNamed("top").substr(0, 12), "shell top {\n");
}

// A name no line of the text holds is cut to what one holds, and so reads
// back; the save says so once.
TEST_F(SaveNatives, LongNamesAreCutToALine) {
    ASSERT_EQ(load("shell s {\n0 0 0 0 0 0\n}\nshell t {\n0 0 0 0 0 0\n}\n"), Val(0));
    const std::string name(20000, 'n');
    engineSession->worldRoot->firstChild->SetName(name.c_str());
    engineSession->worldRoot->firstChild->next->SetName(name.c_str());
    machine().clearLog();
    const std::string cut(kM3dMaxNameBytes, 'n');
    const std::string text = saveScene(s3d_);
    EXPECT_EQ(text, "shell " + cut + " {\n 0 0 0  0 0 0 100\n}\nshell " + cut +
                        " {\n 0 0 0  0 0 0 100\n}\n");
    EXPECT_EQ(machine().logText(), "name the text cannot hold written as " + cut + " - M3save\n");
    tark::Root back = newSession();
    EXPECT_EQ(loadInto(back, text), Val(0)) << machine().logText().substr(0, 300);
    EXPECT_EQ(session(back)->worldRoot->firstChild->name, cut);
}

// A scene of 100,000 brothers (3.5 MB of text) saves with one allocation
// of the machine: the pieces are not joined there.
class LargeSave : public testing_support::ModuleTest {
protected:
    // Collecting on every allocation would itself cost the square of the
    // node count.
    LargeSave() : ModuleTest({false, false, true}) {}
};

TEST_F(LargeSave, OneStringForAHundredThousandBrothers) {
    constexpr int kBrothers = 100000;
    tark::Root s3d = newSession();
    std::string text = "shell top {\n 0 0 0  0 0 0 100\n";
    for (int i = 0; i < kBrothers; i++) {
        text += "shell s" + std::to_string(i) + " {\n " + std::to_string(i % 2000 - 1000) + " 0 " +
                std::to_string(i % 77) + "  0 0 0 100\n}\n";
    }
    text += "}\n";
    ASSERT_EQ(answer("M3loadString", {Val::word(s3d.word()), Val(text), Val::nil()}), Val(0));
    const Val top = answer("M3getObj", {Val::word(s3d.word()), Val("top")});
    machine().failAllocAfter(1);
    tark::CallResult r = machine().call("M3save", {Val::word(s3d.word()), top, 0});
    machine().failAllocAfter(-1);
    ASSERT_TRUE(r.ok()) << r.error << r.status;
    EXPECT_TRUE(machine().decode(r.word(), "S") == Val(text));
}

}  // namespace
