/*
 * Keeps a copy of what a software frame's polygons were made from and tells whether a later frame
 * would feed in the same, bit for bit. SoftFrameIsStill is the cheap look: it compares projection,
 * meshes and matrices with those of its previous call. KeepSoftFrameInputs takes the full copy,
 * and SoftKeptPolygonsHold answers false until such a copy has been completed. These three walk
 * the drawn meshes in the same list order, so the kept arrays lie end to end and are matched by
 * running offsets.
 */
#include "render/soft/kept_frame.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <unordered_set>

#include "render/shared/refresh.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/world_root.h"

namespace {

// Bit for bit: a NaN equals itself, and -0 differs from +0.
template <class T>
bool sameBits(const T& a, const T& b) {
    // Padding bytes count too, so a type that has some must be filled the same way on both sides.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool sameArray(const T* a, const T* b, std::size_t n) {
    // An empty vector's data() may be null, which memcmp must not be given even for a length of 0.
    return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0;
}

// The projection as the polygons take it: everything but the lights pointer.
bool sameProjection(const SoftProjection& a, const SoftProjection& b) {
    return a.halfWidth == b.halfWidth && a.halfHeight == b.halfHeight &&
           sameBits(a.nearDistance, b.nearDistance) && sameBits(a.farDistance, b.farDistance) &&
           sameBits(a.fogStart, b.fogStart) && sameBits(a.focalX, b.focalX) &&
           sameBits(a.focalY, b.focalY) && a.orthographic == b.orthographic && a.wire == b.wire &&
           a.lightsIgnorePosition == b.lightsIgnorePosition;
}

bool sameLights(const SoftLightSet& a, const SoftLightSet& b) {
    if (a.none != b.none || a.ignorePosition != b.ignorePosition ||
        !sameArray(a.defaultDirection, b.defaultDirection, 3) || a.lights.size() != b.lights.size())
        return false;
    // The sizes were found equal above, so one index serves both. Lights are matched by position:
    // the same lights in another order count as changed.
    for (std::size_t i = 0; i < a.lights.size(); i++) {
        const SoftLight& p = a.lights[i];
        const SoftLight& q = b.lights[i];
        if (p.kind != q.kind || !sameBits(p.ambient, q.ambient) ||
            !sameBits(p.diffuse, q.diffuse) || !sameBits(p.reach, q.reach) ||
            !sameArray(p.direction, q.direction, 3) || !sameArray(p.position, q.position, 3))
            return false;
    }
    return true;
}

// The meshes the set-up draws from, in its order.
template <class Visit>
void forEachDrawnMesh(const WorldRoot& root, Visit visit) {
    // A visitor returns false to end the walk. The visible flags and active topologies must
    // already be this frame's, since they decide which meshes are met.
    for (SceneNode* node : root.renderLists.meshes) {
        const MeshNode* mesh = static_cast<const MeshNode*>(node);
        if (mesh->visible && mesh->activeTopology) {
            if (!visit(*mesh)) return;
        }
    }
}

SoftKeptMesh keptMeshOf(const MeshNode& mesh) {
    SoftKeptMesh k{};
    k.mesh = &mesh;
    k.topology = mesh.activeTopology;
    k.faces = static_cast<std::uint32_t>(mesh.activeTopology->UsableFaceCount());
    k.positions = static_cast<std::uint32_t>(mesh.positions.size());
    k.vertexNormals = static_cast<std::uint32_t>(mesh.vertexNormals.size());
    k.faceNormals = static_cast<std::uint32_t>(mesh.faceNormals.size());
    k.faceNormalsLeft = mesh.faceNormalsLeft;
    k.normalises = NormalisesNormals(mesh) ? 1 : 0;
    // With the face normals left, they are still to be turned by this matrix, so it is an input of
    // its own. Otherwise the kept arrays already hold its effect, and the field keeps its initial
    // value on both sides of a comparison.
    if (mesh.faceNormalsLeft) k.matrix = mesh.worldMatrix;
    return k;
}

// The linked flag is not kept: KeepSoftFrameInputs refuses linked faces, and sameFace fails a face
// that has become linked since.
SoftKeptFace keptFaceOf(const Face& face) {
    SoftKeptFace k{};
    k.normal[0] = face.normal.x;
    k.normal[1] = face.normal.y;
    k.normal[2] = face.normal.z;
    k.material = face.material;
    for (int c = 0; c < 3; c++) {
        k.indices[c] = face.indices[c];
        k.uv[c] = face.uv1[c];
    }
    return k;
}

SoftKeptMaterial keptMaterialOf(const Material& m) {
    SoftKeptMaterial k{};
    k.material = &m;
    k.flags = m.flags;
    k.colour = m.colour;
    k.transparency = m.transparency;
    k.blendTable = m.blendTable;
    k.texture = m.texture;
    // Without a texture these fields keep their initial values, so two untextured snapshots agree
    // in them.
    if (const Texture* t = m.texture) {
        k.softPixels = t->softPixels;
        k.width = t->width;
        k.height = t->height;
        k.loaded = t->loaded;
        k.keyRed = t->keyRed;
        k.keyGreen = t->keyGreen;
        k.keyBlue = t->keyBlue;
    }
    return k;
}

// The kept face is the face's normal (but its fourth word), material,
// indices and first coordinates as they lie in it, compared in four loads.
static_assert(offsetof(Face, normal) == 0 && offsetof(Face, material) == 16 &&
                  offsetof(Face, indices) == offsetof(Face, material) + 4 &&
                  offsetof(Face, uv1) == offsetof(Face, material) + 16 &&
                  offsetof(SoftKeptFace, material) == 12 && sizeof(SoftKeptFace) == 52 &&
                  sizeof(KUV) == 8,
              "a kept face lies in the face as it is kept");
inline bool sameFace(const Face& face, const SoftKeptFace& kept) {
    const char* a = reinterpret_cast<const char*>(&face);
    const char* b = reinterpret_cast<const char*>(&kept);
    auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i normal = _mm_cmpeq_epi8(load(a), load(b));
    // Past the normal the kept face lies 4 bytes lower, as it drops the normal's fourth word:
    // material and indices at 16 to 31 match 12 to 27, and the first coordinates from 32 match
    // those from 28.
    const __m128i x = _mm_and_si128(_mm_cmpeq_epi8(load(a + 16), load(b + 12)),
                                    _mm_cmpeq_epi8(load(a + 32), load(b + 28)));
    // The last 8 bytes are loaded alone: 16 from offset 44 would run to 60, beyond the 52 bytes of
    // a kept face.
    const __m128i tail = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 48)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 44)));
    // The mask 0x0FFF takes the 12 bytes of x, y and z. The next 4 are the fourth word in the face
    // but the material in the kept one, so they may differ.
    return !face.linked && (_mm_movemask_epi8(normal) & 0x0FFF) == 0x0FFF &&
           _mm_movemask_epi8(x) == 0xFFFF && (_mm_movemask_epi8(tail) & 0xFF) == 0xFF;
}

