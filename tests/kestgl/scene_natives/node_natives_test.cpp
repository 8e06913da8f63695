/*
 * Drives the natives that create, find, name and delete scene nodes through a script machine, and
 * checks each answer against the C++ tree and session behind it. A node and its script handle are
 * separate things: a handle leads to its node, findHandle leads back, and a node may exist without
 * a handle. Deleting a node must therefore release the handles of its whole subtree and clear the
 * session's pointers and render lists. The tests reset treeChanged before the call they measure,
 * so that the setup doesn't count.
 */
#include <gtest/gtest.h>

#include "scene/camera_node.h"
#include "scene/shell_node.h"
#include "scene_support.h"

namespace {

using namespace scene_test;

using NodeNatives = SceneFixture;

TEST_F(NodeNatives, CreateShellMakesATopLevelNode) {
    session()->treeChanged = 0;
    Root a = call("M3createShell", {S()}).value;
    ASSERT_TRUE(tark::IsRef(a.word()));
    SceneNode* node = object(a);
    EXPECT_EQ(node->type, kObjShell);
    EXPECT_EQ(node->parent, session()->worldRoot);
    // A new shell goes to the front of the root's children.
    EXPECT_EQ(session()->worldRoot->firstChild, node);
    EXPECT_EQ(node->name, "");
    EXPECT_EQ(node->transform.dirty, 0);
    EXPECT_EQ(node->transform.m3dScale, 100.0f);
    EXPECT_EQ(node->transform.scale, 1.0f);
    EXPECT_LT(node->farRangeSquared, 0.0f);
    EXPECT_EQ(session()->treeChanged, 1);
    // The handle is a block of three words, and the last two start as nil.
    EXPECT_EQ(machine().blockSize(HandleOf(a.word())), 3);
    EXPECT_EQ(machine().fetch(HandleOf(a.word()), 1), tark::NIL_VALUE);
    EXPECT_EQ(machine().fetch(HandleOf(a.word()), 2), tark::NIL_VALUE);
    EXPECT_EQ(findHandle(&machine(), nodes(), node), HandleOf(a.word()));
}

TEST_F(NodeNatives, CreateShellWithoutMemoryForTheHandle) {
    // With no allocation allowed and then with one, the call fails at different stages of making
    // the handle.
    for (long allowed : {0L, 1L}) {
        const int before = static_cast<int>(shape().size());
        machine().failAllocAfter(allowed);
        tark::CallResult r = machine().call("M3createShell", {S()});
        // The limit is lifted before the checks, so that it applies to the one call only.
        machine().failAllocAfter(-1);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.word(), tark::NIL_VALUE);
        // The shell stays in the tree, without a handle.
        EXPECT_GT(static_cast<int>(shape().size()), before);
        EXPECT_EQ(findHandle(&machine(), nodes(), session()->worldRoot->firstChild), -1);
    }
}

TEST_F(NodeNatives, GetObjAnswersTheNewestNodeOfTheName) {
    Root a = shell("twin");
    Root b = shell("B");
    Root c = shell("C", &b);
    Root deep = shell("twin", &c);
    Root later = shell("other");
    // The nested twin wins over the one at the top level because it was created later; depth in
    // the tree plays no part.
    EXPECT_EQ(call("M3getObj", {S(), Val("twin")}).word(), deep.word());
    EXPECT_EQ(call("M3getObj", {S(), Val("C")}).word(), c.word());
    // No node is unnamed yet, so the empty name finds nothing. The two lookups below show that
    // case counts and that a prefix is no match.
    EXPECT_EQ(call("M3getObj", {S(), Val("")}).word(), tark::NIL_VALUE);
    EXPECT_EQ(call("M3getObj", {S(), Val("Twin")}).word(), tark::NIL_VALUE);
    EXPECT_EQ(call("M3getObj", {S(), Val("twi")}).word(), tark::NIL_VALUE);
    // Bytes after a zero byte are not part of the name.
    EXPECT_EQ(call("M3getObj", {S(), Val(std::string("C\0junk", 6))}).word(), c.word());
    // The empty name finds the newest unnamed node.
    Root unnamed1 = shell("");
    Root unnamed2 = shell("", &b);
    EXPECT_EQ(call("M3getObj", {S(), Val("")}).word(), unnamed2.word());
    // An older node renamed later does not become newer.
    object(a)->SetName("renamed");
    object(deep)->SetName("renamed");
    EXPECT_EQ(call("M3getObj", {S(), Val("renamed")}).word(), deep.word());
}

