// Per-kind node lists of the rendered subtree.
#include <vector>

#include "render/shared/refresh.h"
#include "scene/object_type.h"
#include "scene/tree_walk.h"

namespace {

// The brothers the walk is still to visit, kept from one walk to the next.
std::vector<TreeNode*> gListsLater;

PtrArray<SceneNode>* listOfKind(RenderLists& lists, int type) {
    switch (type) {
        case kObjMesh: return &lists.meshes;
        case kObjLight: return &lists.lights;
        case kObjCamera: return &lists.cameras;
        case kObjShell: return &lists.shells;
        case kObjEmitter: return &lists.emitters;
        case kObjSound: return &lists.soundNodes;
        case kObjSprite: return &lists.sprites;
        default: return nullptr;
    }
}

void appendListed(RenderLists& lists, TreeNode* node) {
    PtrArray<SceneNode>* list = listOfKind(lists, node->type);
    // Only positioned kinds have a list, so the cast is safe.
    if (list) list->Append(static_cast<SceneNode*>(node));
}

}  // namespace

void BuildRenderLists(WorldRoot& world, SceneNode* root) {
    RenderLists& renderLists = world.renderLists;
    // Storage is kept: the lists are refilled to about the same size.
    renderLists.meshes.count = 0;
    renderLists.lights.count = 0;
    renderLists.cameras.count = 0;
    renderLists.shells.count = 0;
    renderLists.emitters.count = 0;
    renderLists.soundNodes.count = 0;
    renderLists.sprites.count = 0;
    if (!root) return;
    appendListed(renderLists, root);
    CollectRenderLists(world, root);
}

void CollectRenderLists(WorldRoot& world, TreeNode* node) {
    RenderLists& lists = world.renderLists;
    WalkDescendants(node, gListsLater, [&](TreeNode* n) {
        appendListed(lists, n);
        return true;
    });
}

void RefreshRenderLists(Session& session, SceneNode* root) {
    if (!session.worldRoot) return;
    if (session.treeChanged || root != session.lastRenderedRoot) {
        BuildRenderLists(*session.worldRoot, root);
        session.treeChanged = 0;
        session.lastRenderedRoot = root;
    }
}
