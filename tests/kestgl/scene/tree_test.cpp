#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/object_type.h"
#include "scene/ptr_array.h"
#include "scene/tree_node.h"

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
