#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/object_type.h"
#include "scene/ptr_array.h"
#include "scene/tree_node.h"
#include "scene/tree_walk.h"
#include "scene/world_root.h"

namespace {

struct Node : TreeNode {
    explicit Node(const char* n) { SetName(n); }
};

std::string children(const TreeNode& p) {
    std::string s;
    for (TreeNode* c = p.firstChild; c; c = c->next) s += c->name;
    return s;
}

TEST(TreeNode, AttachInsertsAsFirstChildAndKeepsLastLink) {
    Node p("P"), a("A"), b("B"), c("C");
    ASSERT_TRUE(a.Attach(&p));
    ASSERT_TRUE(b.Attach(&p));
    ASSERT_TRUE(c.Attach(&p));
    EXPECT_EQ(children(p), "CBA");
    EXPECT_EQ(p.firstChild, &c);
    EXPECT_EQ(c.previous, &a);
    EXPECT_EQ(p.LastChild(), &a);
    EXPECT_EQ(a.parent, &p);
}

TEST(TreeNode, MovingAnyChildMendsTheLinksOfTheOthers) {
    struct Case {
        char moved;
        const char* left;       // the old parent's children afterwards
        const char* last;       // its first child's previous link
        const char* aPrevious;  // A's previous link, when A stays
    } cases[] = {
        {'A', "CB", "B", nullptr},  // the last child
        {'C', "BA", "A", "B"},      // the first child
        {'B', "CA", "A", "C"},      // a middle child
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.moved);
        Node p("P"), q("Q"), a("A"), b("B"), c("C");
        a.Attach(&p);
        b.Attach(&p);
        c.Attach(&p);  // C B A
        Node* moved = k.moved == 'A' ? &a : k.moved == 'B' ? &b : &c;
        ASSERT_TRUE(moved->Attach(&q));
        EXPECT_EQ(children(p), k.left);
        EXPECT_EQ(p.firstChild->previous->name, k.last);
        EXPECT_EQ(p.LastChild()->next, nullptr);
        if (k.aPrevious) {
            EXPECT_EQ(a.previous->name, k.aPrevious);
        }
        EXPECT_EQ(children(q), std::string(1, k.moved));
        EXPECT_EQ(moved->previous, moved);  // an only child points at itself
        EXPECT_EQ(moved->next, nullptr);
        EXPECT_EQ(moved->parent, &q);
    }
}

TEST(TreeNode, OnlyChildLeavesParentEmpty) {
    Node p("P"), q("Q"), a("A");
    a.Attach(&p);
    a.Attach(&q);
    EXPECT_EQ(p.firstChild, nullptr);
}

TEST(TreeNode, ReattachToSameParentMovesToFront) {
    Node p("P"), a("A"), b("B"), c("C");
    a.Attach(&p);
    b.Attach(&p);
    c.Attach(&p);  // C B A
    a.Attach(&p);
    EXPECT_EQ(children(p), "ACB");
    EXPECT_EQ(p.firstChild->previous, &b);
}

TEST(TreeNode, RefusesNullSelfDescendantAndWorldRoot) {
    Node p("P"), a("A"), b("B"), other("O");
    a.Attach(&p);
    b.Attach(&a);
    EXPECT_FALSE(a.Attach(nullptr));
    EXPECT_FALSE(a.Attach(&a));
    EXPECT_FALSE(p.Attach(&b));  // b is below p
    EXPECT_FALSE(a.Attach(&b));
    EXPECT_EQ(a.parent, &p);
    EXPECT_EQ(b.parent, &a);

    Node root("R");
    root.type = kObjWorldRoot;
    EXPECT_FALSE(root.Attach(&other));
    EXPECT_EQ(root.parent, nullptr);
}

// The order the walks must keep, by recursion: a node, then its sons' subtrees
// in sibling order; the sons of a node `enter` refuses are left out.
template <class Enter>
void preOrder(const TreeNode* top, Enter enter, std::string& out) {
    for (const TreeNode* c = top->firstChild; c; c = c->next) {
        out += c->name + " ";
        if (enter(c)) preOrder(c, enter, out);
    }
}

// An irregular tree of 80 nodes below a root that has brothers and a father
// of its own: each node hangs under one made before it.
struct Forest {
    Forest() {
        root.Attach(&father);
        before.Attach(&father);
        after.Attach(&father);
        root.Attach(&father);  // first again: it has brothers on both sides
        std::vector<TreeNode*> made{&root};
        unsigned seed = 12345;
        for (int i = 0; i < 80; i++) {
            seed = seed * 1103515245u + 12345u;
            auto* n = new Node(std::to_string(i).c_str());
            n->Attach(made[(seed >> 16) % made.size()]);
            made.push_back(n);
        }
    }
    ~Forest() { DeleteNodeChain(root.firstChild); }
    Node father{"F"}, before{"B"}, after{"A"}, root{"R"};
};

