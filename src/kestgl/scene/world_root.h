// The root of a session's tree, with the per-frame render lists and the work
// vectors of the renderers.
#pragma once

#include <vector>

#include "math/kmatrix.h"
#include "math/kvector.h"
#include "render/soft_types.h"
#include "render/transparent_item.h"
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
};

class WorldRoot : public TreeNode {
public:
    explicit WorldRoot(Session* owner);
    ~WorldRoot() override;

    // Deletes every node below the root and empties the lists; the root stays.
    void Clear();

    // Per-frame work (defined with the renderer).
    // Refills the seven lists from the root (listed itself when of a listed
    // kind) and its subtree in pre-order.
    void BuildRenderLists(SceneNode* root);
    void CollectRenderLists(TreeNode* node);
    // World matrix, scale, position, in-range flag and (meshes) active
    // topology of node and its subtree; the children of `camera` are placed
    // from the identity.
    void UpdateWorldMatrices(const SceneNode* camera, SceneNode* node, const KMatrix& parentMatrix,
                             float parentScale, bool parentInRange);
    void UpdateChildMatrices(const SceneNode* camera, TreeNode* node, const KMatrix& parentMatrix,
                             float parentScale, bool parentInRange);
    void TransformMeshVertices();
    // Eye-space normals of the listed meshes that need them (all of them
    // when hardware is false).
    void UpdateMeshNormals(bool hardware);
    // Visible flag of every listed mesh from its range flag, its active
    // topology and (perspective only) its box against the view frustum.
    void CullMeshes(const CameraNode* camera, float viewportWidth, float viewportHeight,
                    bool orthographic);

    // OpenGL sprite passes over the sprite list; roll is the camera's world
    // angle about Z in degrees.
    void DrawSpritesBase(float roll);
    void DrawSpritesSecondLayer(float roll);
    void DrawSpritesLit(float roll);
    // Lights of the light list, or the default light; with the modelview
    // matrix at the identity.
    void SetupLightsGL(const KMatrix& view);
    // Blended faces and transparent sprites, sorted by depth.
    void DrawTransparent(const CameraNode* camera);

    RenderLists renderLists;
    KVector3 defaultLightDir;
    // Software renderer: this frame's polygons (sized once per frame, so the
    // buckets can point into it), one list head per screen row, the active list.
    std::vector<SoftPolygon> softPolygons;
    std::vector<SoftPolygon*> rowBuckets;
    SoftPolygon* activePolygons = nullptr;
    // Sorted transparent pass: this frame's items (storage kept between
    // frames), pointers to them in drawing order, the sort's range stack.
    std::vector<TransparentItem> transparentItems;
    std::vector<TransparentItem*> transparentOrder;
    std::vector<int> sortStack;
    Session* owner;
    bool clearing = false;  // nodes deleted by Clear need not leave the lists one by one
};

// Deletes a node, its following siblings and all their descendants; a parent
// goes before its children and no link is read from a deleted node.
void DeleteNodeChain(TreeNode* node);
