// Immediate-mode mesh passes: what the topology's display lists hold, sent
// from the mesh's eye-space positions and normals, with linked indices
// resolved through the ancestor meshes. Used for parent-linked and
// non-static topologies.
#include <GL/gl.h>

#include "render/frame.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"

namespace {

// Bit 1 of the entry repeats S and bit 0 repeats T: entry 2 repeats S and clamps T, entry 3
// repeats both.
const GLint kWrapS[4] = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT};
const GLint kWrapT[4] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT};

void setWrap(int entry) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kWrapS[entry]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kWrapT[entry]);
}

// Turns a direction by the upper 3x3 of a column-major matrix: x takes m[0], m[4] and m[8]. The
// translation in m[12] to m[14] is left out, since a normal has no place. The result is not
// normalised, so a scale in the matrix stays in its length.
KVector3 rotate(const KMatrix& mat, const KVector3& v) {
    const float* m = mat.m;
    return KVector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                    m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

// One vertex of a face after the linked lookup: whose data it is and where.
struct Corner {
    const MeshNode* mesh = nullptr;
    int index = -1;
    const KVector3* position = nullptr;
    const Vertex* vertex = nullptr;
};

// Turns the faces of one mesh into corners that can be sent. A pass makes one per call and calls
// Resolve for a face first; VertexNormal then takes a corner that Resolve has filled.
class FaceSource {
public:
    // The topology is dereferenced here, so a pass returns on a null activeTopology before making
    // one.
    explicit FaceSource(MeshNode& mesh)
        : mesh_(mesh), t_(*mesh.activeTopology), n_(t_.UsableVertexCount()) {}

    // False for a face that cannot be drawn: no material, or an index that
    // leads to no vertex with a position this frame.
    bool Resolve(const Face* f, Corner c[3]) const {
        if (!f || !f->material) return false;
        for (int k = 0; k < 3; k++) {
            const int i = f->indices[k];
            if (f->linked) {
                // A linked index is not held against n_, which counts this mesh's own vertices;
                // the lookup decides whether it leads anywhere, and its answer may name another
                // mesh.
                const LinkedVertex v = ResolveLinkedVertex(&mesh_, i);
                if (!v.mesh) return false;
                c[k].mesh = v.mesh;
                c[k].index = v.index;
                c[k].vertex = &v.mesh->activeTopology->vertices[v.index];
            } else {
                if (i < 0 || i >= n_) return false;
                c[k].mesh = &mesh_;
                c[k].index = i;
                c[k].vertex = &t_.vertices[i];
            }
            // The position comes from the mesh that owns the vertex, so one triangle can span two
            // meshes. On a false return some corners may be filled already, so the callers skip
            // the whole face.
            c[k].position = c[k].mesh->PositionAt(c[k].index);
            if (!c[k].position) return false;
        }
        return true;
    }

    // The owning mesh's eye normal when it has this frame's; otherwise the
    // topology's normal turned by this mesh's world rotation.
    KVector3 VertexNormal(const Corner& c) const {
        const MeshNode* m = c.mesh;
        if (m->normalsReady && static_cast<std::size_t>(c.index) < m->vertexNormals.size()) {
            return m->vertexNormals[c.index];
        }
        return rotate(mesh_.worldMatrix, c.vertex->normal);
    }

    KVector3 FaceNormal(const Face* f) const {
        // The index is tested for a negative value before the cast to an unsigned type; a face
        // without a slot in the array takes the topology's normal below.
        if (mesh_.normalsReady && f->index >= 0 &&
            static_cast<std::size_t>(f->index) < mesh_.faceNormals.size()) {
            return mesh_.faceNormals[f->index];
        }
        // Linked topologies hold eye-space normals already.
        return t_.parentLinked ? f->normal : rotate(mesh_.worldMatrix, f->normal);
    }

private:
    MeshNode& mesh_;
    const Topology& t_;
    int n_;
};

// glVertex3fv reads three floats from the address of x, so y and z must follow it directly in
// KVector3. The calls passing a colour or a normal by its x rely on the same layout.
void sendPositions(const Corner c[3]) {
    for (int k = 0; k < 3; k++) glVertex3fv(&c[k].position->x);
}

void texturedPositions(const Corner c[3], const KUV uv[3]) {
    for (int k = 0; k < 3; k++) {
        glTexCoord2fv(&uv[k].u);
        glVertex3fv(&c[k].position->x);
    }
}

// Sends the first texture layer of one wrap entry; the texture and its wrap are already set by
// textureGroups. The shade model cannot change between glBegin and glEnd, so smooth faces get one
// pair and the two flat kinds share another.
void layer1(const FaceSource& src, const FaceColourLists& lists) {
    Corner c[3];
    if (!lists.vertexColoured.empty()) {
        glShadeModel(GL_SMOOTH);
        glBegin(GL_TRIANGLES);
        for (const Face* f : lists.vertexColoured) {
            // Resolve has all three corners before any vertex is sent, so a skipped face leaves no
            // partial triangle that would shift the grouping of those after it.
            if (!src.Resolve(f, c)) continue;
            for (int k = 0; k < 3; k++) {
                glColor3fv(&c[k].vertex->colour1.x);
                // Texture coordinates belong to the face and colours to the vertex, so a vertex
                // shared by two faces may have a different coordinate in each.
                glTexCoord2fv(&f->uv1[k].u);
                glVertex3fv(&c[k].position->x);
            }
        }
        glEnd();
    }
    if (!lists.flatColoured.empty() || !lists.white.empty()) {
        glShadeModel(GL_FLAT);
        glBegin(GL_TRIANGLES);
        for (const Face* f : lists.flatColoured) {
            if (!src.Resolve(f, c)) continue;
            glColor3fv(f->material->colour1RGB);
            texturedPositions(c, f->uv1);
        }
        for (const Face* f : lists.white) {
            if (!src.Resolve(f, c)) continue;
            glColor3f(1.0f, 1.0f, 1.0f);
            texturedPositions(c, f->uv1);
        }
        glEnd();
    }
}

// Same split as layer1, with the second set of colours and coordinates and the material's opacity
// as alpha. Blending is not set here or in DrawSecondLayer, so the alpha acts through whatever
// blending is in force.
void layer2(const FaceSource& src, const FaceColourLists& lists) {
    Corner c[3];
    if (!lists.vertexColoured.empty()) {
        glShadeModel(GL_SMOOTH);
        glBegin(GL_TRIANGLES);
        for (const Face* f : lists.vertexColoured) {
            if (!src.Resolve(f, c)) continue;
            const float alpha = f->material->secondLayerOpacity;
            for (int k = 0; k < 3; k++) {
                const KVector3& colour = c[k].vertex->colour2;
                glColor4f(colour.x, colour.y, colour.z, alpha);
                glTexCoord2fv(&f->uv2[k].u);
                glVertex3fv(&c[k].position->x);
            }
        }
        glEnd();
    }
    if (!lists.flatColoured.empty() || !lists.white.empty()) {
        glShadeModel(GL_FLAT);
        glBegin(GL_TRIANGLES);
        for (const Face* f : lists.flatColoured) {
            if (!src.Resolve(f, c)) continue;
            const Material* m = f->material;
            glColor4f(m->colour2RGB[0], m->colour2RGB[1], m->colour2RGB[2], m->secondLayerOpacity);
            texturedPositions(c, f->uv2);
        }
        for (const Face* f : lists.white) {
            if (!src.Resolve(f, c)) continue;
            glColor4f(1.0f, 1.0f, 1.0f, f->material->secondLayerOpacity);
            texturedPositions(c, f->uv2);
        }
        glEnd();
    }
}

// Wrap modes are stored in the bound texture object, so they are set after Bind, and again for
// each entry that has faces: the same texture may be drawn clamped and then repeated.
void textureGroups(const FaceSource& src, const std::vector<TextureGroup>& groups) {
    for (const TextureGroup& g : groups) {
        if (!g.texture) continue;
        g.texture->Bind();
        for (int e = 0; e < 4; e++) {
            if (g.wrapLists[e].Empty()) continue;
            setWrap(e);
            layer1(src, g.wrapLists[e]);
        }
    }
}

// Sends one material's faces with normals instead of colours. The normal goes before its vertex
// because glVertex takes the normal current at that moment; a flat face repeats one normal at its
// three corners.
void litGroup(const FaceSource& src, const MaterialGroup& g, bool smooth) {
    const Material* m = g.material;
    if (!m) return;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->emission);
    Corner c[3];
    glBegin(GL_TRIANGLES);
    for (const Face* f : g.faces) {
        if (!src.Resolve(f, c)) continue;
        const KVector3 faceNormal = smooth ? KVector3() : src.FaceNormal(f);
        for (int k = 0; k < 3; k++) {
            const KVector3 n = smooth ? src.VertexNormal(c[k]) : faceNormal;
            glNormal3fv(&n.x);
            glVertex3fv(&c[k].position->x);
        }
    }
    glEnd();
}

}  // namespace

