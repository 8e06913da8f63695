// The material lists of a session, of one topology and of a subtree.
#include "materials_support.h"
#include "scene/shell_node.h"

namespace materials_test {
namespace {

class MaterialLists : public MaterialsFixture {
protected:
    void SetUp() override {
        MaterialsFixture::SetUp();
        a_ = material("A");
        b_ = material("B");
        c_ = material("C");
    }
    void TearDown() override {
        a_ = b_ = c_ = Root();
        MaterialsFixture::TearDown();
    }
    std::vector<Word> list(const char* native, const std::vector<Val>& args) {
        const tark::CallResult r = call(native, args);
        return listWords(r.word());
    }
    static std::vector<Word> words(std::initializer_list<const Root*> roots) {
        std::vector<Word> out;
        for (const Root* r : roots) out.push_back(r ? r->word() : tark::NIL_VALUE);
        return out;
    }
    Root a_, b_, c_;
};

TEST_F(MaterialLists, OneTopologyGivesEachMaterialOnceInFaceOrder) {
    struct Case {
        const char* what;
        std::vector<const Root*> faces;
        std::vector<const Root*> expected;
    } cases[] = {
        {"one material", {&a_, &a_, &a_}, {&a_}},
        {"first use order", {&a_, &b_, &a_, &c_}, {&a_, &b_, &c_}},
        {"faces without material", {&b_, nullptr, &a_, nullptr}, {&b_, nullptr, &a_}},
        {"no faces", {}, {}},
    };
    for (const Case& c : cases) {
        Root t = topology(c.faces);
        std::vector<Word> expected;
        for (const Root* r : c.expected) expected.push_back(r ? r->word() : tark::NIL_VALUE);
        EXPECT_EQ(list("M3listOfMaterials", {S(), H(t)}), expected) << c.what;
        // A mesh gives its active topology.
        Root m = mesh(&t);
        EXPECT_EQ(list("M3listOfMaterials", {S(), H(m)}), expected) << c.what;
    }
}

TEST_F(MaterialLists, AMaterialWithoutHandleCountsAsNil) {
    auto* loose = new Material(0);
    session()->materials.Append(loose);
    Root t = topology({&a_});
    SetCountedRef(&topo(t)->faces[0].material, static_cast<Material*>(nullptr));
    topo(t)->faces.resize(3);
    topo(t)->faceCount = 3;
    SetCountedRef(&topo(t)->faces[1].material, loose);
    SetCountedRef(&topo(t)->faces[2].material, mat(b_));
    // No material and a material without a handle are one nil.
    EXPECT_EQ(list("M3listOfMaterials", {S(), H(t)}), words({nullptr, &b_}));
    // The session list leaves it out.
    EXPECT_EQ(list("M3listALLMaterials", {S()}), words({&a_, &b_, &c_}));
}

TEST_F(MaterialLists, ListOfMaterialsNeedsATopologyToLookAt) {
    Root empty = mesh(nullptr);
    Root node = shell();
    EXPECT_TRUE(answer("M3listOfMaterials", {S(), H(empty)}).isNil());
    EXPECT_TRUE(answer("M3listOfMaterials", {S(), H(node)}).isNil());
    // No descent: a mesh's sons are not looked at.
    Root t = topology({&a_});
    Root father = mesh(&t);
    Root u = topology({&b_});
    mesh(&u, &father);
    EXPECT_EQ(list("M3listOfMaterials", {S(), H(father)}), words({&a_}));
}

TEST_F(MaterialLists, ASubtreeGivesItsOwnTopologyThenItsDescendantsInPreOrder) {
    Root ta = topology({&a_}), tb = topology({&b_, &a_}), tc = topology({&c_});
    Root top = mesh(&ta, nullptr, "top");
    Root left = shell("left", &top);
    Root right = mesh(&tc, &top, "right");  // attached first: the first son
    mesh(&tb, &left);
    // A brother of the top mesh is not part of its subtree.
    Root d = material("D");
    Root td = topology({&d});
    mesh(&td);
    EXPECT_EQ(shape(), "_ top(right left(_))");
    EXPECT_EQ(list("M3recListOfMaterials", {S(), H(top)}), words({&a_, &c_, &b_}));
    EXPECT_EQ(list("M3recListOfMaterials", {S(), H(left)}), words({&b_, &a_}));
    // A mesh without sons gives its own materials; a subtree without meshes nil.
    EXPECT_EQ(list("M3recListOfMaterials", {S(), H(right)}), words({&c_}));
    Root lone = shell("lone");
    shell("son", &lone);
    EXPECT_TRUE(answer("M3recListOfMaterials", {S(), H(lone)}).isNil());
    // Topologies are refused: the walk is over scene nodes.
    EXPECT_TRUE(answer("M3recListOfMaterials", {S(), H(ta)}).isNil());
}

TEST_F(MaterialLists, LongRowsOfBrothersAndDeepChainsAreWalkedWithoutRecursion) {
    machine().setStress(false);
    Root t = topology({&a_, &b_});
    Root top = shell("top");
    for (int i = 0; i < 100000; i++) (new ShellNode(session()))->Attach(object(top));
    mesh(&t, nullptr);
    // A chain of sons built from its deepest node up, so that no attachment
    // walks the chain.
    auto* deepest = new MeshNode(session());
    deepest->SetTopology(topo(topology({&c_})));
    TreeNode* chain = deepest;
    for (int i = 0; i < 100000; i++) {
        auto* s = new ShellNode(session());
        chain->Attach(s);
        chain = s;
    }
    chain->Attach(object(top));
    EXPECT_EQ(list("M3recListOfMaterials", {S(), H(top)}), words({&c_}));
}

TEST_F(MaterialLists, TheSessionListFollowsTheArray) {
    EXPECT_EQ(list("M3listALLMaterials", {S()}), words({&a_, &b_, &c_}));
    Root other = newSession();
    EXPECT_TRUE(answer("M3listALLMaterials", {H(other)}).isNil());
    Root d = material("D", &other);
    EXPECT_EQ(list("M3listALLMaterials", {H(other)}), words({&d}));
}

TEST_F(MaterialLists, AListThatCannotBeBuiltFailsTheCall) {
    Root t = topology({&a_, &b_, &c_});
    for (const char* native : {"M3listOfMaterials", "M3listALLMaterials"}) {
        machine().failAllocAfter(1);
        const tark::CallResult r = machine().call(native, std::string(native) == "M3listOfMaterials"
                                                              ? std::vector<Val>{S(), H(t)}
                                                              : std::vector<Val>{S()});
        machine().failAllocAfter(-1);
        EXPECT_NE(r.status, 0) << native;
    }
}

}  // namespace
}  // namespace materials_test