TEST(TreeWalk, EveryWalkKeepsThePreOrderOfTheSubtree) {
    Forest f;
    auto all = [](const TreeNode*) { return true; };
    // Refused nodes are visited, their sons are not.
    auto odd = [](const TreeNode* n) { return std::stoi(n->name) % 3 != 0; };
    std::string everything, pruned;
    preOrder(&f.root, all, everything);
    preOrder(&f.root, odd, pruned);

    std::string seen;
    ForEachDescendant(&f.root, [&](TreeNode* n) { seen += n->name + " "; });
    EXPECT_EQ(seen, everything);
    seen.clear();
    WalkDescendants(&f.root, [&](TreeNode* n) {
        seen += n->name + " ";
        return odd(n);
    });
    EXPECT_EQ(seen, pruned);
    // With a stack kept from an earlier walk, whatever it still holds.
    Node stray("stray");
    std::vector<TreeNode*> later{&stray, &f.after};
    for (int pass = 0; pass < 2; pass++) {
        seen.clear();
        WalkDescendants(&f.root, later, [&](TreeNode* n) {
            seen += n->name + " ";
            return true;
        });
        EXPECT_EQ(seen, everything);
        seen.clear();
        WalkDescendants(&f.root, later, [&](TreeNode* n) {
            seen += n->name + " ";
            return odd(n);
        });
        EXPECT_EQ(seen, pruned);
    }
    ForEachDescendant(&f.after, [&](TreeNode*) { ADD_FAILURE() << "a leaf has no descendants"; });
    ForEachDescendant(nullptr, [&](TreeNode*) { ADD_FAILURE(); });
}

// Ancestry answers as a walk up the fathers does, for every pair of nodes
// of the forest: the check that keeps a link from making a cycle walks up
// and down at once and may stop at either end.
TEST(TreeWalk, AncestryIsTheFathersOfANode) {
    Forest f;
    std::vector<TreeNode*> nodes{&f.father, &f.before, &f.after, &f.root};
    ForEachDescendant(&f.root, [&](TreeNode* n) { nodes.push_back(n); });
    int above = 0;
    for (const TreeNode* a : nodes) {
        for (const TreeNode* b : nodes) {
            bool expected = false;
            for (const TreeNode* p = b->parent; p; p = p->parent) expected = expected || p == a;
            above += expected;
            ASSERT_EQ(a->IsAncestorOf(b), expected) << a->name << " over " << b->name;
        }
    }
    EXPECT_GT(above, 200);
    EXPECT_FALSE(f.root.IsAncestorOf(nullptr));
}

TEST(TreeWalk, DisposalTakesEachNodeBeforeItsSonsAndReadsNoLinkAfter) {
    Forest f;
    std::string everything;
    preOrder(
        &f.root, [](const TreeNode*) { return true; }, everything);
    std::string order;
    TreeNode* first = f.root.firstChild;
    f.root.firstChild = nullptr;
    DisposeChain(first, [&](TreeNode* n) {
        order += n->name + " ";
        // What a deleted node leaves behind.
        n->next = n->previous = n->parent = n->firstChild = nullptr;
        delete n;
    });
    EXPECT_EQ(order, everything);
}

TEST(NamedObject, SerialIdsAndReferenceCounts) {
    Node a("A"), b("B");
    EXPECT_EQ(b.serialId, a.serialId + 1);
    a.Release();
    a.Release();
    EXPECT_EQ(a.referenceCount, 0);
    EXPECT_EQ(a.everReferenced, 0);
    a.AddRef();
    a.Release();
    a.Release();
    EXPECT_EQ(a.referenceCount, 0);
    EXPECT_EQ(a.everReferenced, 1);
}

TEST(NamedObject, SetNameStrStopsAtNul) {
    Node a("A");
    a.SetNameStr(std::string("ab\0cd", 5));
    EXPECT_EQ(a.name, "ab");
    a.SetName(nullptr);
    EXPECT_EQ(a.name, "");
}

TEST(PtrArray, GrowsByDoublingFromTwo) {
    PtrArray<int> arr;
    int values[20];
    std::vector<int> capacities;
    for (int& v : values) {
        ASSERT_TRUE(arr.Append(&v));
        capacities.push_back(arr.capacity);
    }
    EXPECT_EQ(capacities[0], 2);
    EXPECT_EQ(capacities[2], 4);
    EXPECT_EQ(capacities[4], 8);
    EXPECT_EQ(capacities[8], 16);
    EXPECT_EQ(capacities[16], 32);
    EXPECT_EQ(arr.count, 20);
    arr.RemoveAt(0);  // the last item takes its place
    EXPECT_EQ(arr[0], &values[19]);
    EXPECT_EQ(arr.count, 19);
    arr.RemoveAt(-1);
    arr.RemoveAt(19);
    EXPECT_EQ(arr.count, 19);
}

}  // namespace
