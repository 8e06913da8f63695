// The save natives' arguments and the collector that joins their pieces.
#include <gtest/gtest.h>

#include <string>

#include "kestgl/m3d/writer_fixture.h"

namespace {

using tark::Val;

class SaveNatives : public WriterTest {
protected:
    // A shell with childless shell sons: three pieces a son.
    void shells(int sons) {
        // The top block stays open after its header so that the sons become its children; the
        // brace added at the load closes it.
        std::string text = "shell top {\n0 0 0 0 0 0\n";
        for (int i = 0; i < sons; i++)
            text += "shell s" + std::to_string(i) + " {\n0 0 0 0 0 0\n}\n";
        ASSERT_EQ(load(text + "}\n"), Val(0));
    }
};

TEST_F(SaveNatives, RefusedArgumentsAnswerNil) {
    ASSERT_EQ(load("material m {\n}\ntopo t {\n}\nshell s {\n0 0 0 0 0 0\n}\n"), Val(0));
    const Val s = Val::word(s3d.word());
    const Val shell = handleOf(s3d, session->worldRoot->firstChild);
    const Val topo = handleOf(s3d, session->topologies[0]);
    const Val mat = handleOf(s3d, session->materials[0], kS3DMaterials);
    // The second session has a loaded tree of its own, so the foreign handle is a good one there
    // and is refused just for being used with s.
    tark::Root other = newSession();
    ASSERT_EQ(loadInto(other, "shell x {\n0 0 0 0 0 0\n}\n"), Val(0));
    const Val foreign = handleOf(other, sessionOf(other)->worldRoot->firstChild);
    // The root still holds the block of the destroyed session, so this argument is not nil and the
    // native has to notice that the session is gone.
    tark::Root gone = newSession();
    call("M3destroy", {Val::word(gone.word())});
    EXPECT_TRUE(answer("M3save", {Val::nil(), shell, 0}).isNil());
    EXPECT_TRUE(answer("M3save", {Val::word(gone.word()), shell, 0}).isNil());
    EXPECT_TRUE(answer("M3save", {s, Val::nil(), 0}).isNil());
    EXPECT_TRUE(answer("M3save", {s, topo, 0}).isNil());
    EXPECT_TRUE(answer("M3save", {s, foreign, 0}).isNil());  // a node of another session
    EXPECT_TRUE(answer("M3save", {s, mat, 0}).isNil());
    // Both names must behave alike, in refusing and in writing.
    for (const char* name : {"M3saveMat", "M3saveMaterial"}) {
        EXPECT_TRUE(answer(name, {Val::nil(), mat}).isNil());
        EXPECT_TRUE(answer(name, {s, Val::nil()}).isNil());
        EXPECT_TRUE(answer(name, {s, shell}).isNil());
        // The material was loaded from an empty block, so these are the values it starts with.
        EXPECT_EQ(answer(name, {s, mat}), Val("material m {\ncolor ffffff\nfacecolor1 ffffff\n"
                                              "facecolor2 ffffff\ntype LIGHT\n}\n"));
    }
    // A nil mode is -1: the node's own block is left out.
    EXPECT_EQ(answer("M3save", {s, shell, Val::nil()}), Val(""));
    // The block gave six numbers; the seventh, 100, is the scale a node has when none is given.
    EXPECT_EQ(answer("M3save", {s, shell, 3}), Val("shell s {\n 0 0 0  0 0 0 100\n}\n"));
    EXPECT_TRUE(machine().faults().empty());
}

TEST_F(SaveNatives, AtMost257PiecesWaitOnTheStack) {
    shells(149);  // 2 + 149 x 3 + 1 = 450 pieces
    const Val top = handleOf(s3d, session->worldRoot->firstChild);
    std::string expected = "shell top {\n 0 0 0  0 0 0 100\n";
    for (int i = 0; i < 149; i++) {
        expected += "shell s" + std::to_string(i) + " {\n 0 0 0  0 0 0 100\n}\n";
    }
    expected += "}\n";
    // The arguments, 257 pieces, then nil and a count while folding.
    const int base = machine().depth();
    // The 450 pieces cannot all fit in 259 words, so the save succeeds just by joining pieces on
    // the way.
    machine().setStackLimit(base + 259);
    tark::CallResult r = machine().call("M3save", {Val::word(s3d.word()), top, 0});
    ASSERT_TRUE(r.ok()) << r.error << r.status;
    EXPECT_EQ(machine().decode(r.word(), "S"), Val(expected));
    // One word less and the save fails at once, taking its words off again.
    machine().setStackLimit(base + 258);
    r = machine().call("M3save", {Val::word(s3d.word()), top, 0});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(machine().depth(), base);
    EXPECT_TRUE(machine().faults().empty());
}

TEST_F(SaveNatives, AFailingServiceStopsTheSave) {
    shells(300);
    const Val top = handleOf(s3d, session->worldRoot->firstChild);
    const int base = machine().depth();
    // The failures fall at the first allocation, among the early pieces and around the 257 that
    // may wait. With 300 sons there are 2 + 300 x 3 + 1 = 903 pieces, so the save is still under
    // way when 300 allocations are used up.
    for (long allowed : {0L, 5L, 256L, 300L}) {
        machine().failAllocAfter(allowed);
        tark::CallResult r = machine().call("M3save", {Val::word(s3d.word()), top, 0});
        // The limit is lifted before the checks, so that neither they nor the save at the end run
        // under it.
        machine().failAllocAfter(-1);
        EXPECT_NE(r.status, 0) << allowed;
        EXPECT_EQ(machine().depth(), base);
    }
    EXPECT_TRUE(machine().faults().empty());
    // A full save after the four failures shows that they left the session usable. The first 12
    // characters are the whole opening line.
    EXPECT_EQ(saveNamed("top").substr(0, 12), "shell top {\n");
}

TEST_F(SaveNatives, LongNamesAreWrittenWhole) {
    ASSERT_EQ(load("shell s {\n0 0 0 0 0 0\n}\n"), Val(0));
    const std::string name(20000, 'n');
    // The name is set on the node directly, so its length tests the writer and not the loader.
    session->worldRoot->firstChild->SetName(name.c_str());
    EXPECT_EQ(save(s3d, handleOf(s3d, session->worldRoot->firstChild), 0),
              "shell " + name + " {\n 0 0 0  0 0 0 100\n}\n");
}

}  // namespace