TEST_F(NodeNatives, GetObjWalksALongChainOfBrothers) {
    machine().setStress(false);
    Root a = shell("A");
    // With this many brothers, a search that recursed once per brother could run out of stack.
    for (int i = 0; i < 300000; i++) {
        auto* s = new ShellNode(session());
        s->Attach(object(a));
    }
    Root last = shell("needle", &a);
    call("M3link", {S(), H(last), H(a)});
    auto* first = new ShellNode(session());
    first->SetName("needle");
    first->Attach(object(a));  // the newest one has no handle: nil
    EXPECT_EQ(call("M3getObj", {S(), Val("needle")}).word(), tark::NIL_VALUE);
    // This node was made without a native, so the test unlinks and deletes it itself. After that
    // the older needle, which has a handle, is the newest of its name.
    first->Unlink();
    delete first;
    EXPECT_EQ(call("M3getObj", {S(), Val("needle")}).word(), last.word());
}

TEST_F(NodeNatives, DelObjReleasesTheSubtreeHandles) {
    Root a = shell("A");
    Root b = shell("B", &a);
    Root c = shell("C", &b);
    Root d = shell("D", &a);
    Root keep = shell("keep");
    session()->treeChanged = 0;
    EXPECT_EQ(answer("M3delObj", {S(), H(a)}), Val(0));
    EXPECT_EQ(shape(), "keep");
    EXPECT_EQ(session()->treeChanged, 1);
    for (const Root* h : {&a, &b, &c, &d}) {
        EXPECT_TRUE(released(*h));
        // Validity is 1 for a handle whose node is gone and 0 for a live one.
        EXPECT_EQ(validity(*h), 1);
    }
    EXPECT_EQ(validity(keep), 0);
    // Deleting a son keeps the father's remaining links right.
    Root s1 = shell("s1", &keep);
    Root s2 = shell("s2", &keep);
    Root s3 = shell("s3", &keep);
    // New sons go to the front, so s1, the oldest, is the last in the list.
    EXPECT_EQ(answer("M3delObj", {S(), H(s1)}), Val(0));
    EXPECT_EQ(shape(), "keep(s3 s2)");
    // The first child's previous pointer leads to the last child, so deleting s1 must move it on
    // to s2.
    EXPECT_EQ(object(keep)->firstChild->previous, object(s2));
    EXPECT_TRUE(answer("M3delObj", {S(), H(s1)}).isNil());
}

TEST_F(NodeNatives, DelObjLeavesTheSessionConsistent) {
    Root top = shell("top");
    auto* camera = new CameraNode(session());
    Root cam = adopt(camera, &top);
    auto* ear = new KindNode(session(), kObjSound);
    Root listener = adopt(ear, &top);
    Root other = shell("other");
    Session* s = session();
    s->camera = camera;
    s->listener = reinterpret_cast<SoundNode*>(ear);
    // All three session pointers now lead into the subtree that is about to be deleted.
    s->lastRenderedRoot = object(top);
    // The lists are filled by hand because no frame is drawn here. The shell other lies outside
    // the subtree and must be the one entry left.
    RenderLists& lists = s->worldRoot->renderLists;
    lists.shells.Append(object(top));
    lists.shells.Append(object(other));
    lists.cameras.Append(camera);
    lists.soundNodes.Append(ear);
    EXPECT_EQ(answer("M3delObj", {S(), H(top)}), Val(0));
    EXPECT_EQ(s->camera, nullptr);
    EXPECT_EQ(s->listener, nullptr);
    EXPECT_EQ(s->lastRenderedRoot, nullptr);
    EXPECT_EQ(lists.shells.count, 1);
    EXPECT_EQ(lists.shells[0], object(other));
    EXPECT_EQ(lists.cameras.count, 0);
    EXPECT_EQ(lists.soundNodes.count, 0);
    EXPECT_TRUE(released(cam));
    EXPECT_TRUE(released(listener));
}

TEST_F(NodeNatives, DelObjKeepsTopologies) {
    auto topology = std::make_unique<TopologyStandIn>();
    Root t = handleFor(topology.get());
    // A topology has a handle too but is no node of the tree, so the call answers nil and leaves
    // both the handle and the object alone.
    EXPECT_TRUE(answer("M3delObj", {S(), H(t)}).isNil());
    EXPECT_FALSE(released(t));
    EXPECT_TRUE(NamedObject::IsLive(topology.get()));
}

TEST_F(NodeNatives, ObjNameAnswersANewString) {
    Root a = shell("a name");
    Root blank = shell("");
    auto topology = std::make_unique<TopologyStandIn>();
    topology->SetName("topo");
    Root t = handleFor(topology.get());
    Root gone = shell("gone");
    call("M3delObj", {S(), H(gone)});
    EXPECT_EQ(answer("M3objName", {S(), H(a)}), Val("a name"));
    EXPECT_EQ(answer("M3objName", {S(), H(blank)}), Val(""));
    // Unlike M3delObj, the name native also accepts a topology.
    EXPECT_EQ(answer("M3objName", {S(), H(t)}), Val("topo"));
    EXPECT_TRUE(answer("M3objName", {S(), Val::nil()}).isNil());
    EXPECT_TRUE(answer("M3objName", {S(), H(gone)}).isNil());
}

}  // namespace
