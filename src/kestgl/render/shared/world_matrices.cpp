// World matrices (in eye space during a frame), distance ranges and levels,
// eye-space vertices and normals.
#include <emmintrin.h>

#include <cstddef>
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

namespace {

// Four vectors of `stride` bytes apart from `first` as the columns x, y, z.
struct Four {
    __m128 x, y, z;
};
// The four vectors of loadFour at i + kAhead of n, asked for before they
// are needed: strided through large records, they come from memory.
constexpr int kAhead = 32;
inline void prefetchFour(const char* first, std::size_t stride, int i, int n) {
    if (i + kAhead + 4 > n) return;
    const char* p = first + static_cast<std::size_t>(i + kAhead) * stride;
    for (int k = 0; k < 4; k++) _mm_prefetch(p + k * stride, _MM_HINT_T0);
}
inline Four loadFour(const char* first, std::size_t stride) {
    __m128 a = _mm_load_ps(reinterpret_cast<const float*>(first));
    __m128 b = _mm_load_ps(reinterpret_cast<const float*>(first + stride));
    __m128 c = _mm_load_ps(reinterpret_cast<const float*>(first + 2 * stride));
    __m128 d = _mm_load_ps(reinterpret_cast<const float*>(first + 3 * stride));
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c};
}
// Stored as four KVector3 with a zero pad, as their constructor leaves it.
inline void storeFour(const Four& v, KVector3* out) {
    __m128 a = v.x, b = v.y, c = v.z, d = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_store_ps(&out[0].x, a);
    _mm_store_ps(&out[1].x, b);
    _mm_store_ps(&out[2].x, c);
    _mm_store_ps(&out[3].x, d);
}

// The rotation rows of a matrix, each element in all four lanes.
struct Rows {
    __m128 m[12];
};
inline Rows rowsOf(const KMatrix& mat) {
    Rows r;
    for (int i = 0; i < 12; i++) r.m[i] = _mm_set1_ps(mat.m[i]);
    return r;
}
// RotateVector's sums, in its order, four vectors at a time.
inline Four rotateFour(const Rows& r, const Four& v) {
    const __m128* m = r.m;
    return {
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0], v.x), _mm_mul_ps(m[4], v.y)), _mm_mul_ps(m[8], v.z)),
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[1], v.x), _mm_mul_ps(m[5], v.y)), _mm_mul_ps(m[9], v.z)),
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[2], v.x), _mm_mul_ps(m[6], v.y)),
                   _mm_mul_ps(m[10], v.z))};
}
// KVector3::Normalize four at a time: the length's square summed in its
// order, its square root, 1 for a length within 1e-6 of 0 (compared in
// double precision there: the float bound below is the first float above
// 1e-6), and each component times the reciprocal.
inline Four normalizeFour(const Four& v) {
    const __m128 squared =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
    __m128 length = _mm_sqrt_ps(squared);
    const __m128 bound = _mm_castsi128_ps(_mm_set1_epi32(0x358637BE));
    const __m128 negativeBound = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0xB58637BEu)));
    const __m128 tiny =
        _mm_and_ps(_mm_cmpgt_ps(length, negativeBound), _mm_cmplt_ps(length, bound));
    length = _mm_or_ps(_mm_andnot_ps(tiny, length), _mm_and_ps(tiny, _mm_set1_ps(1.0f)));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
    return {_mm_mul_ps(v.x, inverse), _mm_mul_ps(v.y, inverse), _mm_mul_ps(v.z, inverse)};
}

// Rotated (and normalised when asked) vectors of `stride` bytes apart from
// `first` into out[0..n).
void rotateAll(const KMatrix& matrix, const char* first, std::size_t stride, int n, bool normalise,
               KVector3* out) {
    const Rows r = rowsOf(matrix);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        prefetchFour(first, stride, i, n);
        Four v = rotateFour(r, loadFour(first + i * stride, stride));
        if (normalise) v = normalizeFour(v);
        storeFour(v, out + i);
    }
    for (; i < n; i++) {
        const KVector3& v = *reinterpret_cast<const KVector3*>(first + i * stride);
        out[i] = RotateVector(matrix, v);
        if (normalise) out[i].Normalize();
    }
}

}  // namespace

