// Display lists and normals of a topology.
#include <GL/gl.h>

#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/texture.h"
#include "scene/topology.h"

namespace {

// (P2 - P1) x (P0 - P1): counter-clockwise faces look to the front.
KVector3 faceNormal(const KVector3& p0, const KVector3& p1, const KVector3& p2) {
    const KVector3 a = SubVector3(p2, p1);
    const KVector3 b = SubVector3(p0, p1);
    return KVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

const GLint kWrapS[4] = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT};
const GLint kWrapT[4] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT};

void setWrap(int entry) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(kWrapS[entry]));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(kWrapT[entry]));
}

// Emits the faces of the lists; each face is first checked against the
// vertices, so a bad index never reads outside them.
class ListCompiler {
public:
    explicit ListCompiler(const Topology& t) : t_(t), n_(t.UsableVertexCount()) {}

    bool drawable(const Face* f) const { return f->material && f->CornersWithin(n_); }
    const Vertex& vertex(const Face* f, int k) const { return t_.vertices[f->indices[k]]; }

    void layer1(const FaceColourLists& lists) const {
        if (!lists.vertexColoured.empty()) {
            glShadeModel(GL_SMOOTH);
            glBegin(GL_TRIANGLES);
            for (const Face* f : lists.vertexColoured) {
                if (!drawable(f)) continue;
                for (int k = 0; k < 3; k++) {
                    const Vertex& v = vertex(f, k);
                    glColor3fv(&v.colour1.x);
                    glTexCoord2fv(&f->uv1[k].u);
                    glVertex3fv(&v.position.x);
                }
            }
            glEnd();
        }
        if (!lists.flatColoured.empty() || !lists.white.empty()) {
            glShadeModel(GL_FLAT);
            glBegin(GL_TRIANGLES);
            for (const Face* f : lists.flatColoured) {
                if (!drawable(f)) continue;
                glColor3fv(f->material->colour1RGB);
                texturedCorners(f, f->uv1);
            }
            for (const Face* f : lists.white) {
                if (!drawable(f)) continue;
                glColor3f(1.0f, 1.0f, 1.0f);
                texturedCorners(f, f->uv1);
            }
            glEnd();
        }
    }

    void layer2(const FaceColourLists& lists) const {
        if (!lists.vertexColoured.empty()) {
            glShadeModel(GL_SMOOTH);
            glBegin(GL_TRIANGLES);
            for (const Face* f : lists.vertexColoured) {
                if (!drawable(f)) continue;
                const float alpha = f->material->secondLayerOpacity;
                for (int k = 0; k < 3; k++) {
                    const Vertex& v = vertex(f, k);
                    glColor4f(v.colour2.x, v.colour2.y, v.colour2.z, alpha);
                    glTexCoord2fv(&f->uv2[k].u);
                    glVertex3fv(&v.position.x);
                }
            }
            glEnd();
        }
        if (!lists.flatColoured.empty() || !lists.white.empty()) {
            glShadeModel(GL_FLAT);
            glBegin(GL_TRIANGLES);
            for (const Face* f : lists.flatColoured) {
                if (!drawable(f)) continue;
                const Material* m = f->material;
                glColor4f(m->colour2RGB[0], m->colour2RGB[1], m->colour2RGB[2],
                          m->secondLayerOpacity);
                texturedCorners(f, f->uv2);
            }
            for (const Face* f : lists.white) {
                if (!drawable(f)) continue;
                glColor4f(1.0f, 1.0f, 1.0f, f->material->secondLayerOpacity);
                texturedCorners(f, f->uv2);
            }
            glEnd();
        }
    }

    void textureGroup(const TextureGroup& g) const {
        g.texture->Bind();
        wrapEntries(g, false);
    }

    void wrapEntries(const TextureGroup& g, bool secondLayer) const {
        for (int e = 0; e < 4; e++) {
            if (g.wrapLists[e].Empty()) continue;
            setWrap(e);
            if (secondLayer) layer2(g.wrapLists[e]);
            else layer1(g.wrapLists[e]);
        }
    }

    void corners(const Face* f) const {
        for (int k = 0; k < 3; k++) glVertex3fv(&vertex(f, k).position.x);
    }

    void texturedCorners(const Face* f, const KUV uv[3]) const {
        for (int k = 0; k < 3; k++) {
            glTexCoord2fv(&uv[k].u);
            glVertex3fv(&vertex(f, k).position.x);
        }
    }

