// Materials given to one object, copied, substituted, and texture
// coordinates shifted.
#include <cstring>

#include "materials_support.h"

namespace materials_test {
namespace {

// Runs the natives that copy, share out, substitute and shift materials, then looks at the objects
// behind the handles to see what they did. A test builds materials and topologies through the
// fixture, clears the change marks, makes the call, and compares face materials, reference counts
// and marks with what it expects. The marks live in the shared session, so they must be cleared
// right before the call under test, or building the scene could account for them.
class MaterialCopy : public MaterialsFixture {
protected:
    // One entry per face, in face order and with duplicates kept, so a comparison shows which face
    // holds which material and not merely which materials are in use.
    std::vector<Material*> faceMaterials(const Root& t) {
        std::vector<Material*> out;
        for (const Face& f : topo(t)->faces) out.push_back(f.material);
        return out;
    }
    // Resets the two session marks and each topology's groupingDirty; a material's own changed
    // mark is left as it is.
    void clearMarks() {
        session()->materialsChanged = session()->topologiesChanged = 0;
        for (Topology* t : session()->topologies) t->groupingDirty = 0;
    }
};

TEST_F(MaterialCopy, ACopyTakesEveryPropertyButItsOwnCountAndId) {
    Root src = material("src");
    Root t1 = unloadedTexture("one.png"), t2 = unloadedTexture("two.png");
    call("M3chgMaterialTexture", {S(), H(src), H(t1)});
    call("M3chgMaterialTextureBIS", {S(), H(src), H(t2)});
    call("M3setType", {S(), H(src), kTextured | kTransp | kGouraud});
    // Each colour from here on has a different value, so a copy that mixed up two of the fields
    // would fail the comparisons below.
    call("M3setMaterialFlat", {S(), H(src), 0x0000C8});
    call("M3setMaterialTransparency", {S(), H(src), 100});
    call("M3setMaterialColor", {S(), H(src), 1, 0x00FF00});
    call("M3setMaterialColor", {S(), H(src), 2, 0xFF0000});
    call("M3setMaterialAmbient", {S(), H(src), 0x102030});
    call("M3setMaterialDiffuse", {S(), H(src), 0x405060});
    call("M3setMaterialSpecular", {S(), H(src), 0x708090});
    // 16384 / 65536 = 0.25, the secondLayerOpacity expected of the copy.
    call("M3setMaterialMultitex", {S(), H(src), 16384});
    call("M3setMaterialTransparencyOrder", {H(src), 4});
    Material* s = mat(src);
    // Written straight into the object, so that the four-component loop below also checks emission
    // and the fourth ambient value.
    s->emission[1] = 0.5f;
    s->ambient[3] = 0.75f;
    // Gives the source a face that refers to it; the copy's count of 0 below then shows that the
    // count was not taken over.
    topology({&src});
    clearMarks();
    Root copy = call("M3copyMaterial", {S(), H(src), "copy"}).value;
    ASSERT_TRUE(tark::IsRef(copy.word()));
    Material* c = mat(copy);
    EXPECT_NE(c, s);
    EXPECT_EQ(c->name, "copy");
    EXPECT_EQ(session()->materialsChanged, 1);
    EXPECT_EQ(c->changed, 1);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(c->ambient[i], s->ambient[i]);
        EXPECT_EQ(c->diffuse[i], s->diffuse[i]);
        EXPECT_EQ(c->specular[i], s->specular[i]);
        EXPECT_EQ(c->emission[i], s->emission[i]);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(c->colourRGB[i], s->colourRGB[i]);
        EXPECT_EQ(c->colour1RGB[i], s->colour1RGB[i]);
        EXPECT_EQ(c->colour2RGB[i], s->colour2RGB[i]);
    }
    EXPECT_EQ(c->texture, s->texture);
    EXPECT_EQ(c->textureBis, s->textureBis);
    // Source and copy both hold the first texture, so copying has to add a reference and not just
    // the pointer.
    EXPECT_EQ(tex(t1)->referenceCount, 2);
    EXPECT_EQ(c->flags, s->flags);
    EXPECT_EQ(c->transparencyOrder, 4);
    EXPECT_EQ(c->colour, s->colour);
    EXPECT_EQ(c->colour1, s->colour1);
    EXPECT_EQ(c->colour2, s->colour2);
    EXPECT_EQ(c->secondLayerOpacity, 0.25f);
    EXPECT_EQ(c->opacity, s->opacity);
    EXPECT_EQ(c->transparency, 100);
    // Its own blend table, built from the copied colour and transparency.
    ASSERT_NE(c->blendTable, s->blendTable);
    EXPECT_EQ(std::memcmp(c->blendTable, s->blendTable, 3 * 256), 0);
    EXPECT_EQ(c->referenceCount, 0);
    EXPECT_GT(c->serialId, s->serialId);
    EXPECT_TRUE(answer("M3copyMaterial", {S(), H(src), Val()}).isNil());
}

TEST_F(MaterialCopy, AnObjectGetsItsOwnCopyOfASharedMaterial) {
    Root shared = material("shared"), other = material("other");
    Root t = topology({&shared, &other, &shared}, "t");
    Root elsewhere = topology({&shared});
    // Two meshes showing one topology both see the copy.
    Root m1 = mesh(&t), m2 = mesh(&t);
    const int before = session()->materials.count;
    clearMarks();
    Root copy = call("M3copyObjMaterial", {S(), H(m1), H(shared)}).value;
    ASSERT_TRUE(tark::IsRef(copy.word()));
    EXPECT_NE(copy.word(), shared.word());
    EXPECT_EQ(session()->materials.count, before + 1);
    EXPECT_EQ(faceMaterials(t), (std::vector<Material*>{mat(copy), mat(other), mat(copy)}));
    EXPECT_EQ(faceMaterials(elsewhere), (std::vector<Material*>{mat(shared)}));
    // The shared material starts with three references, two from faces of t and one from
    // elsewhere. The copy takes over the two, which leaves one.
    EXPECT_EQ(mat(copy)->referenceCount, 2);
    EXPECT_EQ(mat(shared)->referenceCount, 1);
    EXPECT_EQ(topo(t)->groupingDirty, 1);
    EXPECT_EQ(session()->topologiesChanged, 1);
    EXPECT_EQ(session()->materialsChanged, 1);
    // Same name: the copy is the one found now.
    EXPECT_EQ(mat(copy)->name, "shared");
    EXPECT_EQ(call("M3getMat", {S(), "shared"}).word(), copy.word());
    EXPECT_EQ(meshNode(m2)->activeTopology, topo(t));

    // The last user of a material keeps it: no copy.
    const Val all = answer("M3listALLMaterials", {S()});
    Root again = call("M3copyObjMaterial", {S(), H(elsewhere), H(shared)}).value;
    EXPECT_EQ(again.word(), shared.word());
    // An unchanged list shows that no material was added and that the order stayed the same.
    EXPECT_EQ(answer("M3listALLMaterials", {S()}), all);
    // A material the topology does not use: nil.
    EXPECT_TRUE(answer("M3copyObjMaterial", {S(), H(elsewhere), H(other)}).isNil());
}

// Every face holds a reference of its own, so two faces of a single topology already count as 2
// and a copy is made, while the single face in the test above kept its material. The original
// falls to 0 references, yet its handle still leads to it.
TEST_F(MaterialCopy, SeveralFacesOfTheOnlyUserStillGetACopy) {
    Root mine = material("mine");
    Root t = topology({&mine, &mine});
    Root copy = call("M3copyObjMaterial", {S(), H(t), H(mine)}).value;
    EXPECT_NE(copy.word(), mine.word());
    EXPECT_EQ(mat(mine)->referenceCount, 0);
    EXPECT_EQ(mat(copy)->referenceCount, 2);
}

TEST_F(MaterialCopy, TargetsOtherThanAMeshWithATopologyOrATopologyAreRefused) {
    Root m = material("m");
    Root t = topology({&m});
    Root bare = mesh(nullptr), node = shell();
    for (const Root* h : {&bare, &node}) {
        EXPECT_TRUE(answer("M3copyObjMaterial", {S(), H(*h), H(m)}).isNil());
        // Replacing a material by itself answers 0 on a valid topology, so the nil here comes from
        // the target object.
        EXPECT_TRUE(answer("M3chgObjMaterial", {S(), H(*h), H(m), H(m)}).isNil());
        EXPECT_TRUE(answer("M3shiftTextureXY", {S(), H(*h), H(m), 1, 1}).isNil());
        EXPECT_TRUE(answer("M3shiftTextureXYF", {S(), H(*h), H(m), 0.5f, 0.5f}).isNil());
    }
    EXPECT_EQ(faceMaterials(t), (std::vector<Material*>{mat(m)}));
}

TEST_F(MaterialCopy, SubstitutionInOneTopologyOrEveryLevel) {
    Root a = material("a"), b = material("b"), c = material("c");
    Root t = topology({&a, &b, &a});
    clearMarks();
    EXPECT_EQ(answer("M3chgObjMaterial", {S(), H(t), H(a), H(c)}), Val(0));
    EXPECT_EQ(faceMaterials(t), (std::vector<Material*>{mat(c), mat(b), mat(c)}));
    // The two references of a move to c, one for each replaced face: a goes from 2 to 0 and c from
    // 0 to 2.
    EXPECT_EQ(mat(a)->referenceCount, 0);
    EXPECT_EQ(mat(c)->referenceCount, 2);
    EXPECT_EQ(topo(t)->groupingDirty, 1);
    EXPECT_EQ(session()->topologiesChanged, 1);
    // The same material for both: only the marks.
    clearMarks();
    EXPECT_EQ(answer("M3chgObjMaterial", {S(), H(t), H(b), H(b)}), Val(0));
    // Only one face uses b; letting go of it and taking it again must come out at 1.
    EXPECT_EQ(mat(b)->referenceCount, 1);
    EXPECT_EQ(topo(t)->groupingDirty, 1);
    // A material no face uses: 0, nothing changes.
    EXPECT_EQ(answer("M3chgObjMaterial", {S(), H(t), H(a), H(b)}), Val(0));
    EXPECT_EQ(faceMaterials(t), (std::vector<Material*>{mat(c), mat(b), mat(c)}));

    // A mesh in multi-topology mode: every level.
    Root l1 = topology({&a}), l2 = topology({&b, &a});
    Root m = mesh(nullptr);
    // The mesh was made without a topology, so the substitution can reach the faces only through
    // the levels added here.
    meshNode(m)->multiTopology = 1;
    meshNode(m)->AddMultiTopoLevel(topo(l1), 10.0f);
    meshNode(m)->AddMultiTopoLevel(topo(l2), 20.0f);
    EXPECT_EQ(answer("M3chgObjMaterial", {S(), H(m), H(a), H(c)}), Val(0));
    EXPECT_EQ(faceMaterials(l1), (std::vector<Material*>{mat(c)}));
    EXPECT_EQ(faceMaterials(l2), (std::vector<Material*>{mat(b), mat(c)}));
    // All four arguments are needed.
    EXPECT_TRUE(answer("M3chgObjMaterial", {S(), H(t), H(b), Val()}).isNil());
    EXPECT_TRUE(answer("M3chgObjMaterial", {S(), H(t), Val(), H(b)}).isNil());
}

TEST_F(MaterialCopy, ShiftsMoveTheFirstCoordinatesOfTheMaterialsFaces) {
    Root m = material("m"), other = material("other");
    Root t = topology({&m, &other});
    // Both references point into the faces vector and stay valid only while no face is added or
    // removed.
    Face& f = topo(t)->faces[0];
    Face& g = topo(t)->faces[1];
    f.uv1[0].SetCoord(0.0f, 0.0f);
    f.uv1[1].SetCoord(1.0f, 0.0f);
    f.uv1[2].SetCoord(0.0f, 1.0f);
    clearMarks();
    // The flag has to be 1 beforehand, otherwise the 0 expected after the shift would prove
    // nothing.
    ASSERT_EQ(topo(t)->isStatic, 1);
    // The integer form counts in 256ths of the texture: 128 / 256 = 0.5 is added to u, and v
    // stays.
    EXPECT_EQ(answer("M3shiftTextureXY", {S(), H(t), H(m), 128, 0}), Val(0));
    EXPECT_FLOAT_EQ(f.uv1[0].u, 0.5f);
    EXPECT_FLOAT_EQ(f.uv1[1].u, 1.5f);
    EXPECT_FLOAT_EQ(f.uv1[2].u, 0.5f);
    EXPECT_FLOAT_EQ(f.uv1[2].v, 1.0f);
    // The second corner moves from u = 1.0 to 1.5 and so leaves the range 0 to 1, which clears the
    // flag for u. The v values still run from 0 to 1, so their flag stays set.
    EXPECT_EQ(f.u1Inside, 0);
    EXPECT_EQ(f.v1Inside, 1);
    EXPECT_EQ(topo(t)->isStatic, 0);
    EXPECT_EQ(topo(t)->groupingDirty, 1);
    EXPECT_EQ(session()->topologiesChanged, 1);
    // Other faces and the second coordinates stay.
    EXPECT_FLOAT_EQ(g.uv1[1].u, 1.0f);
    EXPECT_FLOAT_EQ(f.uv2[1].u, 1.0f);
    EXPECT_EQ(answer("M3shiftTextureXY", {S(), H(t), H(m), -128, 0}), Val(0));
    EXPECT_FLOAT_EQ(f.uv1[1].u, 1.0f);
    // Back at 1.5 - 0.5 = 1.0 the flag is set again: a shift works it out anew from the
    // coordinates and does not just clear it.
    EXPECT_EQ(f.u1Inside, 1);
    // -1 means nil; the float form takes -1/256 as it is.
    EXPECT_TRUE(answer("M3shiftTextureXY", {S(), H(t), H(m), -1, 0}).isNil());
    EXPECT_TRUE(answer("M3shiftTextureXY", {S(), H(t), H(m), 0, Val()}).isNil());
    // Still the value from before the two refused calls, so neither moved a coordinate.
    EXPECT_FLOAT_EQ(f.uv1[0].u, 0.0f);
    EXPECT_EQ(answer("M3shiftTextureXYF", {S(), H(t), H(m), -0.00390625f, 0.25f}), Val(0));
    EXPECT_FLOAT_EQ(f.uv1[0].u, -0.00390625f);
    // 1.0 + 0.25 = 1.25 is above 1 and the u of -1/256 is below 0, so both inside flags go to 0
    // below.
    EXPECT_FLOAT_EQ(f.uv1[2].v, 1.25f);
    EXPECT_EQ(f.u1Inside, 0);
    EXPECT_EQ(f.v1Inside, 0);
    EXPECT_TRUE(answer("M3shiftTextureXYF", {S(), H(t), H(m), Val(), 0.0f}).isNil());
    // A mesh shifts its active topology; no face of the material still
    // answers 0 and leaves display lists behind.
    Root u = topology({&other});
    Root shown = mesh(&u);
    EXPECT_EQ(answer("M3shiftTextureXY", {S(), H(shown), H(m), 0, 0}), Val(0));
    EXPECT_EQ(topo(u)->isStatic, 0);
}

TEST_F(MaterialCopy, CopiesWithoutMemoryForTheHandleStayInTheSession) {
    Root shared = material("shared");
    Root t = topology({&shared});
    // A second topology using the material, in addition to the face of t, so that the call has to
    // make a copy.
    topology({&shared});
    const int before = session()->materials.count;
    // 0 makes the next allocation fail, and -1 below turns the failures off again before the
    // checks go on.
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("M3copyObjMaterial", {S(), H(t), H(shared)});
    machine().failAllocAfter(-1);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.word(), tark::NIL_VALUE);
    ASSERT_EQ(session()->materials.count, before + 1);
    // The index before is the slot of the appended copy. The face already points to it, so the
    // substitution stands even though the call fails and returns no handle.
    EXPECT_EQ(topo(t)->faces[0].material, session()->materials[before]);
}

}  // namespace
}  // namespace materials_test
