// The root of a session's tree, with the per-frame render lists and the
// storage the renderers keep between frames.
#pragma once

#include <memory>

#include "math/kmatrix.h"
#include "math/kvector.h"
#include "scene/ptr_array.h"
#include "scene/tree_node.h"

class CameraNode;
class SceneNode;
class Session;

// Per-kind node lists of the last frame's subtree; rebuilt when the tree
// changed or another root is rendered.
struct RenderLists {
    PtrArray<SceneNode> meshes;
    PtrArray<SceneNode> lights;
    PtrArray<SceneNode> cameras;
    PtrArray<SceneNode> shells;
    PtrArray<SceneNode> emitters;
    PtrArray<SceneNode> soundNodes;
    PtrArray<SceneNode> sprites;

    void FreeAll();
    // Drops a node from the list of its kind.
    void Remove(SceneNode* node);
    // Drops top and every node below it, keeping the others in order, in one
    // pass over the lists. False, with nothing changed, when the room for
    // it could not be had.
    bool RemoveSubtree(TreeNode* top);
};

// What a renderer keeps per root from one frame to the next (storage that
// would otherwise be allocated every frame); the renderer defines it.
struct RendererScratch {
    virtual ~RendererScratch() = default;
};

class WorldRoot : public TreeNode {
public:
    explicit WorldRoot(Session* owner);
    ~WorldRoot() override;

    // Deletes every node below the root and empties the lists; the root stays.
    void Clear();

    RenderLists renderLists;
    KVector3 defaultLightDir;
    // Owned by the software and the OpenGL renderer, opaque here.
    std::unique_ptr<RendererScratch> softwareScratch;
    std::unique_ptr<RendererScratch> openGLScratch;
    Session* owner;
    bool clearing = false;  // nodes deleted by Clear need not leave the lists one by one
    // Set while a subtree that already left the lists is deleted.
    bool subtreeUnlisted = false;
};

// Deletes a node, its following siblings and all their descendants; a parent
// goes before its children and no link is read from a deleted node.
void DeleteNodeChain(TreeNode* node);
