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

// The first call's list is the pass's list name; the others are deleted
// here.
template <class Call>
void deleteFurtherCalls(std::vector<Call>& calls) {
    for (std::size_t i = 1; i < calls.size(); i++) glDeleteLists(calls[i].list, 1);
    calls.clear();
}

// Records a pass into a run of lists, the first under the pass's own name:
// each call of Split ends the list being recorded and starts the next.
template <class Call>
class CallRecorder {
public:
    CallRecorder(std::vector<Call>& calls, std::int32_t first) : calls_(calls) {
        deleteFurtherCalls(calls_);
        Call c;
        c.list = static_cast<GLuint>(first);
        calls_.push_back(c);
        glNewList(c.list, GL_COMPILE);
    }
    ~CallRecorder() { glEndList(); }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    // False, recording on into the same list, when no name is left.
    bool Split() {
        const GLuint next = glGenLists(1);
        if (!next) return false;
        glEndList();
        Call c;
        c.list = next;
        calls_.push_back(c);
        glNewList(next, GL_COMPILE);
        return true;
    }
    Call& Current() { return calls_.back(); }

private:
    std::vector<Call>& calls_;
};

// A binder that splits the base or second-layer list at each wrap entry
// after the first; each call holds the entry and the texture bound for it.
// Binding and wrap modes commute with every other state the lists set, and
// untextured faces (drawn first, with texturing off) ignore both, so the
// first call's texture and entry can stand before all of its list.
class ListSplitter {
public:
    ListSplitter(std::vector<ListCall>& calls, std::int32_t first) : recorder_(calls, first) {}

    void Bind(const Texture* t) { texture_ = const_cast<Texture*>(t); }
    void Colours(const Material* m) { SendMaterialGL(m); }
    void Wrap(int entry) {
        // Without a name the faces go on into the list being recorded: they
        // then draw with the previous entry's modes, as nothing else can.
        if (wrapped_ && !recorder_.Split()) return;
        wrapped_ = true;
        ListCall& c = recorder_.Current();
        c.texture = texture_;
        c.wrapEntry = static_cast<std::int8_t>(entry);
    }

private:
    CallRecorder<ListCall> recorder_;
    Texture* texture_ = nullptr;
    bool wrapped_ = false;
};

// The same for the lighting pass, at each material group after the first:
// each call records the colours its faces are lit with.
class LitSplitter {
public:
    LitSplitter(std::vector<LitCall>& calls, std::int32_t first) : recorder_(calls, first) {}

    void Bind(const Texture*) {}
    void Wrap(int) {}
    void Colours(const Material* m) {
        // Without a name the colours go into the list being recorded, as
        // they did before lists were split.
        if (recorder_.Current().coloured && !recorder_.Split()) {
            SendMaterialGL(m);
            recorder_.Current().sendsColours = 1;
            return;
        }
        CopyMaterialColours(m, recorder_.Current().colours);
        recorder_.Current().coloured = 1;
    }

private:
    CallRecorder<LitCall> recorder_;
};

// Lists of the fog pass bind nothing and send no material.
class NoBinding {
public:
    void Bind(const Texture*) {}
    void Wrap(int) {}
    void Colours(const Material* m) { SendMaterialGL(m); }
};

// Records what `draw` sends on the drawer of this topology into `name`.
template <class Draw>
void compile(const Topology& t, std::int32_t name, Draw draw) {
    const OwnVertices source(t);
    NoBinding none;
    const TopologyDrawer<OwnVertices, NoBinding> drawer(t, source, none);
    glNewList(static_cast<GLuint>(name), GL_COMPILE);
    draw(drawer);
    glEndList();
}

// The same for a textured pass, one list per wrap entry drawn, or for the
// lighting pass, one list per material group.
template <class Splitter, class Call, class Draw>
void compileCalls(const Topology& t, std::int32_t first, std::vector<Call>& calls, Draw draw) {
    const OwnVertices source(t);
    Splitter splitter(calls, first);
    const TopologyDrawer<OwnVertices, Splitter> drawer(t, source, splitter);
    draw(drawer);
}

bool anyTextured(const std::vector<TextureGroup>& groups) {
    for (const TextureGroup& g : groups) {
        if (g.texture) return true;
    }
    return false;
}

bool anyMaterial(const std::vector<MaterialGroup>& groups) {
    for (const MaterialGroup& g : groups) {
        if (g.material) return true;
    }
    return false;
}

}  // namespace

void Topology::DeleteDisplayLists() {
    if (baseList == -1 && secondLayerList == -1 && lightingList == -1 && fogList == -1) return;
    // Without any context the names cannot be given back; they are dropped.
    if (EnsureGLContext()) {
        deleteFurtherCalls(baseCalls);
        deleteFurtherCalls(secondLayerCalls);
        deleteFurtherCalls(lightingCalls);
        deleteList(baseList);
        deleteList(secondLayerList);
        deleteList(lightingList);
        deleteList(fogList);
    }
    baseList = secondLayerList = lightingList = fogList = -1;
    baseCalls.clear();
    secondLayerCalls.clear();
    lightingCalls.clear();
    baseDraws = secondLayerDraws = lightingDraws = fogDraws = 0;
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
    // What a list with nothing to draw leaves is what the frame's pass state
    // already holds (the base list's alpha test off excepted, which the frame
    // sees to).
    baseDraws = !untexturedVertexColour.empty() || !untexturedColour1.empty() ||
                !untexturedFlat.empty() || anyTextured(opaqueGroups) ||
                anyTextured(alphaTestedGroups) || anyTextured(environmentGroups);
    secondLayerDraws = anyTextured(secondLayerGroups);
    lightingDraws = anyMaterial(litSmoothGroups) || anyMaterial(litFlatGroups);
    fogDraws = !fogGroups.empty();
}

void Topology::CompileBaseList() {
    compileCalls<ListSplitter>(*this, baseList, baseCalls, [](const auto& d) { d.Base(); });
}

void Topology::CompileSecondLayerList() {
    compileCalls<ListSplitter>(*this, secondLayerList, secondLayerCalls,
                               [](const auto& d) { d.SecondLayer(); });
}

void Topology::CompileLightingList() {
    compileCalls<LitSplitter>(*this, lightingList, lightingCalls,
                              [](const auto& d) { d.Lighting(); });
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
