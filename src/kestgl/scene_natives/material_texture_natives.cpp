#include <cstdlib>
#include <unordered_set>

#include "host/native_table.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/texture_file.h"
#include "scene/topology.h"
#include "scene/tree_walk.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

namespace {

void loadSlot(Material* material, Texture* t, MaterialFlag layer) {
    if (!t) return;
    if (t->loaded && !t->pending) {
        // Read and prepared already: nothing is read again.
        if (t->changed) material->changed = 1;
        return;
    }
    std::free(t->source);
    t->source = nullptr;
    std::free(t->working);
    t->working = nullptr;
    t->keyOn = 0;
    const PackageFile file = OpenTextureFile(t->fileName);
    if (!file.Resolved() || !t->Load(file)) return;
    t->ApplyEffects();
    t->Upload();
    material->flags |= layer;
    material->changed = 1;
    t->changed = 1;
}

// Reads the image of each texture slot of the material that has none yet or
// is waiting for its effects; sets the slot's layer flag when it loads.
void loadMaterialTextures(Material* material) {
    loadSlot(material, material->texture, kMatTextured);
    loadSlot(material, material->textureBis, kMatTexturedBis);
}

// loadMaterialTextures on each distinct material of the topology's faces, in
// the order of their first face.
void fillTopologyMaterials(const Topology* topology) {
    if (!topology) return;
    // The faces, not the render groups: software sessions never build
    // groups, and a material change leaves them stale until the next frame.
    std::unordered_set<const Material*> seen;
    const int faces = topology->UsableFaceCount();
    for (int i = 0; i < faces; i++) {
        Material* material = topology->faces[i].material;
        if (material && seen.insert(material).second) loadMaterialTextures(material);
    }
}

// The topologies a mesh shows: its levels in multi-topology mode, else its
// active topology.
template <class Visit>
void forEachMeshTopology(const MeshNode* mesh, Visit visit) {
    if (mesh->multiTopology) {
        for (Topology* t : mesh->levelTopologies) visit(t);
    } else {
        visit(mesh->activeTopology);
    }
}

void fillMesh(const MeshNode* mesh) { forEachMeshTopology(mesh, fillTopologyMaterials); }

void markFilled(Session* s) {
    s->materialsChanged = 1;
    s->texturesChanged = 1;
}

int M3fillMat(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    if (!material) return a.refuse();
    loadMaterialTextures(material);
    markFilled(s.session);
    return a.answerInt(0);
}

int M3fillMatObj(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const SceneNode* node = a.object(1, treeNodesOf(s));
    if (!node || node->type != kObjMesh) return a.refuse();
    const auto* mesh = static_cast<const MeshNode*>(node);
    if (!mesh->multiTopology && !mesh->activeTopology) return a.refuse();
    fillMesh(mesh);
    markFilled(s.session);
    return a.answerInt(0);
}

int M3recursFillMatObj(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* top = a.object(1, treeNodesOf(s));
    if (!top) return a.refuse();
    // The node itself, then every mesh below it; other kinds are walked.
    auto fillIfMesh = [](TreeNode* node) {
        if (node->type == kObjMesh) fillMesh(static_cast<MeshNode*>(node));
    };
    fillIfMesh(top);
    ForEachDescendant(top, fillIfMesh);
    markFilled(s.session);
    return a.answerInt(0);
}

const NativeRow kMaterialTextureNativeRows[] = {
    native<M3fillMat, 2>(
        "M3fillMat", "fun [S3d HMat3d] I",
        "Reads the image files of the material's two textures that have none yet or wait for a "
        "fill (after M3renameTexture), and sets MAT_TEXTURED or MAT_TEXTURED_BIS for each one "
        "read; a texture whose file cannot be found or read is skipped silently. Answers 0."),
    native<M3fillMatObj, 2>("M3fillMatObj", "fun [S3d H3d] I",
                            "M3fillMat for every material of the mesh's faces (of each distance "
                            "level in MESH_MULTI_TOPO mode). Answers 0; nil for a node that is no "
                            "mesh, or a mesh without a topology."),
    native<M3recursFillMatObj, 2>(
        "M3recursFillMatObj", "fun [S3d H3d] I",
        "M3fillMat for every material of the faces of the node, when it is a mesh, and of every "
        "mesh below it; other nodes are walked through. Answers 0."),
};

}  // namespace

NativeRows materialTextureNativeRows() { return kMaterialTextureNativeRows; }
