/*
 * Keeps the per-type render lists in step with the scene tree and tears the tree down. The lists
 * hold plain pointers to nodes, so a node or subtree has to leave them before it is deleted, or
 * they would dangle. Clearing the root therefore empties the lists first and then deletes its
 * descendants without recursion.
 */
#include "scene/world_root.h"

#include <algorithm>
#include <new>
#include <vector>

#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/tree_walk.h"

void RenderLists::FreeAll() {
    meshes.Free();
    lights.Free();
    cameras.Free();
    shells.Free();
    emitters.Free();
    soundNodes.Free();
    sprites.Free();
}

void RenderLists::Remove(SceneNode* node) {
    PtrArray<SceneNode>* list = nullptr;
    switch (node->type) {
        case kObjMesh: list = &meshes; break;
        case kObjLight: list = &lights; break;
        case kObjCamera: list = &cameras; break;
        case kObjShell: list = &shells; break;
        case kObjEmitter: list = &emitters; break;
        case kObjSound: list = &soundNodes; break;
        case kObjSprite: list = &sprites; break;
        default: return;
    }
    // Removing keeps the others in order for whoever reads the list before
    // the next rebuild.
    int i = list->IndexOf(node);
    if (i < 0) return;
    for (int j = i + 1; j < list->count; j++) list->items[j - 1] = list->items[j];
    list->count--;
}

bool RenderLists::RemoveSubtree(TreeNode* top) {
    PtrArray<SceneNode>* const lists[] = {&meshes,   &lights,     &cameras, &shells,
                                          &emitters, &soundNodes, &sprites};
    int listed = 0;
    for (const PtrArray<SceneNode>* list : lists) listed += list->count;
    if (listed == 0) return true;
    // One search per node would cost the length of the lists each.
    std::vector<const TreeNode*> gone;
    // The whole subtree is gathered before a list is changed, so running out of memory returns
    // false with the lists intact.
    try {
        gone.push_back(top);
        ForEachDescendant(top, [&](TreeNode* node) { gone.push_back(node); });
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::sort(gone.begin(), gone.end());
    for (PtrArray<SceneNode>* list : lists) {
        // Compacts in place: kept never passes i, and the order stays. A, B, C with B gone becomes
        // A, C with a count of 2.
        int kept = 0;
        for (int i = 0; i < list->count; i++) {
            SceneNode* node = list->items[i];
            if (!std::binary_search(gone.begin(), gone.end(), node)) list->items[kept++] = node;
        }
        list->count = kept;
    }
    return true;
}

WorldRoot::WorldRoot(Session* ownerSession) : owner(ownerSession) {
    type = kObjWorldRoot;
    defaultLightDir.SetNull();
}

WorldRoot::~WorldRoot() { Clear(); }

void DeleteNodeChain(TreeNode* node) {
    DisposeChain(node, [](TreeNode* n) { delete n; });
}

void WorldRoot::Clear() {
    clearing = true;
    renderLists.FreeAll();
    DeleteNodeChain(firstChild);
    // The chain is deleted by now; a link left here would be followed again by the next Clear,
    // which the destructor also runs.
    firstChild = nullptr;
    // Drops whatever was listed while the nodes were being deleted, since it could point at freed
    // memory.
    renderLists.FreeAll();
    clearing = false;
}
