// One walk over a topology's render groups serves both what its display
// lists record and what the immediate-mode mesh passes send: the same
// primitives, in the same order, with the same state changes. Only where a
// corner's position, colours and normals come from differs, and a source
// says that:
//   bool Resolve(const Face* f, Corner c[3]) const   false: f is skipped
//   KVector3 VertexNormal(const Corner& c) const
//   KVector3 FaceNormal(const Face* f) const
// and what becomes of a group's texture and of a wrap entry's modes, which a
// binder says, and so of a lit group's material colours (the lists leave
// them to their caller, render/gl/texture_binding.h):
//   void Bind(const Texture* t)
//   void Wrap(int entry)
//   void Colours(const Material* m)
#pragma once

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "math/kvector.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"

class MeshNode;

// One corner of a face: its position, the vertex that gives its colours and
// topology normal, and (immediate mode) whose per-frame data it is.
struct Corner {
    const KVector3* position = nullptr;
    const Vertex* vertex = nullptr;
    const MeshNode* mesh = nullptr;
    int index = -1;
};

// The topology's own vertices and normals, in its own coordinates. A face
// is checked against the vertices first, so a bad index never reads outside
// them; linked faces reach past them and are drawn only from a mesh's data
// of the frame.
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

// Whether a particle shape's blended face is drawn, its corners within the
// shape's `vertices` (UsableVertexCount). What counts these faces to size
// the sorted pass's storage and what fills and draws it must agree.
inline bool DrawnBlendedFace(const Face* f, int vertices) {
    return f && f->CornersWithin(vertices);
}

// Whether a face of the material is drawn with its texture: one that is
// loaded.
inline bool TexturedBy(const Material* m) {
    return m && MaterialHas(m, kMatTextured) && m->texture && m->texture->loaded;
}

inline bool AnyTextured(const std::vector<TextureGroup>& groups) {
    for (const TextureGroup& g : groups) {
        if (g.texture) return true;
    }
    return false;
}

// Whether the base pass draws any face of the topology: from its render
// groups, whether or not it has display lists.
inline bool BaseLayerDraws(const Topology& t) {
    return !t.untexturedVertexColour.empty() || !t.untexturedColour1.empty() ||
           !t.untexturedFlat.empty() || AnyTextured(t.opaqueGroups) ||
           AnyTextured(t.alphaTestedGroups) || AnyTextured(t.environmentGroups);
}

// The two wrap modes of a TextureGroup entry.
inline void SetWrapEntry(int entry) {
    static const GLint kWrapS[4] = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT};
    static const GLint kWrapT[4] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT};
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(kWrapS[entry]));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(kWrapT[entry]));
}

// The four colours of the lighting pass, front and back.
inline void SendMaterialGL(const Material* m) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->emission);
}

// The same four as a LitCall holds them.
inline void CopyMaterialColours(const Material* m, float out[4][4]) {
    for (int i = 0; i < 4; i++) {
        out[0][i] = m->ambient[i];
        out[1][i] = m->diffuse[i];
        out[2][i] = m->specular[i];
        out[3][i] = m->emission[i];
    }
}

// The untextured faces of the base layer, or the faces of one wrap entry
// of the first or second texture layer.
enum class FaceLayer { Untextured, First, Second };

