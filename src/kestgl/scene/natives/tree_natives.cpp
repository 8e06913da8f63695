/*
 * Answers script questions about where a node stands in the session's tree, and relinks nodes. The
 * questions about one relative go through answerRelative, which checks session and node, lets a
 * small function pick the relative and turns the pick into a handle. The world root is kept from
 * scripts: walks upward stop below it by isRoot, and the nodes directly under it are the big
 * fathers. Linking and unlinking go through Attach and raise treeChanged on the session. The row
 * table at the end binds the functions to their script names and signatures.
 */
#include "scene/natives/tree_natives.h"

#include "host/native_table.h"
#include "host/script_lists.h"
#include "scene/light_node.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "session/handle_table.h"
#include "session/session_args.h"
#include "sound/sound_node.h"
#include "sound/sound_object.h"

namespace {

// Types above kObjSound (8) are not positioned nodes, so meeting one on the way up ends a walk
// just as the session's own root does. The callers that climb test for null themselves.
bool isRoot(const Session* s, const TreeNode* node) {
    return node == s->worldRoot || (node && node->type > kObjSound);
}

// Takes (session, node) and answers the handle of what pick finds.
template <class Pick>
int answerRelative(Machine* m, Pick pick) {
    Word args[2];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 2, &s, &node)) return answerNil(m);
    return answerWord(m, handleWordOf(m, s.nodes, pick(s.session, node)));
}

}  // namespace

int M3getFather(Machine* m) {
    return answerRelative(m, [](Session* s, SceneNode* node) -> const TreeNode* {
        TreeNode* f = node->parent;
        return f && !isRoot(s, f) ? f : nullptr;
    });
}

int M3getFirstSon(Machine* m) {
    return answerRelative(
        m, [](Session*, SceneNode* node) -> const TreeNode* { return node->firstChild; });
}

int M3getBrother(Machine* m) {
    // Top-level nodes are listed by M3listOfBigFathers instead.
    return answerRelative(m, [](Session* s, SceneNode* node) -> const TreeNode* {
        return isRoot(s, node->parent) ? nullptr : node->next;
    });
}

int M3bigFather(Machine* m) {
    return answerRelative(m, [](Session* s, SceneNode* node) -> const TreeNode* {
        // The climb starts at the node itself, so a top-level node is its own big father.
        TreeNode* p = node;
        while (p->parent && !isRoot(s, p->parent)) p = p->parent;
        return p;
    });
}

int M3isFather(Machine* m) {
    Word args[3];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 3, &s, &node)) return answerNil(m);
    // A bad candidate is no ancestor.
    SceneNode* candidate = treeNodeArg(m, s, args[2]);
    if (!candidate) return answerInt(m, 0);
    // The walk starts at the node itself, so a node compared with itself answers 1, and a
    // grandfather is met on the third step.
    for (TreeNode* p = node; p && !isRoot(s.session, p); p = p->parent) {
        if (p == candidate) return answerInt(m, 1);
    }
    return answerInt(m, 0);
}

int M3unLink(Machine* m) {
    Word args[2];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 2, &s, &node)) return answerNil(m);
    // A top-level node keeps its place among the others.
    if (node->parent != s.session->worldRoot) node->Attach(s.session->worldRoot);
    // Raised even when the node was already at top level and did not move.
    s.session->treeChanged = 1;
    return answerInt(m, 0);
}

int M3link(Machine* m) {
    Word args[3];
    SessionArg s;
    SceneNode* son = nullptr;
    if (!takeSessionAndNode(m, args, 3, &s, &son)) return answerNil(m);
    SceneNode* father = treeNodeArg(m, s, args[2]);
    if (!father) return answerNil(m);
    // Attach refuses a father that is the son or one of its descendants:
    // the tree would become a cycle.
    if (!son->Attach(father)) return answerNil(m);
    s.session->treeChanged = 1;
    return answerInt(m, 0);
}

int M3listOfBigFathers(Machine* m) {
    auto& h = Host();
    Word args[1];
    takeAllArgs(m, args, 1);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    // The session value stays on top of the stack while handles are made and entries go in below
    // it. It must be popped before Close, so that only the entries are left for the list.
    int status = h.HostPush(m, s.value);
    if (status != 0) return status;
    ScriptListBuilder list(m);
    for (TreeNode* c = s.session->worldRoot->firstChild; c; c = c->next) {
        status = list.PushBelowTop(handleWordOf(m, s.nodes, c));
        if (status != 0) return status;
    }
    h.HostPop(m);
    return list.Close();
}

int M3getObjType(Machine* m) {
    Word args[2];
    SessionArg s;
    SceneNode* node = nullptr;
    // Topologies are refused too: their kind is never answered.
    if (!takeSessionAndNode(m, args, 2, &s, &node)) return answerNil(m);
    switch (node->type) {
        // A light answers 2 when greyForm is 1 and 50 otherwise.
        case kObjLight:
            return answerInt(m, static_cast<LightNode*>(node)->greyForm == 1 ? int{kObjLight}
                                                                             : kKindColourLight);
        case kObjSound: {
            // A listener is a sound node whose sound carries the marker.
            const SoundObject* sound = static_cast<SoundNode*>(node)->soundObject;
            // A node without a sound counts as a plain sound: 60, where a listener gives 55.
            return answerInt(m, sound && sound->listenerMarker ? kKindListener : kKindSound);
        }
        default: return answerInt(m, node->type);
    }
}

namespace {

// The number in a row is the count of arguments its function takes, session included, and must
// agree with the signature beside it.
const NativeRow kTreeNativeRows[] = {
    native("M3getFather", M3getFather, 2, "fun [S3d H3d] H3d"),
    native("M3getFirstSon", M3getFirstSon, 2, "fun [S3d H3d] H3d"),
    native("M3getBrother", M3getBrother, 2, "fun [S3d H3d] H3d"),
    native("M3bigFather", M3bigFather, 2, "fun [S3d H3d] H3d"),
    native("M3isFather", M3isFather, 3, "fun [S3d H3d H3d] I"),
    native("M3unLink", M3unLink, 2, "fun [S3d H3d] I"),
    native("M3link", M3link, 3, "fun [S3d H3d H3d] I"),
    native("M3listOfBigFathers", M3listOfBigFathers, 1, "fun [S3d] [H3d r1]"),
    native("M3getObjType", M3getObjType, 2, "fun [S3d H3d] I"),
};

}  // namespace

NativeRows treeNativeRows() { return kTreeNativeRows; }
