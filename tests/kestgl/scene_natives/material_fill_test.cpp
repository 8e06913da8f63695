// Texture images read when a script fills a material, a mesh or a subtree.
#include "materials_support.h"

namespace materials_test {
namespace {


class MaterialFill : public MaterialsFixture {
protected:
    // A material with the given textures in its two slots (none for null).
    Root texturedMaterial(const char* name, const Root* first, const Root* second = nullptr) {
        Root m = material(name);
        call("M3chgMaterialTexture", {S(), H(m), first ? H(*first) : Val()});
        call("M3chgMaterialTextureBIS", {S(), H(m), second ? H(*second) : Val()});
        return m;
    }
    void clearMarks() {
        session()->materialsChanged = session()->texturesChanged = 0;
        for (Material* m : session()->materials) m->changed = 0;
        for (Texture* t : session()->textures) t->changed = 0;
    }
    bool sessionMarked() {
        return session()->materialsChanged == 1 && session()->texturesChanged == 1;
    }
};

TEST_F(MaterialFill, OnlyTheTextureThatIsNotReadyIsRead) {
    writeImage("first.png", kRed);
    writeImage("second.png", kGreen);
    Root first = call("M3createTexture", {S(), "first.png"}).value;
    ASSERT_TRUE(tark::IsRef(first.word()));
    Root second = unloadedTexture("second.png");
    Root m = texturedMaterial("m", &first, &second);
    const std::uint8_t* firstPixels = tex(first)->softPixels;
    ASSERT_NE(firstPixels, nullptr);
    // Were the first file read again, the texture would turn blue.
    writeImage("first.png", kBlue);
    clearMarks();
    EXPECT_EQ(answer("M3fillMat", {S(), H(m)}), Val(0));
    EXPECT_EQ(tex(first)->softPixels, firstPixels);
    EXPECT_EQ(softPixel(tex(first)), kRed);
    ASSERT_NE(tex(second)->softPixels, nullptr);
    EXPECT_EQ(softPixel(tex(second)), kGreen);
    EXPECT_EQ(tex(second)->loaded, 1);
    EXPECT_EQ(tex(second)->pending, 0);
    EXPECT_EQ(tex(second)->changed, 1);
    EXPECT_EQ(tex(first)->changed, 0);
    // Only the layer that loaded gets its flag.
    EXPECT_EQ(answer("M3getType", {S(), H(m)}), Val(kLight | kTexturedBis));
    EXPECT_EQ(mat(m)->changed, 1);
    EXPECT_TRUE(sessionMarked());
}

TEST_F(MaterialFill, TheFilterPrefixIsSkippedAndApplied) {
    // X turns (r, g, b) into (g, b, r).
    writeImage("tinted.png", Rgb{10, 20, 30});
    Root t = unloadedTexture("%X%tinted.png");
    Root m = texturedMaterial("m", &t);
    EXPECT_EQ(answer("M3fillMat", {S(), H(m)}), Val(0));
    ASSERT_NE(tex(t)->softPixels, nullptr);
    EXPECT_EQ(softPixel(tex(t), 100), (Rgb{20, 30, 10}));
    EXPECT_EQ(answer("M3getType", {S(), H(m)}), Val(kLight | kTextured));
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(t)}), Val(1));
}

TEST_F(MaterialFill, FilesThatCannotBeReadAreSkippedSilently) {
    Root missing = unloadedTexture("missing.png");
    Root m = texturedMaterial("m", &missing);
    tex(missing)->keyOn = 1;
    machine().clearLog();
    clearMarks();
    EXPECT_EQ(answer("M3fillMat", {S(), H(m)}), Val(0));
    Texture* t = tex(missing);
    EXPECT_EQ(t->source, nullptr);
    EXPECT_EQ(t->working, nullptr);
    EXPECT_EQ(t->softPixels, nullptr);
    EXPECT_EQ(t->keyOn, 0);
    EXPECT_EQ(t->loaded, 0);
    EXPECT_EQ(answer("M3getType", {S(), H(m)}), Val(kLight));
    EXPECT_TRUE(sessionMarked());
    EXPECT_EQ(machine().log().size(), 0u);

    // A name the package folder cannot resolve leaves the loaded byte as it
    // was, and the image already prepared for drawing.
    writeImage("kept.png", kGreen);
    Root kept = call("M3createTexture", {S(), "kept.png"}).value;
    tex(kept)->SetFileName("../outside.png");
    Root n = texturedMaterial("n", &kept);
    EXPECT_EQ(answer("M3fillMat", {S(), H(n)}), Val(0));
    EXPECT_EQ(tex(kept)->loaded, 1);
    EXPECT_EQ(softPixel(tex(kept)), kGreen);
    EXPECT_EQ(answer("M3getType", {S(), H(n)}), Val(kLight));
}

