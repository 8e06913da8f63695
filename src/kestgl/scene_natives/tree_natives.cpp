/*
 * Lets scripts walk and relink a session's scene tree through handles. A native that takes a node
 * looks its handle up in the node table of the session given as first argument, and refuses when
 * no node comes back. The four natives that answer a related node share answerRelative and differ
 * only in the lambda that picks it; isRoot keeps the tree's root out of their answers. The two
 * linking natives move a node with Attach and then set the session's treeChanged. The row table at
 * the end binds the functions to their script names and type strings.
 */
#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "scene/light_node.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene_natives/engine_rows.h"
#include "sound/sound_node.h"
#include "sound/sound_object.h"

namespace {

// Besides the session's own root, a node whose type number is above kObjSound counts as a root, so
// a new ordinary node type must be numbered at or below kObjSound. A null node is no root as long
// as the session has one, which is why callers that go on to use the node test for null
// themselves.
bool isRoot(const Session* s, const TreeNode* node) {
    return node == s->worldRoot || (node && node->type > kObjSound);
}

// Takes (session, node) and answers the handle of what pick finds.
template <class Pick>
int answerRelative(NativeArgs& a, Pick pick) {
    // The session gets no test of its own here: the null test on the node is the only gate before
    // s.session reaches pick, so a session that did not resolve has to show up as a null node.
    const SessionArg s = a.object(0, kSessions);
    SceneNode* node = a.object(1, treeNodesOf(s));
    if (!node) return a.refuse();
    // The pick may find nothing; its null goes through handleWordOf like a node and becomes the
    // nil that the rows promise.
    return a.answer(handleWordOf(a.machine(), s.nodes, pick(s.session, node)));
}

int M3getFather(NativeArgs& a) {
    return answerRelative(a, [](Session* s, SceneNode* node) -> const TreeNode* {
        TreeNode* f = node->parent;
        return f && !isRoot(s, f) ? f : nullptr;
    });
}

int M3getFirstSon(NativeArgs& a) {
    return answerRelative(
        a, [](Session*, SceneNode* node) -> const TreeNode* { return node->firstChild; });
}

int M3getBrother(NativeArgs& a) {
    // Top-level nodes are listed by M3listOfBigFathers instead.
    return answerRelative(a, [](Session* s, SceneNode* node) -> const TreeNode* {
        // For a top-level node, next would lead to the other children of the root. With A and B
        // both directly under the root, asking for the brother of either gives nil.
        return isRoot(s, node->parent) ? nullptr : node->next;
    });
}

int M3bigFather(NativeArgs& a) {
    return answerRelative(a, [](Session* s, SceneNode* node) -> const TreeNode* {
        // Climbs until the parent is missing or a root. For root > A > B > C, starting at C, p
        // goes C, B, A and stops there because A's parent is the root; starting at A, the loop
        // does not run and A is answered.
        TreeNode* p = node;
        while (p->parent && !isRoot(s, p->parent)) p = p->parent;
        return p;
    });
}

int M3isFather(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* node = a.object(1, treeNodesOf(s));
    if (!node) return a.refuse();
    // A bad candidate is no ancestor.
    const SceneNode* candidate = a.object(2, treeNodesOf(s));
    if (!candidate) return a.answerInt(0);
    // The walk starts at the node itself, so a node counts as its own father, and it stops before
    // a root, so a root never matches. For root > A > B, node B with candidate A gives 1 on the
    // second step, while node A with candidate B runs into the root and gives 0.
    for (TreeNode* p = node; p && !isRoot(s.session, p); p = p->parent) {
        if (p == candidate) return a.answerInt(1);
    }
    return a.answerInt(0);
}

int M3unLink(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* node = a.object(1, treeNodesOf(s));
    if (!node) return a.refuse();
    // A top-level node keeps its place among the others.
    if (node->parent != s.session->worldRoot) node->Attach(s.session->worldRoot);
    // Set even when the node was already top-level and nothing moved.
    s.session->treeChanged = 1;
    return a.answerInt(0);
}

int M3link(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* son = a.object(1, treeNodesOf(s));
    SceneNode* father = a.object(2, treeNodesOf(s));
    if (!son || !father) return a.refuse();
    // Attach refuses a father that is the son or one of its descendants:
    // the tree would become a cycle.
    if (!son->Attach(father)) return a.refuse();
    // Reached only after Attach has succeeded, so a refused link leaves treeChanged as it was.
    s.session->treeChanged = 1;
    return a.answerInt(0);
}

int M3listOfBigFathers(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    // No node is looked up in this native, so the session needs its own test before its root is
    // read.
    if (!s) return a.refuse();
    // The S3d stays on the stack while its table is read.
    if (const int status = a.hold(s.value)) return status;
    ScriptListBuilder list(a.machine());
    // Follows the sibling chain as it stands, which gives the order of the list. An empty tree
    // runs no step and answers the list with nothing pushed.
    for (TreeNode* c = s.session->worldRoot->firstChild; c; c = c->next) {
        // A nonzero status ends the native at once and is passed on unchanged; the entries pushed
        // so far are not answered.
        if (const int status = list.Push(handleWordOf(a.machine(), s.nodes, c))) return status;
    }
    return a.answer(list);
}

int M3getObjType(NativeArgs& a) {
    // Topologies are refused too: their kind is never answered.
    const SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    if (!node) return a.refuse();
    // The casts below are unchecked and rely on type alone, so a node's type must agree with its
    // real class.
    switch (node->type) {
        case kObjLight:
            return a.answerInt(static_cast<const LightNode*>(node)->greyForm == 1
                                   ? int{kObjLight}
                                   : kKindColourLight);
        // A sound node without a sound object answers as a plain sound, since the pointer is
        // tested before its marker is read.
        case kObjSound: {
            // A listener is a sound node whose sound carries the marker.
            const SoundObject* sound = static_cast<const SoundNode*>(node)->soundObject;
            return a.answerInt(sound && sound->listenerMarker ? kKindListener : kKindSound);
        }
        // Other types answer their own number, so renumbering them in the enum would change what
        // scripts receive.
        default: return a.answerInt(node->type);
    }
}

// The number in each native<> is the count of script arguments and has to agree with both the type
// string and the words the function reads: M3link takes 3, with the session at 0, the son at 1 and
// the father at 2.
const NativeRow kTreeNativeRows[] = {
    native<M3getFather, 2>("M3getFather", "fun [S3d H3d] H3d",
                           "Answers the handle of the node's father; nil for a top-level node (the "
                           "session's root is never answered)."),
    native<M3getFirstSon, 2>("M3getFirstSon", "fun [S3d H3d] H3d",
                             "Answers the handle of the node's first son, the one linked last; nil "
                             "for a node without sons."),
    native<M3getBrother, 2>("M3getBrother", "fun [S3d H3d] H3d",
                            "Answers the handle of the node's next brother, walking the sons of "
                            "one father newest to oldest; nil for the last son, and for every "
                            "top-level node (M3listOfBigFathers lists those)."),
    native<M3bigFather, 2>("M3bigFather", "fun [S3d H3d] H3d",
                           "Answers the handle of the node's top-level ancestor, the node itself "
                           "when it is top-level."),
    native<M3isFather, 3>(
        "M3isFather", "fun [S3d H3d H3d] I",
        "Takes the node, then the candidate: answers 1 when the candidate is the node itself or "
        "one of its ancestors, else 0 (also for a nil or released candidate)."),
    native<M3unLink, 2>(
        "M3unLink", "fun [S3d H3d] I",
        "Makes the node a top-level node, with its subtree, keeping its local position, angles and "
        "scale: it moves in the world unless its father's frame was the world's. A node already "
        "top-level keeps its place. Answers 0."),
    native<M3link, 3>(
        "M3link", "fun [S3d H3d H3d] I",
        "Takes the son first, then the father: makes the son, with its subtree, the father's first "
        "son, keeping its local position, angles and scale. Answers 0; nil, and nothing changes, "
        "when the father is the son itself or one of its descendants."),
    native<M3listOfBigFathers, 1, AnswerForm::Pushed>(
        "M3listOfBigFathers", "fun [S3d] [H3d r1]",
        "Answers the list of the handles of the top-level nodes, the newest there first; nil (the "
        "empty list) for an empty tree."),
    native<M3getObjType, 2>(
        "M3getObjType", "fun [S3d H3d] I",
        "Answers the node's kind: M3_MESH, M3_CAM, M3_LIGHT, M3_COLOR_LIGHT, M3_SHELL, M3_COLL, "
        "M3_SPRITE, M3_ANIM, M3_PARTICLE, M3_LISTENER or M3_SOUND. Nil for a topology handle."),
};

}  // namespace

// The only function here visible outside the file; the table it hands out has static storage and
// lasts as long as the program.
NativeRows treeNativeRows() { return kTreeNativeRows; }
