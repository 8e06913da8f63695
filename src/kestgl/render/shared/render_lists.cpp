// Per-kind node lists of the rendered subtree.
#include "render/shared/refresh.h"
#include "scene/object_type.h"

namespace {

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
    for (TreeNode* child = node ? node->firstChild : nullptr; child; child = child->next) {
        appendListed(world.renderLists, child);
        if (child->firstChild) CollectRenderLists(world, child);
    }
}

void RefreshRenderLists(Session& session, SceneNode* root) {
    if (!session.worldRoot) return;
    if (session.treeChanged || root != session.lastRenderedRoot) {
        BuildRenderLists(*session.worldRoot, root);
        session.treeChanged = 0;
        session.lastRenderedRoot = root;
    }
}