    void litGroup(const MaterialGroup& g, bool smooth) const {
        const Material* m = g.material;
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specular);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->emission);
        glBegin(GL_TRIANGLES);
        for (const Face* f : g.faces) {
            if (!drawable(f)) continue;
            for (int k = 0; k < 3; k++) {
                const Vertex& v = vertex(f, k);
                glNormal3fv(smooth ? &v.normal.x : &f->normal.x);
                glVertex3fv(&v.position.x);
            }
        }
        glEnd();
    }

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
    const ListCompiler c(*this);
    glNewList(static_cast<GLuint>(baseList), GL_COMPILE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    if (!untexturedVertexColour.empty()) {
        glShadeModel(GL_SMOOTH);
        glBegin(GL_TRIANGLES);
        for (const Face* f : untexturedVertexColour) {
            if (!c.drawable(f)) continue;
            for (int k = 0; k < 3; k++) {
                const Vertex& v = c.vertex(f, k);
                glColor3fv(&v.colour1.x);
                glVertex3fv(&v.position.x);
            }
        }
        glEnd();
    }
    if (!untexturedColour1.empty() || !untexturedFlat.empty()) {
        glShadeModel(GL_FLAT);
        glBegin(GL_TRIANGLES);
        for (const Face* f : untexturedColour1) {
            if (!c.drawable(f)) continue;
            glColor3fv(f->material->colour1RGB);
            c.corners(f);
        }
        for (const Face* f : untexturedFlat) {
            if (!c.drawable(f)) continue;
            glColor3fv(f->material->colourRGB);
            c.corners(f);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    for (const TextureGroup& g : opaqueGroups) c.textureGroup(g);
    if (!alphaTestedGroups.empty()) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.7f);
        for (const TextureGroup& g : alphaTestedGroups) c.textureGroup(g);
        glDisable(GL_ALPHA_TEST);
    }
    if (!environmentGroups.empty()) {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        for (const TextureGroup& g : environmentGroups) {
            g.texture->Bind();
            setWrap(3);
            const FaceColourLists& lists = g.wrapLists[3];
            if (!lists.vertexColoured.empty()) {
                glShadeModel(GL_SMOOTH);
                glBegin(GL_TRIANGLES);
                glColor3f(1.0f, 1.0f, 1.0f);
                for (const Face* f : lists.vertexColoured) {
                    if (!c.drawable(f)) continue;
                    for (int k = 0; k < 3; k++) {
                        const Vertex& v = c.vertex(f, k);
                        glNormal3fv(&v.normal.x);
                        glVertex3fv(&v.position.x);
                    }
                }
                glEnd();
            }
            if (!lists.flatColoured.empty()) {
                glShadeModel(GL_FLAT);
                glBegin(GL_TRIANGLES);
                glColor3f(1.0f, 1.0f, 1.0f);
                for (const Face* f : lists.flatColoured) {
                    if (!c.drawable(f)) continue;
                    glNormal3fv(&f->normal.x);
                    c.corners(f);
                }
                glEnd();
            }
        }
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    glEndList();
}

void Topology::CompileSecondLayerList() {
    const ListCompiler c(*this);
    glNewList(static_cast<GLuint>(secondLayerList), GL_COMPILE);
    glEnable(GL_TEXTURE_2D);
    for (const TextureGroup& g : secondLayerGroups) {
        g.texture->Bind();
        if (g.texture->keyOn) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_NOTEQUAL, 0.0f);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
        c.wrapEntries(g, true);
    }
    glEndList();
}

void Topology::CompileLightingList() {
    const ListCompiler c(*this);
    glNewList(static_cast<GLuint>(lightingList), GL_COMPILE);
    for (const MaterialGroup& g : litSmoothGroups) c.litGroup(g, true);
    for (const MaterialGroup& g : litFlatGroups) c.litGroup(g, false);
    glEndList();
}

void Topology::CompileFogList() {
    const ListCompiler c(*this);
    glNewList(static_cast<GLuint>(fogList), GL_COMPILE);
    if (!fogGroups.empty()) {
        glShadeModel(GL_FLAT);
        for (const MaterialGroup& g : fogGroups) {
            if (g.material->flags & MAT_TRANSP) continue;
            glBegin(GL_TRIANGLES);
            for (const Face* f : g.faces) {
                if (!c.drawable(f)) continue;
                glColor3f(0.5f, 0.5f, 0.5f);
                c.corners(f);
            }
            glEnd();
        }
    }
    glEndList();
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
        if (p[0] && p[1] && p[2]) f.normal = faceNormal(*p[0], *p[1], *p[2]);
        else f.normal.SetNull();
    }
}