TEST_F(MaterialFill, ASecondFillReadsNothing) {
    writeImage("once.png", kRed);
    Root t = unloadedTexture("once.png");
    Root m = texturedMaterial("m", &t);
    ASSERT_EQ(answer("M3fillMat", {S(), H(m)}), Val(0));
    const std::uint8_t* pixels = tex(t)->softPixels;
    writeImage("once.png", kBlue);
    clearMarks();
    EXPECT_EQ(answer("M3fillMat", {S(), H(m)}), Val(0));
    EXPECT_EQ(tex(t)->softPixels, pixels);
    EXPECT_EQ(softPixel(tex(t)), kRed);
    // The material is marked only when its texture changed since the frame.
    EXPECT_EQ(mat(m)->changed, 0);
    EXPECT_TRUE(sessionMarked());
    tex(t)->changed = 1;
    EXPECT_EQ(answer("M3fillMat", {S(), H(m)}), Val(0));
    EXPECT_EQ(mat(m)->changed, 1);
    EXPECT_EQ(softPixel(tex(t)), kRed);
    // A rename makes the texture wait for the new file.
    writeImage("other.png", kGreen);
    EXPECT_EQ(answer("M3renameTexture", {S(), H(t), "other.png"}), Val(0));
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(t)}), Val(0));
    EXPECT_EQ(answer("M3fillMat", {S(), H(m)}), Val(0));
    EXPECT_EQ(softPixel(tex(t)), kGreen);
}

TEST_F(MaterialFill, AMeshFillsTheMaterialsOfItsFacesInASoftwareSession) {
    writeImage("a.png", kRed);
    writeImage("b.png", kGreen);
    Root ta = unloadedTexture("a.png"), tb = unloadedTexture("b.png");
    Root a = texturedMaterial("a", &ta), b = texturedMaterial("b", nullptr, &tb);
    Root plain = material("plain");
    // A software session builds no render groups: the faces are what count.
    Root shape = topology({&a, &plain, &b, &a, nullptr});
    ASSERT_TRUE(topo(shape)->litSmoothGroups.empty());
    Root m = mesh(&shape);
    clearMarks();
    EXPECT_EQ(answer("M3fillMatObj", {S(), H(m)}), Val(0));
    EXPECT_EQ(softPixel(tex(ta)), kRed);
    EXPECT_EQ(softPixel(tex(tb)), kGreen);
    EXPECT_EQ(answer("M3getType", {S(), H(a)}), Val(kLight | kTextured));
    EXPECT_EQ(answer("M3getType", {S(), H(b)}), Val(kLight | kTexturedBis));
    EXPECT_EQ(answer("M3getType", {S(), H(plain)}), Val(kLight));
    EXPECT_TRUE(sessionMarked());
}

TEST_F(MaterialFill, AMultiTopologyMeshFillsEveryLevel) {
    writeImage("near.png", kRed);
    writeImage("far.png", kGreen);
    Root tn = unloadedTexture("near.png"), tf = unloadedTexture("far.png");
    Root near = texturedMaterial("near", &tn), far = texturedMaterial("far", &tf);
    Root nearShape = topology({&near}), farShape = topology({&far});
    Root m = mesh(nullptr);
    MeshNode* node = meshNode(m);
    node->multiTopology = 1;
    EXPECT_EQ(answer("M3fillMatObj", {S(), H(m)}), Val(0));  // no levels: nothing read
    node->AddMultiTopoLevel(topo(nearShape), 100.0f);
    node->AddMultiTopoLevel(topo(farShape), 400.0f);
    EXPECT_EQ(node->activeTopology, nullptr);
    EXPECT_EQ(answer("M3fillMatObj", {S(), H(m)}), Val(0));
    EXPECT_EQ(softPixel(tex(tn)), kRed);
    EXPECT_EQ(softPixel(tex(tf)), kGreen);
}

TEST_F(MaterialFill, FillMatObjNeedsAMeshWithATopology) {
    Root t = unloadedTexture("x.png");
    Root a = texturedMaterial("a", &t);
    Root shape = topology({&a});
    Root bare = mesh(nullptr);
    Root node = shell();
    for (const Root* h : {&bare, &node, &shape}) {
        session()->materialsChanged = session()->texturesChanged = 0;
        EXPECT_TRUE(answer("M3fillMatObj", {S(), H(*h)}).isNil());
        EXPECT_EQ(session()->materialsChanged + session()->texturesChanged, 0);
    }
}

TEST_F(MaterialFill, ASubtreeFillsItsOwnMeshAndEveryMeshBelow) {
    writeImage("a.png", kRed);
    writeImage("b.png", kGreen);
    writeImage("c.png", kBlue);
    Root ta = unloadedTexture("a.png"), tb = unloadedTexture("b.png"),
         tc = unloadedTexture("c.png");
    Root a = texturedMaterial("a", &ta), b = texturedMaterial("b", &tb),
         c = texturedMaterial("c", &tc);
    Root sa = topology({&a}), sb = topology({&b}), sc = topology({&c});
    // A camera-like node with meshes at two depths, a mesh without topology,
    // and a brother that is not part of the subtree.
    Root top = shell("top");
    Root below = mesh(&sa, &top);
    mesh(nullptr, &top);
    Root group = shell("group", &below);
    mesh(&sb, &group);
    mesh(&sc);
    EXPECT_EQ(answer("M3recursFillMatObj", {S(), H(top)}), Val(0));
    EXPECT_EQ(tex(ta)->loaded, 1);
    EXPECT_EQ(tex(tb)->loaded, 1);
    EXPECT_EQ(tex(tc)->loaded, 0);
    // The node itself, when it is a mesh.
    Root lone = mesh(&sc);
    EXPECT_EQ(answer("M3recursFillMatObj", {S(), H(lone)}), Val(0));
    EXPECT_EQ(softPixel(tex(tc)), kBlue);
    // Topologies have nothing to walk.
    EXPECT_TRUE(answer("M3recursFillMatObj", {S(), H(sa)}).isNil());
}

}  // namespace
}  // namespace materials_test