// Equal counts here are what keep the later array comparisons inside the kept arrays.
bool sameMesh(const SoftKeptMesh& a, const SoftKeptMesh& b) {
    return a.mesh == b.mesh && a.topology == b.topology && a.faces == b.faces &&
           a.positions == b.positions && a.vertexNormals == b.vertexNormals &&
           a.faceNormals == b.faceNormals && a.faceNormalsLeft == b.faceNormalsLeft &&
           a.normalises == b.normalises && sameBits(a.matrix, b.matrix);
}

}  // namespace

// Compares and records in one pass, so each call is measured against the one before, and the first
// finds no look and returns false. World matrices are in eye space, so a camera move shows in
// them. Edited vertices, materials and lights are not looked at; SoftKeptPolygonsHold compares
// those.
bool SoftFrameIsStill(SoftKeptFrame& kept, const WorldRoot& root,
                      const SoftProjection& projection) {
    bool still = kept.lookSet && sameProjection(kept.lookProjection, projection);
    std::size_t n = 0;
    forEachDrawnMesh(root, [&](const MeshNode& mesh) {
        if (n < kept.lookMeshes.size()) {
            still = still && kept.lookMeshes[n] == &mesh &&
                    sameBits(kept.lookMatrices[n], mesh.worldMatrix);
            kept.lookMeshes[n] = &mesh;
            kept.lookMatrices[n] = mesh.worldMatrix;
        } else {
            still = false;
            kept.lookMeshes.push_back(&mesh);
            kept.lookMatrices.push_back(mesh.worldMatrix);
        }
        n++;
        // The walk goes on after a difference, because the next call needs the complete list.
        return true;
    });
    // Catches meshes that dropped out: with three recorded and the first two met again, the walk
    // finds no difference but n is 2, not 3.
    still = still && n == kept.lookMeshes.size();
    kept.lookMeshes.resize(n);
    kept.lookMatrices.resize(n);
    kept.lookProjection = projection;
    kept.lookProjection.lights = nullptr;
    kept.lookSet = true;
    return still;
}