// Draws the opaque part of the mesh: untextured faces, opaque textures, alpha-tested textures,
// then environment-mapped ones. It leaves texturing on and blending, the alpha test and coordinate
// generation off, whatever they were before.
void MeshNode::DrawBaseLayer() {
    if (!activeTopology) return;
    const Topology& t = *activeTopology;
    const FaceSource src(*this);
    Corner c[3];
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    if (!t.untexturedVertexColour.empty()) {
        glShadeModel(GL_SMOOTH);
        glBegin(GL_TRIANGLES);
        for (const Face* f : t.untexturedVertexColour) {
            if (!src.Resolve(f, c)) continue;
            for (int k = 0; k < 3; k++) {
                glColor3fv(&c[k].vertex->colour1.x);
                glVertex3fv(&c[k].position->x);
            }
        }
        glEnd();
    }
    // Both lists are flat and untextured, so they share one glBegin; they differ in which material
    // colour is sent, colour1RGB or colourRGB.
    if (!t.untexturedColour1.empty() || !t.untexturedFlat.empty()) {
        glShadeModel(GL_FLAT);
        glBegin(GL_TRIANGLES);
        for (const Face* f : t.untexturedColour1) {
            if (!src.Resolve(f, c)) continue;
            glColor3fv(f->material->colour1RGB);
            sendPositions(c);
        }
        for (const Face* f : t.untexturedFlat) {
            if (!src.Resolve(f, c)) continue;
            glColor3fv(f->material->colourRGB);
            sendPositions(c);
        }
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    textureGroups(src, t.opaqueGroups);
    if (!t.alphaTestedGroups.empty()) {
        glEnable(GL_ALPHA_TEST);
        // Fragments at or below 0.7 are dropped before they reach the depth buffer, so what lies
        // behind the holes can still be drawn. An alpha of 179/255 (0.702) passes and 178/255
        // (0.698) does not.
        glAlphaFunc(GL_GREATER, 0.7f);
        textureGroups(src, t.alphaTestedGroups);
        glDisable(GL_ALPHA_TEST);
    }
    if (!t.environmentGroups.empty()) {
        // OpenGL makes S and T itself from here on, so the faces below send normals and no texture
        // coordinates. The generation mode is not set here and must be in force already.
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        for (const TextureGroup& g : t.environmentGroups) {
            if (!g.texture) continue;
            g.texture->Bind();
            // Entry 3 repeats in both directions, and the faces are read from that same entry.
            setWrap(3);
            const FaceColourLists& lists = g.wrapLists[3];
            if (!lists.vertexColoured.empty()) {
                glShadeModel(GL_SMOOTH);
                glBegin(GL_TRIANGLES);
                glColor3f(1.0f, 1.0f, 1.0f);
                for (const Face* f : lists.vertexColoured) {
                    if (!src.Resolve(f, c)) continue;
                    for (int k = 0; k < 3; k++) {
                        // Sent per corner, so a generated coordinate that depends on the normal
                        // varies across the triangle; the flat faces further down send one normal
                        // for all three corners.
                        const KVector3 n = src.VertexNormal(c[k]);
                        glNormal3fv(&n.x);
                        glVertex3fv(&c[k].position->x);
                    }
                }
                glEnd();
            }
            if (!lists.flatColoured.empty()) {
                glShadeModel(GL_FLAT);
                glBegin(GL_TRIANGLES);
                glColor3f(1.0f, 1.0f, 1.0f);
                for (const Face* f : lists.flatColoured) {
                    if (!src.Resolve(f, c)) continue;
                    const KVector3 n = src.FaceNormal(f);
                    glNormal3fv(&n.x);
                    sendPositions(c);
                }
                glEnd();
            }
        }
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

// Draws the second texture layer over what DrawBaseLayer drew, with each material's opacity as
// alpha.
void MeshNode::DrawSecondLayer() {
    if (!activeTopology) return;
    const FaceSource src(*this);
    glEnable(GL_TEXTURE_2D);
    for (const TextureGroup& g : activeTopology->secondLayerGroups) {
        if (!g.texture) continue;
        g.texture->Bind();
        // The alpha test is set either way for each group drawn, so a keyed texture does not pass
        // its test on to the next group. NOTEQUAL 0 drops fully transparent fragments and keeps
        // faint ones.
        if (g.texture->keyOn) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_NOTEQUAL, 0.0f);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
        for (int e = 0; e < 4; e++) {
            if (g.wrapLists[e].Empty()) continue;
            setWrap(e);
            layer2(src, g.wrapLists[e]);
        }
    }
}

// Sends the lit faces, smooth groups with vertex normals and flat ones with face normals. Lights,
// blending and the shade model are not touched, so the caller's state decides how the result lands
// on the mesh.
void MeshNode::DrawLighting() {
    if (!activeTopology) return;
    const FaceSource src(*this);
    for (const MaterialGroup& g : activeTopology->litSmoothGroups) litGroup(src, g, true);
    for (const MaterialGroup& g : activeTopology->litFlatGroups) litGroup(src, g, false);
}

// Sends the fog faces in a constant mid grey without texture coordinates. Groups whose material
// has MAT_TRANSP are left out; fog, blend and texture state are the caller's.
void MeshNode::DrawFog() {
    if (!activeTopology || activeTopology->fogGroups.empty()) return;
    const FaceSource src(*this);
    Corner c[3];
    glShadeModel(GL_FLAT);
    for (const MaterialGroup& g : activeTopology->fogGroups) {
        if (!g.material || (g.material->flags & MAT_TRANSP)) continue;
        glBegin(GL_TRIANGLES);
        for (const Face* f : g.faces) {
            if (!src.Resolve(f, c)) continue;
            glColor3f(0.5f, 0.5f, 0.5f);
            sendPositions(c);
        }
        glEnd();
    }
}

void MeshNode::DrawWire(float lineWidth) {
    if (!activeTopology) return;
    const Topology& t = *activeTopology;
    const FaceSource src(*this);
    Corner c[3];
    // The width must be set before glBegin, since OpenGL refuses the call inside the pair.
    glLineWidth(lineWidth);
    glBegin(GL_LINES);
    // Every face with a material is in exactly one of these lists.
    for (const std::vector<MaterialGroup>* groups :
         {&t.litSmoothGroups, &t.litFlatGroups, &t.fogGroups}) {
        for (const MaterialGroup& g : *groups) {
            if (!g.material) continue;
            glColor3fv(g.material->colourRGB);
            for (const Face* f : g.faces) {
                if (!src.Resolve(f, c)) continue;
                // Each corner is joined to the next and the modulo closes the triangle: edges 0-1,
                // 1-2 and 2-0, six vertices a face. An edge shared by two faces is sent twice.
                for (int k = 0; k < 3; k++) {
                    glVertex3fv(&c[k].position->x);
                    glVertex3fv(&c[(k + 1) % 3].position->x);
                }
            }
        }
    }
    glEnd();
}
