#include "scene/world_root.h"

#include "scene/object_type.h"
#include "scene/scene_node.h"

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
        case OBJ_MESH: list = &meshes; break;
        case OBJ_LIGHT: list = &lights; break;
        case OBJ_CAMERA: list = &cameras; break;
        case OBJ_SHELL: list = &shells; break;
        case OBJ_EMITTER: list = &emitters; break;
        case OBJ_SOUND: list = &soundNodes; break;
        case OBJ_SPRITE: list = &sprites; break;
        default: return;
    }
    // Removing keeps the others in order for whoever reads the list before
    // the next rebuild.
    int i = list->IndexOf(node);
    if (i < 0) return;
    for (int j = i + 1; j < list->count; j++) list->items[j - 1] = list->items[j];
    list->count--;
}

WorldRoot::WorldRoot(Session* ownerSession) : owner(ownerSession) {
    type = OBJ_WORLD_ROOT;
    defaultLightDir.SetNull();
}

WorldRoot::~WorldRoot() { Clear(); }

void DeleteNodeChain(TreeNode* node) {
    while (node) {
        TreeNode* child = node->firstChild;
        TreeNode* next = node->next;
        delete node;
        DeleteNodeChain(child);
        node = next;
    }
}

void WorldRoot::Clear() {
    clearing = true;
    renderLists.FreeAll();
    DeleteNodeChain(firstChild);
    firstChild = nullptr;
    renderLists.FreeAll();
    clearing = false;
}