bool SoftKeptPolygonsHold(const SoftKeptFrame& kept, const WorldRoot& root,
                          const SoftProjection& projection, const SoftLightSet& lights,
                          int bucketCount) {
    if (!kept.valid || kept.bucketCount != bucketCount ||
        !sameProjection(kept.projection, projection) || !sameLights(kept.lights, lights))
        return false;
    // The meshes and their sizes first, then their contents.
    std::size_t n = 0;
    bool same = true;
    forEachDrawnMesh(root, [&](const MeshNode& mesh) {
        // The bound is tested first, so a mesh beyond the kept ones ends the walk as a difference.
        // Fewer meshes leave same true and are caught by the count below.
        same = n < kept.meshes.size() && sameMesh(kept.meshes[n], keptMeshOf(mesh));
        n++;
        return same;
    });
    if (!same || n != kept.meshes.size()) return false;
    // Where the current mesh starts in each kept array. After a first mesh of 8 positions, the
    // second is compared from element 8.
    std::size_t positions = 0, vertexNormals = 0, faceNormals = 0, faces = 0;
    forEachDrawnMesh(root, [&](const MeshNode& mesh) {
        const std::size_t p = mesh.positions.size(), v = mesh.vertexNormals.size();
        const std::size_t f = mesh.faceNormals.size();
        same = sameArray(mesh.positions.data(), kept.positions.data() + positions, p) &&
               sameArray(mesh.vertexNormals.data(), kept.vertexNormals.data() + vertexNormals, v) &&
               sameArray(mesh.faceNormals.data(), kept.faceNormals.data() + faceNormals, f);
        positions += p;
        vertexNormals += v;
        faceNormals += f;
        const Topology& t = *mesh.activeTopology;
        const int count = t.UsableFaceCount();
        const SoftKeptFace* keptFaces = kept.faces.data() + faces;
        for (int i = 0; i < count && same; i++) same = sameFace(t.faces[i], keptFaces[i]);
        faces += static_cast<std::size_t>(count);
        return same;
    });
    if (!same) return false;
    // Every kept material is still held by a face just compared, so it
    // can be read.
    for (const SoftKeptMaterial& m : kept.materials) {
        // A fresh snapshot is compared with the kept one, so a material or texture edited in place
        // is noticed though its pointer is the same.
        if (!sameBits(keptMaterialOf(*m.material), m)) return false;
    }
    return true;
}

bool KeepSoftFrameInputs(SoftKeptFrame& kept, const WorldRoot& root,
                         const SoftProjection& projection, const SoftLightSet& lights,
                         int bucketCount) {
    // Stays false until the copy is complete, so one given up halfway is never taken for a match.
    kept.valid = false;
    kept.projection = projection;
    // The lights are kept by value below, and sameProjection ignores this pointer, so none is held
    // beyond the frame.
    kept.projection.lights = nullptr;
    kept.bucketCount = bucketCount;
    kept.lights = lights;
    kept.meshes.clear();
    kept.positions.clear();
    kept.vertexNormals.clear();
    kept.faceNormals.clear();
    kept.faces.clear();
    kept.materials.clear();
    std::unordered_set<const Material*> seen;
    const Material* last = nullptr;
    bool linked = false;
    forEachDrawnMesh(root, [&](const MeshNode& mesh) {
        kept.meshes.push_back(keptMeshOf(mesh));
        kept.positions.insert(kept.positions.end(), mesh.positions.begin(), mesh.positions.end());
        kept.vertexNormals.insert(kept.vertexNormals.end(), mesh.vertexNormals.begin(),
                                  mesh.vertexNormals.end());
        kept.faceNormals.insert(kept.faceNormals.end(), mesh.faceNormals.begin(),
                                mesh.faceNormals.end());
        const Topology& t = *mesh.activeTopology;
        const int count = t.UsableFaceCount();
        for (int i = 0; i < count; i++) {
            const Face& face = t.faces[i];
            // Linked faces read another mesh's vertices, which the copy
            // does not hold.
            if (face.linked) {
                linked = true;
                // Ends the whole walk, not just this mesh; the arrays stay partly filled, but
                // valid remains false.
                return false;
            }
            kept.faces.push_back(keptFaceOf(face));
            const Material* m = face.material;
            // Runs of one material skip the set. For faces using A, A, B, A, the second A stops at
            // last, while the fourth face reaches the set and is refused there, leaving A and B
            // kept once each.
            if (m && m != last && seen.insert(m).second)
                kept.materials.push_back(keptMaterialOf(*m));
            last = m;
        }
        return true;
    });
    kept.valid = !linked;
    return kept.valid;
}

// The kept frame exists from construction on, so ForgetKeptPolygons can use it without a null
// test.
SoftScratch::SoftScratch() : kept(std::make_unique<SoftKeptFrame>()) {}
SoftScratch::~SoftScratch() = default;

// Drops both records by their flags alone, leaving the arrays allocated. The next SoftFrameIsStill
// returns false and starts a new look; SoftKeptPolygonsHold fails until inputs are kept again.
void ForgetKeptPolygons(WorldRoot& root) {
    SoftScratch& scratch = SoftScratchOf(root);
    scratch.kept->valid = false;
    scratch.kept->lookSet = false;
}
