/*
 * Calls the tree natives as a script does, with a session and node handles, and checks both their
 * answers and the tree they leave behind. Tests build nodes with shell(), which puts a new node in
 * front of its siblings, then compare shape(), a text of the tree in sibling order, or the raw
 * words of the answered handles. Where treeChanged matters it is zeroed first, so that only the
 * calls under test count. Nodes of other kinds are constructed directly and get their handles from
 * adopt().
 */
#include <gtest/gtest.h>

#include "scene/anim_node.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene_support.h"
#include "sound/sound_node.h"
#include "sound/sound_object.h"

namespace {

using namespace scene_test;

using TreeNatives = SceneFixture;

// The session is judged before the handle: a nil session answers 4 and a destroyed one 3 even when
// the handle is nil too. Only with a live session does the handle count: 2 for nil, 1 for one that
// names nothing live in this session, 0 for a live object.
TEST_F(TreeNatives, ValidityCodes) {
    Root a = shell("A");
    Root gone = shell("gone");
    // The root keeps the handle after its node is deleted, which is what the "released handle"
    // case needs.
    call("M3delObj", {S(), H(gone)});
    auto topology = std::make_unique<TopologyStandIn>();
    Root t = handleFor(topology.get());
    Root other = newSession();
    // This node is alive, but in the other session, so through S() its handle answers 1 just like
    // a released one.
    Root foreign = shell("F", nullptr, &other);
    Root destroyed = newSession();
    call("M3destroy", {Val::word(destroyed.word())});
    struct Case {
        const char* what;
        Val session, handle;
        int want;
    } cases[] = {
        {"nil session and handle", Val::nil(), Val::nil(), 4},
        {"nil session", Val::nil(), H(a), 4},
        {"destroyed session", Val::word(destroyed.word()), H(a), 3},
        {"destroyed session, nil handle", Val::word(destroyed.word()), Val::nil(), 3},
        {"integer session", Val(2), H(a), 3},
        {"nil handle", S(), Val::nil(), 2},
        {"released handle", S(), H(gone), 1},
        {"integer -1 is no nil handle", S(), Val(-1), 1},
        {"handle of another session", S(), H(foreign), 1},
        {"live shell", S(), H(a), 0},
        {"topology", S(), H(t), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer("M3isValidObj", {c.session, c.handle}), Val(c.want)) << c.what;
}

TEST_F(TreeNatives, KTestAnswersItsArgument) {
    // Both -1 and nil are tried because some natives read the integer -1 as nil; here each must
    // come back as it went in.
    for (const Val& v : {Val(0), Val(-1), Val(123456), Val::nil()})
        EXPECT_EQ(answer("KTest", {v}), v);
}

// A brother is the next sibling in shape() order: C leads to B, and B, the last, to nil. Top-level
// nodes have no brothers for a script, so "top" answers nil although A follows it. M3bigFather
// climbs to the top-level node, which for A is A itself.
TEST_F(TreeNatives, NavigationAnswersHandles) {
    Root a = shell("A");
    Root b = shell("B", &a);
    Root c = shell("C", &a);  // sons of A: C B
    Root d = shell("D", &b);
    Root top = shell("top");
    EXPECT_EQ(shape(), "top A(C B(D))");
    struct Case {
        const char* native;
        const Root* node;
        const Root* want;  // null: nil
    } cases[] = {
        {"M3getFather", &b, &a},   {"M3getFather", &d, &b},       {"M3getFather", &a, nullptr},
        {"M3getFirstSon", &a, &c}, {"M3getFirstSon", &b, &d},     {"M3getFirstSon", &c, nullptr},
        {"M3getBrother", &c, &b},  {"M3getBrother", &b, nullptr}, {"M3getBrother", &top, nullptr},
        {"M3bigFather", &d, &a},   {"M3bigFather", &a, &a},       {"M3bigFather", &top, &top},
    };
    for (const Case& k : cases) {
        // Comparing words demands the very handle the script already holds, not merely one that
        // leads to the same node.
        const tark::Word got = call(k.native, {S(), H(*k.node)}).word();
        EXPECT_EQ(got, k.want ? k.want->word() : tark::NIL_VALUE)
            << k.native << " of " << object(*k.node)->name;
    }
    struct Ancestry {
        const Root* node;
        const Root* candidate;
        int want;
    } ancestry[] = {{&d, &d, 1}, {&d, &b, 1}, {&d, &a, 1}, {&b, &d, 0}, {&c, &b, 0}, {&a, &top, 0}};
    // The candidate may be the node itself or an ancestor at any height: D answers 1 for D, B and
    // A. The reverse direction, siblings and unrelated nodes answer 0.
    for (const Ancestry& k : ancestry) {
        EXPECT_EQ(answer("M3isFather", {S(), H(*k.node), H(*k.candidate)}), Val(k.want))
            << object(*k.node)->name << " / " << object(*k.candidate)->name;
    }
    EXPECT_EQ(answer("M3isFather", {S(), H(d), Val::nil()}), Val(0));
}

TEST_F(TreeNatives, NodesWithoutHandlesAnswerNil) {
    Root a = shell("A");
    // A does have a son here; the answer is nil only because that son has no handle to give.
    auto* hidden = new KindNode(session(), kObjShell);
    hidden->Attach(object(a));
    EXPECT_TRUE(answer("M3getFirstSon", {S(), H(a)}).isNil());
}

TEST_F(TreeNatives, LinkRefusesCyclesAndMovesTheSonFirst) {
    Root a = shell("A");
    Root b = shell("B", &a);
    Root c = shell("C", &b);
    Root t = shell("T");
    EXPECT_EQ(shape(), "T A(B(C))");
    session()->treeChanged = 0;
    // The first handle is the son, the second its new father. A under itself, A under its grandson
    // C and B under its son C would each close a loop, so all three must leave the tree and
    // treeChanged untouched.
    EXPECT_TRUE(answer("M3link", {S(), H(a), H(a)}).isNil());
    EXPECT_TRUE(answer("M3link", {S(), H(a), H(c)}).isNil());
    EXPECT_TRUE(answer("M3link", {S(), H(b), H(c)}).isNil());
    EXPECT_EQ(shape(), "T A(B(C))");
    EXPECT_EQ(session()->treeChanged, 0);

    // Under a top-level node.
    EXPECT_EQ(answer("M3link", {S(), H(a), H(t)}), Val(0));
    EXPECT_EQ(shape(), "T(A(B(C)))");
    EXPECT_EQ(session()->treeChanged, 1);

    // The last son becomes the first.
    Root x = shell("X", &t);
    Root y = shell("Y", &t);
    EXPECT_EQ(shape(), "T(Y X A(B(C)))");
    EXPECT_EQ(answer("M3link", {S(), H(a), H(t)}), Val(0));
    EXPECT_EQ(shape(), "T(A(B(C)) Y X)");
    // The first son's previous link leads to the last son, here X, so moving a son to the front
    // has to renew it.
    EXPECT_EQ(object(t)->firstChild->previous, object(x));
    // Linked again where it already is first: it stays first.
    EXPECT_EQ(answer("M3link", {S(), H(a), H(t)}), Val(0));
    EXPECT_EQ(shape(), "T(A(B(C)) Y X)");
}

TEST_F(TreeNatives, UnlinkMakesTopLevelAndKeepsTopOrder) {
    Root a = shell("A");
    Root b = shell("B", &a);
    Root c = shell("C");
    EXPECT_EQ(shape(), "C A(B)");
    session()->treeChanged = 0;
    // A is top-level already: it keeps its place behind C, yet the call succeeds and still marks
    // the tree as changed.
    EXPECT_EQ(answer("M3unLink", {S(), H(a)}), Val(0));
    EXPECT_EQ(shape(), "C A(B)");
    EXPECT_EQ(session()->treeChanged, 1);
    object(b)->transform.position.SetCoord(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(answer("M3unLink", {S(), H(b)}), Val(0));
    // B, unlike A, really leaves a father, so it enters the top level in front.
    EXPECT_EQ(shape(), "B C A");
    EXPECT_EQ(object(b)->transform.position.y, 2.0f);  // the local transform stays
}

TEST_F(TreeNatives, ListOfBigFathersNewestFirst) {
    Root list = call("M3listOfBigFathers", {S()}).value;
    EXPECT_EQ(list.word(), tark::NIL_VALUE);
    Root a = shell("A");
    Root b = shell("B");
    Root son = shell("son", &a);
    auto* hidden = new KindNode(session(), kObjShell);
    hidden->Attach(session()->worldRoot);
    Root c = shell("C");
    list = call("M3listOfBigFathers", {S()}).value;
    // The node without a handle keeps its place as a nil entry between C and B, and the son of A
    // is not listed.
    EXPECT_EQ(listWords(list.word()),
              (std::vector<tark::Word>{c.word(), tark::NIL_VALUE, b.word(), a.word()}));
}

// The class alone does not settle the type: greyForm parts the lights into 2 and 50, and the
// marker in the sound object parts listener (55) from sound (60). A sound node with no sound
// object yet still answers 60, and a topology, though its handle is valid, answers nil.
TEST_F(TreeNatives, ObjectTypeByKind) {
    auto* grey = new LightNode(session());
    auto* colour = new LightNode(session());
    colour->greyForm = 0;
    // A listener is told by the marker its sound carries, active or not.
    auto* listener = new SoundNode(session(), 0);
    listener->soundObject = new SoundObject(0);
    listener->soundObject->SetData(new ListenerMarker());
    listener->soundObject->node = listener;
    auto* sound = new SoundNode(session(), 0);
    SoundObject carried(0);
    sound->soundObject = &carried;
    carried.node = sound;
    auto topology = std::make_unique<TopologyStandIn>();
    struct Case {
        const char* what;
        Root handle;
        Val want;
    } cases[] = {
        {"mesh", adopt(new KindNode(session(), kObjMesh)), Val(0)},
        {"camera", adopt(new CameraNode(session())), Val(1)},
        {"grey light", adopt(grey), Val(2)},
        {"colour light", adopt(colour), Val(50)},
        {"shell", shell(), Val(3)},
        {"collision", adopt(new KindNode(session(), kObjCollision)), Val(4)},
        {"sprite", adopt(new KindNode(session(), kObjSprite)), Val(5)},
        {"animation", adopt(new AnimNode(session())), Val(6)},
        {"emitter", adopt(new KindNode(session(), kObjEmitter)), Val(7)},
        {"listener", adopt(listener), Val(55)},
        {"sound", adopt(sound), Val(60)},
        {"sound not loaded", adopt(new SoundNode(session(), 0)), Val(60)},
        {"topology", handleFor(topology.get()), Val::nil()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer("M3getObjType", {S(), H(c.handle)}), c.want) << c.what;
}

}  // namespace
