// Materials made, found and named through the natives.
#include "materials_support.h"

namespace materials_test {
namespace {

using MaterialNames = MaterialsFixture;

// Creation appends the material at the end of the session's array, ties it to a handle and marks
// the session's materials as changed. The natives then read back the defaults, so a changed
// default shows up here.
TEST_F(MaterialNames, ANewMaterialHasTheDefaultsAndAHandle) {
    session()->materialsChanged = 0;
    // The count before the call is also the index at which the new material must appear.
    const int before = session()->materials.count;
    Root a = material("plain");
    ASSERT_TRUE(tark::IsRef(a.word()));
    EXPECT_EQ(machine().blockSize(HandleOf(a.word())), 1);
    EXPECT_EQ(session()->materials.count, before + 1);
    Material* m = mat(a);
    EXPECT_EQ(session()->materials[before], m);
    EXPECT_EQ(handleOf(materials(), m), Val::word(a.word()));
    EXPECT_EQ(m->name, "plain");
    EXPECT_EQ(session()->materialsChanged, 1);
    // A software session's material has its blend table.
    EXPECT_NE(m->blendTable, nullptr);
    // This is kLight alone, as no texture has been given to the material.
    EXPECT_EQ(answer("M3getType", {S(), H(a)}), Val(8));
    EXPECT_EQ(answer("M3getMaterialFlat", {S(), H(a)}), Val(0xFFFFFF));
    EXPECT_EQ(answer("M3getMaterialTransparency", {S(), H(a)}), Val(1));
    EXPECT_EQ(answer("M3getMaterialAmbient", {S(), H(a)}), Val(0xFFFFFF));
    EXPECT_EQ(answer("M3getMaterialSpecular", {S(), H(a)}), Val(0));
    // 32768 / 65536 = 0.5, on the same scale on which 16384 gives a second layer opacity of 0.25.
    EXPECT_EQ(answer("M3getMaterialMultitex", {S(), H(a)}), Val(32768));
    EXPECT_EQ(answer("M3getMaterialTransparencyOrder", {H(a)}), Val(0));
    // No face uses the material yet, and its handle does not count as a user.
    EXPECT_EQ(answer("M3materialCount", {S(), H(a)}), Val(0));
}

TEST_F(MaterialNames, TheNewestOfEqualNamesIsFoundUntilItIsRenamed) {
    Root first = material("twin");
    Root second = material("twin");
    EXPECT_NE(first.word(), second.word());
    EXPECT_EQ(call("M3getMat", {S(), "twin"}).word(), second.word());
    EXPECT_EQ(answer("M3renameMat", {S(), H(second), "other"}), Val(0));
    // The search follows the current names, so the older material appears as soon as the newer one
    // gives the name up.
    EXPECT_EQ(call("M3getMat", {S(), "twin"}).word(), first.word());
    EXPECT_EQ(call("M3getMat", {S(), "other"}).word(), second.word());
    // Whole byte strings, case counts; bytes after a zero byte are no part.
    EXPECT_TRUE(answer("M3getMat", {S(), "Twin"}).isNil());
    EXPECT_TRUE(answer("M3getMat", {S(), "twi"}).isNil());
    // The explicit length of 6 keeps the zero byte and the x in the string; without it the
    // constructor would stop at the zero and pass plain "twin". The native cuts the name there
    // itself and finds the material.
    EXPECT_EQ(call("M3getMat", {S(), std::string("twin\0x", 6)}).word(), first.word());
    // Renaming the older one back does not make it the newer one.
    EXPECT_EQ(answer("M3renameMat", {S(), H(second), "twin"}), Val(0));
    // The second material was created after the first, so it is found again once it has the name
    // back.
    EXPECT_EQ(call("M3getMat", {S(), "twin"}).word(), second.word());
    // A material of another session is not found here.
    Root other = newSession();
    Root elsewhere = material("elsewhere", &other);
    EXPECT_TRUE(answer("M3getMat", {S(), "elsewhere"}).isNil());
    EXPECT_EQ(call("M3getMat", {H(other), "elsewhere"}).word(), elsewhere.word());
}

// The name natives accept materials, textures, nodes and topologies alike, whatever kind their own
// name mentions. The table therefore pairs readers and renamers with handles of other kinds.
TEST_F(MaterialNames, NamesAreReadAndChangedThroughAnyHandle) {
    Root m = material("");
    EXPECT_EQ(answer("M3materialName", {S(), H(m)}), Val(""));
    Root t = unloadedTexture("wood.png");
    Root node = shell("node");
    // This local variable hides the fixture's topo() helper for the rest of the test.
    Root topo = topology({&m}, "shape");
    struct Case {
        const char* reader;
        const Root* handle;
        const char* renamer;
        const char* newName;
    } cases[] = {
        {"M3materialName", &m, "M3renameObj", "by renameObj"},
        {"M3textureName", &t, "M3renameMat", "tex by renameMat"},
        {"M3materialName", &t, "M3renameObj", "tex by renameObj"},
        {"M3textureName", &node, "M3renameMat", "node by renameMat"},
        {"M3materialName", &topo, "M3renameObj", "topology"},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so the sum below speaks of this one rename.
        session()->materialsChanged = session()->treeChanged = session()->texturesChanged = 0;
        EXPECT_EQ(answer(c.renamer, {S(), H(*c.handle), c.newName}), Val(0)) << c.newName;
        EXPECT_EQ(answer(c.reader, {S(), H(*c.handle)}), Val(c.newName));
        EXPECT_EQ(object(*c.handle)->name, c.newName);
        // Renaming marks nothing.
        EXPECT_EQ(session()->materialsChanged + session()->treeChanged + session()->texturesChanged,
                  0);
    }
    // A texture renamed as an object keeps its file name.
    EXPECT_EQ(tex(t)->fileName, "wood.png");
    // The texture is still waiting for its file, as a rename of the object touches only the name.
    EXPECT_EQ(tex(t)->pending, 1);
    EXPECT_TRUE(answer("M3renameObj", {S(), H(m), Val()}).isNil());
    // The name from the first row of the table is still there, so a nil name is refused without
    // emptying the old one.
    EXPECT_EQ(mat(m)->name, "by renameObj");
}

// These handles are alive and valid in their own session, so the nil answers come from passing
// them together with a different one.
TEST_F(MaterialNames, HandlesOfAnotherSessionAreRefused) {
    Root other = newSession();
    Root foreign = material("foreign", &other);
    Root foreignNode = shell("x", nullptr, &other);
    for (const char* native : {"M3materialName", "M3textureName", "M3materialCount"}) {
        EXPECT_TRUE(answer(native, {S(), H(foreign)}).isNil()) << native;
        EXPECT_TRUE(answer(native, {S(), H(foreignNode)}).isNil()) << native;
    }
    EXPECT_TRUE(answer("M3renameMat", {S(), H(foreign), "taken"}).isNil());
    EXPECT_TRUE(answer("M3renameObj", {S(), H(foreignNode), "taken"}).isNil());
    EXPECT_EQ(mat(foreign)->name, "foreign");
    EXPECT_EQ(object(foreignNode)->name, "x");
}

TEST_F(MaterialNames, TransparencyOrderNeedsNoSession) {
    Root m = material("glass");
    session()->materialsChanged = 0;
    // The rows run in order on one material, and the stored value carries over. -5 is stored as 0
    // and answers 0, while -1 is the nil word and answers nil. The string in the last row is
    // refused and leaves the 7 from the row before.
    struct Case {
        Val given;
        Val answer;
        int stored;
    } cases[] = {
        {3, 0, 3}, {-5, 0, 0}, {Val(), Val(), 0}, {-1, Val(), 0}, {7, 0, 7}, {"x", Val(), 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer("M3setMaterialTransparencyOrder", {H(m), c.given}), c.answer)
            << c.given.str();
        EXPECT_EQ(answer("M3getMaterialTransparencyOrder", {H(m)}), Val(c.stored));
    }
    EXPECT_EQ(session()->materialsChanged, 0);
    // Not a live material handle: nil.
    Root node = shell();
    Root t = unloadedTexture("a.png");
    for (Val bad : {Val(), Val(3), H(node), H(t), S()}) {
        EXPECT_TRUE(answer("M3getMaterialTransparencyOrder", {bad}).isNil()) << bad.str();
        EXPECT_TRUE(answer("M3setMaterialTransparencyOrder", {bad, 1}).isNil()) << bad.str();
    }
    // A destroyed session's materials are gone with it.
    Root other = newSession();
    Root gone = material("gone", &other);
    // The variable still holds the old handle word after this call, so the native has to notice
    // that no material stands behind it any more.
    call("M3destroy", {H(other)});
    EXPECT_TRUE(answer("M3getMaterialTransparencyOrder", {H(gone)}).isNil());
}

// The material joins the session's array before its handle is allocated, so a failure at the
// handle ends the call with an error but does not take the material out again.
TEST_F(MaterialNames, CreationWithoutMemoryForTheHandle) {
    const int before = session()->materials.count;
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("M3createMaterial", {S(), "lost"});
    machine().failAllocAfter(-1);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.word(), tark::NIL_VALUE);
    // The material stays, without a handle.
    ASSERT_EQ(session()->materials.count, before + 1);
    EXPECT_EQ(session()->materials[before]->name, "lost");
    EXPECT_TRUE(handleOf(materials(), session()->materials[before]).isNil());
    // Without a handle there is nothing to return, so the lookup answers nil although a material
    // of that name is in the array.
    EXPECT_TRUE(answer("M3getMat", {S(), "lost"}).isNil());
}

}  // namespace
}  // namespace materials_test
