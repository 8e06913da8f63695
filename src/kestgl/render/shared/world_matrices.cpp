// World matrices (in eye space during a frame), distance ranges and levels,
// eye-space vertices and normals.
#include <vector>

#include "render/shared/refresh.h"
#include "scene/object_type.h"
#include "scene/topology.h"
#include "scene/tree_walk.h"

namespace {

// The brothers the walk is still to visit, kept from one frame to the next.
std::vector<TreeNode*> gMatricesLater;

void chooseTopology(MeshNode& mesh, float d2) {
    if (!mesh.multiTopology) {
        mesh.activeTopology = mesh.topology;
        return;
    }
    // Levels are kept by descending squared distance: count those still
    // farther than the mesh. A NaN distance counts none, so draws nothing.
    const int n = mesh.levelDistances.count < mesh.levelTopologies.count
                      ? mesh.levelDistances.count
                      : mesh.levelTopologies.count;
    int i = 0;
    while (i < n && mesh.levelDistances.items[i] > d2) i++;
    mesh.activeTopology = i == 0 ? nullptr : mesh.levelTopologies.items[i - 1];
}

// One node's world matrix, scale, position, range flag and level of detail,
// from its father's matrix, scale and range flag.
void placeNode(SceneNode* node, const KMatrix& parentMatrix, float parentScale,
               bool parentInRange) {
    node->transform.Update();
    MatrixMultiply(parentMatrix, node->transform.localMatrix, node->worldMatrix);
    node->worldScale = node->transform.scale * parentScale;
    const float* m = node->worldMatrix.m;
    node->worldPosition.SetCoord(m[12], m[13], m[14]);
    const KVector3& p = node->worldPosition;
    const float d2 = p.x * p.x + p.y * p.y + p.z * p.z;
    const bool inRange = parentInRange && d2 >= node->nearRangeSquared &&
                         (d2 <= node->farRangeSquared || node->farRangeSquared < 0.0f);
    node->inRange = inRange ? 1 : 0;
    if (node->type == kObjMesh) chooseTopology(*static_cast<MeshNode*>(node), d2);
}

}  // namespace

void UpdateWorldMatrices(const SceneNode* camera, SceneNode* node, const KMatrix& parentMatrix,
                         float parentScale, bool parentInRange) {
    if (!node) return;
    placeNode(node, parentMatrix, parentScale, parentInRange);
    if (!node->firstChild) return;
    if (node == camera) {
        // What hangs on the camera stays fixed in eye space.
        const KMatrix identity;
        UpdateChildMatrices(camera, node, identity, 1.0f, node->inRange != 0);
    } else {
        UpdateChildMatrices(camera, node, node->worldMatrix, node->worldScale, node->inRange != 0);
    }
}

void UpdateChildMatrices(const SceneNode* camera, TreeNode* node, const KMatrix& parentMatrix,
                         float parentScale, bool parentInRange) {
    const KMatrix identity;
    // Fathers come before their sons, so each son is placed from its
    // father's fresh values; a node of no positioned kind is passed over
    // with its subtree.
    WalkDescendants(node, gMatricesLater, [&](TreeNode* child) {
        if (!IsPositionedType(child->type)) return false;
        auto* n = static_cast<SceneNode*>(child);
        const TreeNode* father = child->parent;
        if (father == node) {
            placeNode(n, parentMatrix, parentScale, parentInRange);
        } else {
            const auto* f = static_cast<const SceneNode*>(father);
            if (f == camera) {
                placeNode(n, identity, 1.0f, f->inRange != 0);
            } else {
                placeNode(n, f->worldMatrix, f->worldScale, f->inRange != 0);
            }
        }
        return true;
    });
}

void TransformMeshVertices(WorldRoot& world) {
    for (SceneNode* node : world.renderLists.meshes)
        TransformVertices(*static_cast<MeshNode*>(node));
}

void TransformVertices(MeshNode& mesh) {
    const Topology* t = mesh.activeTopology;
    std::vector<KVector3>& positions = mesh.positions;
    const int n = t ? t->UsableVertexCount() : 0;
    if (n == 0) {
        positions.clear();
        return;
    }
    positions.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        TransformPointInto(mesh.worldMatrix, t->vertices[i].position, positions[i]);
    }
}

void UpdateMeshNormals(WorldRoot& world, bool hardware) {
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        mesh->normalsReady = 0;
        Topology* t = mesh->activeTopology;
        if (!t) continue;
        if (t->parentLinked) {
            // From this frame's positions, so already in eye space.
            t->ComputeLinkedFaceNormals(mesh);
            t->ComputeVertexNormals();
        }
        // An OpenGL frame draws an unlinked topology with the world matrix
        // loaded, from its lists or face by face: no eye normals needed.
        if (!hardware || t->parentLinked) {
            TransformNormals(*mesh);
            mesh->normalsReady = 1;
        }
    }
}

void TransformNormals(MeshNode& mesh) {
    const Topology* t = mesh.activeTopology;
    std::vector<KVector3>& faceNormals = mesh.faceNormals;
    std::vector<KVector3>& vertexNormals = mesh.vertexNormals;
    const int faceCount = t ? t->UsableFaceCount() : 0;
    const int vertexCount = t ? t->UsableVertexCount() : 0;
    if (faceCount == 0 || vertexCount == 0) {
        faceNormals.clear();
        vertexNormals.clear();
        return;
    }
    faceNormals.resize(static_cast<std::size_t>(faceCount));
    vertexNormals.resize(static_cast<std::size_t>(vertexCount));
    if (t->parentLinked) {
        for (int i = 0; i < faceCount; i++) faceNormals[i] = t->faces[i].normal;
        for (int i = 0; i < vertexCount; i++) vertexNormals[i] = t->vertices[i].normal;
    } else {
        for (int i = 0; i < faceCount; i++) {
            faceNormals[i] = RotateVector(mesh.worldMatrix, t->faces[i].normal);
        }
        for (int i = 0; i < vertexCount; i++) {
            vertexNormals[i] = RotateVector(mesh.worldMatrix, t->vertices[i].normal);
        }
    }
    // OpenGL normalises them itself (GL_NORMALIZE); the software renderer
    // needs unit normals for its light levels.
    if (mesh.owner && !mesh.owner->openGL) {
        for (KVector3& v : faceNormals) v.Normalize();
        for (KVector3& v : vertexNormals) v.Normalize();
    }
}

KVector3 EyeVertexNormal(const MeshNode& mesh, int i) {
    if (mesh.normalsReady && i >= 0 && static_cast<std::size_t>(i) < mesh.vertexNormals.size()) {
        return mesh.vertexNormals[i];
    }
    const Topology& t = *mesh.activeTopology;
    const KVector3& n = t.vertices[static_cast<std::size_t>(i)].normal;
    // Linked topologies hold eye-space normals already.
    return t.parentLinked ? n : RotateVector(mesh.worldMatrix, n);
}