// A colour as glColor3fv (three) or glColor4f sends it.
struct SentColour {
    float rgba[4];
    bool three;
    bool operator==(const SentColour& o) const {
        return three == o.three && std::memcmp(rgba, o.rgba, sizeof rgba) == 0;
    }
    void Send() const {
        if (three)
            glColor3fv(rgba);
        else
            glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
};

// Whether every corner of a bracket gets one colour, and which: then it
// is sent once, before the bracket, and the vertices carry none (the
// renderer fetches and passes on a colour given per vertex for every
// vertex, also when all are the same).
class OneColour {
public:
    void Add(const SentColour& c) {
        if (none_) {
            colour_ = c;
            none_ = false;
        } else if (!(c == colour_)) {
            mixed_ = true;
        }
    }
    // The one colour; none when there were no corners or several colours.
    const SentColour* One() const { return none_ || mixed_ ? nullptr : &colour_; }
    bool SendIfOne() const {
        const SentColour* one = One();
        if (one) one->Send();
        return one != nullptr;
    }

private:
    SentColour colour_{};
    bool none_ = true;
    bool mixed_ = false;
};

// Per corner colour of the smooth faces: colour 1, or colour 2 with the
// material's opacity as alpha on the second layer.
inline SentColour CornerColour(const Corner& c, const Face* f, FaceLayer which) {
    if (which == FaceLayer::Second) {
        const KVector3& colour = c.vertex->colour2;
        return {{colour.x, colour.y, colour.z, f->material->secondLayerOpacity}, false};
    }
    const KVector3& colour = c.vertex->colour1;
    return {{colour.x, colour.y, colour.z, 1.0f}, true};
}

// Per face colour of the flat faces: tinted ones take the layer's tint,
// the others the flat colour (untextured) or white.
inline SentColour FaceColour(const Face* f, bool tinted, FaceLayer which) {
    const Material* m = f->material;
    static const float kWhite[3] = {1.0f, 1.0f, 1.0f};
    if (which == FaceLayer::Second) {
        const float* rgb = tinted ? m->colour2RGB : kWhite;
        return {{rgb[0], rgb[1], rgb[2], m->secondLayerOpacity}, false};
    }
    const float* rgb = tinted                           ? m->colour1RGB
                       : which == FaceLayer::Untextured ? m->colourRGB
                                                        : kWhite;
    return {{rgb[0], rgb[1], rgb[2], 1.0f}, true};
}

template <class Source, class Binder>
class TopologyDrawer {
public:
    TopologyDrawer(const Topology& t, const Source& source, Binder& binder)
        : t_(t), src_(source), bind_(binder) {}

    void Base() const {
        // Texturing goes off only around untextured faces: switching it off
        // and on again costs a state check on every call of the list.
        const bool untextured = !t_.untexturedVertexColour.empty() ||
                                !t_.untexturedColour1.empty() || !t_.untexturedFlat.empty();
        if (untextured) glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        UntexturedFaces();
        glEnable(GL_TEXTURE_2D);
        DrawTextureGroups(t_.opaqueGroups);
        if (!t_.alphaTestedGroups.empty()) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.7f);
            DrawTextureGroups(t_.alphaTestedGroups);
            glDisable(GL_ALPHA_TEST);
        }
        if (!t_.environmentGroups.empty()) {
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            for (const TextureGroup& g : t_.environmentGroups) DrawEnvironmentGroup(g);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
    }

    // The untextured faces of the base layer, without the state Base() sets
    // around them.
    void UntexturedFaces() const {
        DrawLayer(t_.untexturedVertexColour, t_.untexturedColour1, t_.untexturedFlat,
                  FaceLayer::Untextured);
    }

    void SecondLayer() const {
        glEnable(GL_TEXTURE_2D);
        for (const TextureGroup& g : t_.secondLayerGroups) {
            if (!g.texture) continue;
            bind_.Bind(g.texture);
            if (g.texture->keyOn) {
                glEnable(GL_ALPHA_TEST);
                glAlphaFunc(GL_NOTEQUAL, 0.0f);
            } else {
                glDisable(GL_ALPHA_TEST);
            }
            DrawWrapEntries(g, FaceLayer::Second);
        }
    }

    // No colour and no shade model: the frame sets them for the pass.
    void Lighting() const {
        for (const MaterialGroup& g : t_.litSmoothGroups) DrawLitGroup(g, true);
        for (const MaterialGroup& g : t_.litFlatGroups) DrawLitGroup(g, false);
    }

    // Grey faces of the unlit and blended materials; transparent ones
    // (alpha-tested or blended) are left out.
    void Fog() const {
        if (t_.fogGroups.empty()) return;
        glShadeModel(GL_FLAT);
        Corner c[3];
        for (const MaterialGroup& g : t_.fogGroups) {
            if (!g.material || (g.material->flags & kMatTransp)) continue;
            glBegin(GL_TRIANGLES);
            for (const Face* f : g.faces) {
                if (!src_.Resolve(f, c)) continue;
                glColor3f(0.5f, 0.5f, 0.5f);
                EmitPositions(c);
            }
            glEnd();
        }
    }

private:
    static void EmitPositions(const Corner c[3]) {
        for (int k = 0; k < 3; k++) glVertex3fv(&c[k].position->x);
    }

    static void EmitCorner(const Corner& c, const Face* f, int k, FaceLayer which) {
        if (which == FaceLayer::First) glTexCoord2fv(&f->uv1[k].u);
        if (which == FaceLayer::Second) glTexCoord2fv(&f->uv2[k].u);
        glVertex3fv(&c.position->x);
    }