void TransformVertices(MeshNode& mesh) {
    const Topology* t = mesh.activeTopology;
    std::vector<KVector3>& positions = mesh.positions;
    const int n = t ? t->UsableVertexCount() : 0;
    if (n == 0) {
        positions.clear();
        return;
    }
    positions.resize(static_cast<std::size_t>(n));
    // TransformPointInto's sums, in its order, four vertices at a time.
    const Rows r = rowsOf(mesh.worldMatrix);
    const __m128 tx = _mm_set1_ps(mesh.worldMatrix.m[12]);
    const __m128 ty = _mm_set1_ps(mesh.worldMatrix.m[13]);
    const __m128 tz = _mm_set1_ps(mesh.worldMatrix.m[14]);
    const char* first = reinterpret_cast<const char*>(&t->vertices[0].position);
    constexpr std::size_t stride = sizeof(Vertex);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        prefetchFour(first, stride, i, n);
        const Four p = rotateFour(r, loadFour(first + i * stride, stride));
        storeFour({_mm_add_ps(p.x, tx), _mm_add_ps(p.y, ty), _mm_add_ps(p.z, tz)}, &positions[i]);
    }
    for (; i < n; i++) {
        TransformPointInto(mesh.worldMatrix, t->vertices[i].position, positions[i]);
    }
}

void UpdateMeshNormals(WorldRoot& world, bool hardware) {
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        mesh->normalsReady = 0;
        mesh->faceNormalsLeft = 0;
        Topology* t = mesh->activeTopology;
        if (!t) continue;
        if (t->parentLinked) {
            // From this frame's positions, so already in eye space.
            t->ComputeLinkedFaceNormals(mesh);
            t->ComputeVertexNormals();
        }
        // An OpenGL frame draws an unlinked topology with the world matrix
        // loaded, from its lists or face by face: no eye normals needed.
        if (t->parentLinked) {
            TransformNormals(*mesh);
            mesh->normalsReady = 1;
        } else if (!hardware) {
            // The software set-up reads each face as it turns its normal,
            // instead of every face twice.
            TransformVertexNormals(*mesh);
            mesh->normalsReady = 1;
        }
    }
}

void TransformVertexNormals(MeshNode& mesh) {
    const Topology* t = mesh.activeTopology;
    const int faceCount = t ? t->UsableFaceCount() : 0;
    const int vertexCount = t ? t->UsableVertexCount() : 0;
    mesh.faceNormals.clear();
    if (faceCount == 0 || vertexCount == 0 || t->parentLinked) {
        TransformNormals(mesh);
        return;
    }
    mesh.vertexNormals.resize(static_cast<std::size_t>(vertexCount));
    rotateAll(mesh.worldMatrix, reinterpret_cast<const char*>(&t->vertices[0].normal),
              sizeof(Vertex), vertexCount, NormalisesNormals(mesh), mesh.vertexNormals.data());
    mesh.faceNormalsLeft = 1;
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
    const bool normalise = NormalisesNormals(mesh);
    if (t->parentLinked) {
        for (int i = 0; i < faceCount; i++) faceNormals[i] = t->faces[i].normal;
        for (int i = 0; i < vertexCount; i++) vertexNormals[i] = t->vertices[i].normal;
        if (normalise) {
            for (KVector3& v : faceNormals) v.Normalize();
            for (KVector3& v : vertexNormals) v.Normalize();
        }
        return;
    }
    rotateAll(mesh.worldMatrix, reinterpret_cast<const char*>(&t->faces[0].normal), sizeof(Face),
              faceCount, normalise, faceNormals.data());
    rotateAll(mesh.worldMatrix, reinterpret_cast<const char*>(&t->vertices[0].normal),
              sizeof(Vertex), vertexCount, normalise, vertexNormals.data());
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
