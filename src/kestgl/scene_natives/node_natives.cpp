/*
 * Script natives that create shells, delete subtrees, find nodes by name and read names, with the
 * table that publishes them and the node kind constants. A call first resolves its session
 * argument, then reaches nodes through that session's handle table or its tree, and refuses when
 * an argument does not resolve. Creation and deletion both change the tree below the session's
 * world root, so each raises treeChanged before answering. The handle is bound as the last step of
 * creation and unbound after the node is gone in deletion.
 */
#include <cstring>
#include <new>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "host/native_table.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "scene/tree_walk.h"
#include "scene_natives/engine_rows.h"

namespace {

int M3createShell(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    auto* shell = new (std::nothrow) ShellNode(s.session);
    // A valid session without memory for the node answers nil; refuse is kept for a bad argument.
    if (!shell) return a.answerNil();
    shell->Attach(s.session->worldRoot);
    shell->transform.Update();
    shell->transform.m3dScale = 100.0f;
    s.session->treeChanged = 1;
    return answerNewHandle(a, newNodeHandle(a.machine(), shell, s.nodes));
}

int M3delObj(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    // Filled in by the lookup below along with the node.
    BlockHandle handle = -1;
    SceneNode* node = a.object(1, treeNodesOf(s, &handle));
    // The node is looked up through the session, so this one test stands for both arguments.
    if (!node) return a.refuse();
    // Each node's destructor drops it from the session's camera, listener,
    // last rendered root and render lists.
    deleteNodeSubtree(a.machine(), s.nodes, node);
    // From here on `node` points at a deleted object, so the handle has to come from the value
    // saved by the lookup.
    unbindHandle(a.machine(), s.nodes, handle);
    s.session->treeChanged = 1;
    return a.answerInt(0);
}

// The whole tree is walked with no early exit, because a newer node of the same name may sit
// anywhere in it.
int M3getObj(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const char* name = a.checkString(1);
    if (!s || !name) return a.refuse();
    // Names need not be unique: the newest node of the name wins.
    const TreeNode* kept = nullptr;
    ForEachDescendant(s.session->worldRoot, [&](TreeNode* node) {
        // The comparison is exact, so case matters. Nodes that are not of a positioned type are
        // passed over even when their name matches.
        if (!IsPositionedType(node->type) || std::strcmp(node->name.c_str(), name) != 0) return;
        // With two nodes named "door" and serial ids 4 and 9, the one with 9 is kept whichever the
        // walk meets first.
        if (!kept || node->serialId > kept->serialId) kept = node;
    });
    // When nothing matched, `kept` is still null and the script gets nil.
    return a.answer(handleWordOf(a.machine(), s.nodes, kept));
}

// Unlike M3delObj, the lookup here takes topology handles too, since both kinds of object carry a
// name.
int M3objName(NativeArgs& a) {
    // A nil or released handle has no name to give: nil, never a null text.
    const NamedObject* object = a.object(1, nodesOrTopologiesOf(a.object(0, kSessions)));
    if (!object) return a.refuse();
    return a.answerString(object->name.c_str());
}

// The number in each native row is its argument count and must agree with the signature string
// beside it. M3objName is marked Pushed because its answer is a newly built string. The kinds
// scripts see are finer than the nodes' type tags: a sound node, for one, answers as a listener or
// as a sound by what it carries.
const NativeRow kNodeNativeRows[] = {
    constant("M3_MESH", tark::IntValue(kObjMesh), "I",
             "Node kind answered by M3getObjType: a mesh."),
    constant("M3_CAM", tark::IntValue(kObjCamera), "I", "Node kind of M3getObjType: a camera."),
    constant("M3_LIGHT", tark::IntValue(kObjLight), "I",
             "Node kind of M3getObjType: a grey light (M3createLight, a \"light\" block)."),
    constant("M3_SHELL", tark::IntValue(kObjShell), "I",
             "Node kind of M3getObjType: a shell, an empty group node."),
    constant(
        "M3_TOPO", tark::IntValue(kObjTopology), "I",
        "The topology kind. M3getObjType never answers it: it answers nil for a topology handle."),
    constant("M3_COLL", tark::IntValue(kObjCollision), "I",
             "Node kind of M3getObjType: a collision node."),
    constant("M3_SPRITE", tark::IntValue(kObjSprite), "I", "Node kind of M3getObjType: a sprite."),
    constant("M3_ANIM", tark::IntValue(kObjAnim), "I",
             "Node kind of M3getObjType: an animation node."),
    constant(
        "M3_COLOR_LIGHT", tark::IntValue(kKindColourLight), "I",
        "Node kind of M3getObjType: a colour light (M3createColorLight, a \"colorlight\" block)."),
    constant("M3_PARTICLE", tark::IntValue(kObjEmitter), "I",
             "Node kind of M3getObjType: a particle emitter."),
    constant("M3_LISTENER", tark::IntValue(kKindListener), "I",
             "Node kind of M3getObjType: a sound node that carries the 3D listener."),
    constant("M3_SOUND", tark::IntValue(kKindSound), "I",
             "Node kind of M3getObjType: a sound node that carries a sound."),
    native<M3createShell, 1>("M3createShell", "fun [S3d] H3d",
                             "Makes a shell, an empty group node, as the newest top-level node (at "
                             "the origin, unturned, natural size) and answers its handle."),
    native<M3delObj, 2>(
        "M3delObj", "fun [S3d H3d] I",
        "Deletes the node and its whole subtree and releases all their handles (M3isValidObj then "
        "answers 1 for them). The topologies, materials and textures they used stay in the "
        "session. Answers 0; nil for a topology handle."),
    native<M3getObj, 2>("M3getObj", "fun [S3d S] H3d",
                        "Answers the handle of the node of that name (compared byte for byte); "
                        "when several share it, the newest. Nil when no node has it. Only nodes "
                        "are searched: topologies, materials and textures have their own lookups."),
    native<M3objName, 2, AnswerForm::Pushed>("M3objName", "fun [S3d H3d] S",
                                             "Answers the name of a node or a topology as a new "
                                             "string (the empty string when it has none)."),
};

}  // namespace

// The table has static storage, so its rows last as long as the program.
NativeRows nodeNativeRows() { return kNodeNativeRows; }