    void DrawLayer(const FaceColourLists& lists, FaceLayer which) const {
        DrawLayer(lists.vertexColoured, lists.flatColoured, lists.white, which);
    }

    // The smooth faces in one bracket, then the tinted and the plain flat
    // faces together in another.
    void DrawLayer(const std::vector<Face*>& smooth, const std::vector<Face*>& tinted,
                   const std::vector<Face*>& plain, FaceLayer which) const {
        Corner c[3];
        if (!smooth.empty()) {
            glShadeModel(GL_SMOOTH);
            OneColour one;
            for (const Face* f : smooth) {
                if (!src_.Resolve(f, c)) continue;
                for (int k = 0; k < 3; k++) one.Add(CornerColour(c[k], f, which));
            }
            const bool sent = one.SendIfOne();
            glBegin(GL_TRIANGLES);
            for (const Face* f : smooth) {
                if (!src_.Resolve(f, c)) continue;
                for (int k = 0; k < 3; k++) {
                    if (!sent) CornerColour(c[k], f, which).Send();
                    EmitCorner(c[k], f, k, which);
                }
            }
            glEnd();
        }
        if (!tinted.empty() || !plain.empty()) {
            glShadeModel(GL_FLAT);
            OneColour one;
            for (const std::vector<Face*>* faces : {&tinted, &plain}) {
                for (const Face* f : *faces) {
                    if (src_.Resolve(f, c)) one.Add(FaceColour(f, faces == &tinted, which));
                }
            }
            const bool sent = one.SendIfOne();
            glBegin(GL_TRIANGLES);
            for (const std::vector<Face*>* faces : {&tinted, &plain}) {
                for (const Face* f : *faces) {
                    if (!src_.Resolve(f, c)) continue;
                    if (!sent) FaceColour(f, faces == &tinted, which).Send();
                    for (int k = 0; k < 3; k++) EmitCorner(c[k], f, k, which);
                }
            }
            glEnd();
        }
    }

    // The wrap entries that hold faces, each with its wrap modes.
    void DrawWrapEntries(const TextureGroup& g, FaceLayer which) const {
        for (int e = 0; e < 4; e++) {
            if (g.wrapLists[e].Empty()) continue;
            bind_.Wrap(e);
            DrawLayer(g.wrapLists[e], which);
        }
    }

    void DrawTextureGroups(const std::vector<TextureGroup>& groups) const {
        for (const TextureGroup& g : groups) {
            if (!g.texture) continue;
            bind_.Bind(g.texture);
            DrawWrapEntries(g, FaceLayer::First);
        }
    }

    // Sphere-mapped: coordinates are generated from the normals, so the
    // faces send normals instead of coordinates, and always repeat.
    void DrawEnvironmentGroup(const TextureGroup& g) const {
        if (!g.texture) return;
        bind_.Bind(g.texture);
        bind_.Wrap(3);
        const FaceColourLists& lists = g.wrapLists[3];
        Corner c[3];
        if (!lists.vertexColoured.empty()) {
            glShadeModel(GL_SMOOTH);
            glBegin(GL_TRIANGLES);
            glColor3f(1.0f, 1.0f, 1.0f);
            for (const Face* f : lists.vertexColoured) {
                if (!src_.Resolve(f, c)) continue;
                for (int k = 0; k < 3; k++) {
                    const KVector3 n = src_.VertexNormal(c[k]);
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
                if (!src_.Resolve(f, c)) continue;
                const KVector3 n = src_.FaceNormal(f);
                glNormal3fv(&n.x);
                EmitPositions(c);
            }
            glEnd();
        }
    }

    void DrawLitGroup(const MaterialGroup& g, bool smooth) const {
        if (!g.material) return;
        bind_.Colours(g.material);
        Corner c[3];
        glBegin(GL_TRIANGLES);
        for (const Face* f : g.faces) {
            if (!src_.Resolve(f, c)) continue;
            const KVector3 faceNormal = smooth ? KVector3() : src_.FaceNormal(f);
            for (int k = 0; k < 3; k++) {
                const KVector3 n = smooth ? src_.VertexNormal(c[k]) : faceNormal;
                glNormal3fv(&n.x);
                glVertex3fv(&c[k].position->x);
            }
        }
        glEnd();
    }

    const Topology& t_;
    const Source& src_;
    Binder& bind_;
};
