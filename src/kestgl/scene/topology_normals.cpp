// Face and vertex normals of a topology.
#include "scene/mesh_node.h"
#include "scene/topology.h"

namespace {

// (P2 - P1) x (P0 - P1): counter-clockwise faces look to the front.
KVector3 faceNormal(const KVector3& p0, const KVector3& p1, const KVector3& p2) {
    // The result is not normalised: its length is twice the triangle's area. P0 (0,0,0), P1
    // (1,0,0), P2 (0,1,0) give a = (-1,1,0), b = (-1,0,0) and the normal (0,0,1).
    const KVector3 a = SubVector3(p2, p1);
    const KVector3 b = SubVector3(p0, p1);
    return KVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace

void Topology::ComputeFaceNormals() {
    const int n = UsableVertexCount();
    const int count = UsableFaceCount();
    for (int i = 0; i < count; i++) {
        Face& f = faces[i];
        if (!f.CornersWithin(n)) {
            f.normal.SetNull();
            continue;
        }
        f.normal = faceNormal(vertices[f.indices[0]].position, vertices[f.indices[1]].position,
                              vertices[f.indices[2]].position);
    }
}

// Reads the face normals as they stand, so those must be computed first. They keep the length
// faceNormal gave them, so larger faces weigh more in the sums.
void Topology::ComputeVertexNormals() {
    const int n = UsableVertexCount();
    for (int i = 0; i < n; i++) vertices[i].normal.SetNull();
    const int count = UsableFaceCount();
    for (int i = 0; i < count; i++) {
        const Face& f = faces[i];
        if (f.HasNegativeIndex()) continue;
        if (!f.linked && !f.CornersWithin(n)) continue;
        for (int k = 0; k < 3; k++) {
            // A linked face may have corners past the own vertices, and only those corners are
            // left out: with n = 4, indices 2, 3, 7 add to vertices 2 and 3.
            if (f.indices[k] < n) vertices[f.indices[k]].normal += f.normal;
        }
    }
    for (int i = 0; i < n; i++) {
        // The squared length is compared, so sums shorter than about 0.0003 become zero; longer
        // ones are not normalised here.
        if (vertices[i].normal.SqLength() < 1e-7f) vertices[i].normal.SetNull();
    }
}

void Topology::ComputeLinkedFaceNormals(MeshNode* mesh) {
    if (!mesh || mesh->activeTopology != this) return;
    const int n = UsableVertexCount();
    const int count = UsableFaceCount();
    for (int i = 0; i < count; i++) {
        Face& f = faces[i];
        const KVector3* p[3] = {nullptr, nullptr, nullptr};
        // Stops at the first corner without a position: the later pointers stay null, which sends
        // the face to the zero normal below.
        for (int k = 0; k < 3 && (k == 0 || p[k - 1]); k++) {
            if (f.linked) {
                const LinkedVertex v = ResolveLinkedVertex(mesh, f.indices[k]);
                p[k] = v.mesh ? v.mesh->PositionAt(v.index) : nullptr;
            } else if (f.indices[k] >= 0 && f.indices[k] < n) {
                p[k] = mesh->PositionAt(f.indices[k]);
            }
        }
        if (p[0] && p[1] && p[2])
            f.normal = faceNormal(*p[0], *p[1], *p[2]);
        else
            f.normal.SetNull();
    }
}
