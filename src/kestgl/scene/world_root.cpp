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

WorldRoot::WorldRoot(Session* ownerSession) : owner(ownerSession) {
    type = kObjWorldRoot;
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
