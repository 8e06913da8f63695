// Display lists and normals of a topology.
#include <GL/gl.h>

#include "scene/mesh_node.h"
#include "scene/topology.h"
#include "scene/topology_draw.h"

namespace {

// (P2 - P1) x (P0 - P1): counter-clockwise faces look to the front.
KVector3 faceNormal(const KVector3& p0, const KVector3& p1, const KVector3& p2) {
    const KVector3 a = SubVector3(p2, p1);
    const KVector3 b = SubVector3(p0, p1);
    return KVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The topology's own vertices and normals, in its own coordinates. A face
// is checked against the vertices first, so a bad index never reads outside
// them; linked faces reach past them and are drawn vertex by vertex only.
class OwnVertices {
public:
    explicit OwnVertices(const Topology& t) : t_(t), n_(t.UsableVertexCount()) {}

    bool Resolve(const Face* f, Corner c[3]) const {
        if (!f || !f->material || !f->CornersWithin(n_)) return false;
        for (int k = 0; k < 3; k++) {
            c[k].vertex = &t_.vertices[f->indices[k]];
            c[k].position = &c[k].vertex->position;
        }
        return true;
    }
    KVector3 VertexNormal(const Corner& c) const { return c.vertex->normal; }
    KVector3 FaceNormal(const Face* f) const { return f->normal; }

private:
    const Topology& t_;
    int n_;
};

void newList(std::int32_t& name) {
    const GLuint made = glGenLists(1);
    name = made ? static_cast<std::int32_t>(made) : -1;
}

void deleteList(std::int32_t& name) {
    if (name != -1) glDeleteLists(static_cast<GLuint>(name), 1);
    name = -1;
}

// Records what `draw` sends on the drawer of this topology into `name`.
template <class Draw>
void compile(const Topology& t, std::int32_t name, Draw draw) {
    const OwnVertices source(t);
    const TopologyDrawer<OwnVertices> drawer(t, source);
    glNewList(static_cast<GLuint>(name), GL_COMPILE);
    draw(drawer);
    glEndList();
}

}  // namespace

void Topology::DeleteDisplayLists() {
    if (baseList == -1 && secondLayerList == -1 && lightingList == -1 && fogList == -1) return;
    // Without any context the names cannot be given back; they are dropped.
    if (EnsureGLContext()) {
        deleteList(baseList);
        deleteList(secondLayerList);
        deleteList(lightingList);
        deleteList(fogList);
    }
    baseList = secondLayerList = lightingList = fogList = -1;
}

void Topology::RebuildDisplayLists() {
    if (!EnsureGLContext()) return;
    DeleteDisplayLists();
    newList(baseList);
    newList(secondLayerList);
    newList(lightingList);
    newList(fogList);
    // A name glGenLists could not give stays -1 and is not compiled.
    if (baseList != -1) CompileBaseList();
    if (secondLayerList != -1) CompileSecondLayerList();
    if (lightingList != -1) CompileLightingList();
    if (fogList != -1) CompileFogList();
}

void Topology::CompileBaseList() {
    compile(*this, baseList, [](const auto& d) { d.Base(); });
}

void Topology::CompileSecondLayerList() {
    compile(*this, secondLayerList, [](const auto& d) { d.SecondLayer(); });
}

void Topology::CompileLightingList() {
    compile(*this, lightingList, [](const auto& d) { d.Lighting(); });
}

void Topology::CompileFogList() {
    compile(*this, fogList, [](const auto& d) { d.Fog(); });
}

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

void Topology::ComputeVertexNormals() {
    const int n = UsableVertexCount();
    for (int i = 0; i < n; i++) vertices[i].normal.SetNull();
    const int count = UsableFaceCount();
    for (int i = 0; i < count; i++) {
        const Face& f = faces[i];
        if (f.HasNegativeIndex()) continue;
        if (!f.linked && !f.CornersWithin(n)) continue;
        for (int k = 0; k < 3; k++) {
            if (f.indices[k] < n) vertices[f.indices[k]].normal += f.normal;
        }
    }
    for (int i = 0; i < n; i++) {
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
