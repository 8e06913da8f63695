// The sorted transparent pass: blended faces, transparent sprites and the
// blended faces of particles not drawn additively, drawn over the finished
// opaque image, farthest first, group by group in the materials'
// transparency order. The frame draws the additive emitters between the
// groups (render/gl/gl_frame.cpp); the items sorted are kept in the frame's
// scratch (render/gl/frame_scratch.h) from the sort to the last group.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>

#include "particles/emitter_node.h"
#include "particles/particle_matrix.h"
#include "particles/particle_type.h"
#include "render/gl/frame_scratch.h"
#include "render/gl/gl_frame.h"
#include "render/gl/texture_objects.h"
#include "render/gl/topology_draw.h"
#include "render/shared/refresh.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/sprite_node.h"
#include "scene/texture.h"
#include "scene/topology.h"

TransparentItem::TransparentItem() { faceNormal[0] = faceNormal[1] = faceNormal[2] = 0.0f; }

namespace {

// A projection element as the integer the key is computed with.
float truncated(float v) { return std::trunc(v); }

// Items are filled in place; storage grows only when a frame needs more.
// Each item kept gets its entry in the order.
class ItemSink {
public:
    ItemSink(std::vector<TransparentItem>& items, std::vector<TransparentEntry>& order)
        : items_(items), order_(order) {}
    TransparentItem& Next() {
        if (count_ == items_.size()) items_.emplace_back();
        return items_[count_];
    }
    void Keep(float key) {
        order_.push_back({key, static_cast<std::uint32_t>(count_)});
        count_++;
    }
    std::size_t Count() const { return count_; }

private:
    std::vector<TransparentItem>& items_;
    std::vector<TransparentEntry>& order_;
    std::size_t count_ = 0;
};

// One blended face of a mesh; false when a corner leads to no vertex with a
// position this frame.
bool fillMeshFace(TransparentItem& item, MeshNode& mesh, const Face& f) {
    const Topology& t = *mesh.activeTopology;
    // Linked topologies hold eye-space normals already.
    const KVector3 n = t.parentLinked ? f.normal : RotateVector(mesh.worldMatrix, f.normal);
    item.faceNormal[0] = n.x;
    item.faceNormal[1] = n.y;
    item.faceNormal[2] = n.z;
    for (int k = 0; k < 3; k++) {
        const int index = f.indices[k];
        if (f.linked) {
            const LinkedVertex v = ResolveLinkedVertex(&mesh, index);
            if (!v.mesh) return false;
            const KVector3* p = v.mesh->PositionAt(v.index);
            if (!p) return false;
            const Vertex& vertex = v.mesh->activeTopology->vertices[v.index];
            item.positions[k] = *p;
            item.normals[k] = EyeVertexNormal(*v.mesh, v.index);
            item.vertexColours[k] = &vertex.colour1;
            continue;
        }
        const KVector3* p = mesh.PositionAt(index);
        if (!p || index >= t.UsableVertexCount()) return false;
        const Vertex& vertex = t.vertices[index];
        item.positions[k] = *p;
        item.normals[k] = EyeVertexNormal(mesh, index);
        item.vertexColours[k] = &vertex.colour1;
    }
    return true;
}

void gatherMeshFaces(ItemSink& sink, const RenderLists& lists, const DepthKey& depth) {
    for (SceneNode* node : lists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        if (!mesh->visible || !mesh->activeTopology) continue;
        for (const Face* f : mesh->activeTopology->blendedFaces) {
            TransparentItem& item = sink.Next();
            if (!f || !fillMeshFace(item, *mesh, *f)) continue;
            item.kind = kTransparentMeshFace;
            item.face = f;
            item.sprite = nullptr;
            sink.Keep(depth.OfFace(item.positions));
        }
    }
}

bool sortsParticleFaces(const EmitterNode& e) { return e.inRange && e.Live() && !e.Additive(); }

// The particle faces this frame sorts, counted before any is made so that
// their storage is made once, at its size; a count no storage could hold
// is answered as the largest size.
std::size_t particleFacesOf(const RenderLists& lists) {
    std::uint64_t n = 0;
    for (SceneNode* node : lists.emitters) {
        const EmitterNode* e = static_cast<const EmitterNode*>(node);
        if (!sortsParticleFaces(*e)) continue;
        for (const ParticleLink& link : e->links) {
            const ParticleType* t = link.type;
            if (!t || !t->shape || link.particles.empty()) continue;
            const int vertices = t->shape->UsableVertexCount();
            std::size_t faces = 0;
            for (const Face* f : t->shape->blendedFaces) faces += DrawnBlendedFace(f, vertices);
            n += static_cast<std::uint64_t>(faces) * link.particles.size();
        }
    }
    return n < SIZE_MAX ? static_cast<std::size_t>(n) : SIZE_MAX;
}

// The blended shape faces of every particle of the live, in-range emitters
// that are not additive, as far as `faces` has room.
void gatherParticleFaces(std::vector<ParticleFaceItem>& faces, std::vector<TransparentEntry>& order,
                         const RenderLists& lists, const CameraNode& camera,
                         const DepthKey& depth) {
    const ParticleMatrices matrices(camera.angles, camera.view);
    for (SceneNode* node : lists.emitters) {
        const EmitterNode* e = static_cast<const EmitterNode*>(node);
        if (!sortsParticleFaces(*e)) continue;
        for (const ParticleLink& link : e->links) {
            const ParticleType* t = link.type;
            if (!t || !t->shape || t->shape->blendedFaces.empty()) continue;
            for (const Particle& p : link.particles) {
                AppendParticleFaceItems(faces, order, *t->shape, matrices.Of(t->flags, p), p.colour,
                                        depth);
            }
        }
    }
}

// Room for at least n, the old storage given back first: a frame keeps
// nothing of the last one's. Without the memory, none.
template <class T>
void roomFor(std::vector<T>& v, std::size_t n) {
    v.clear();
    if (v.capacity() >= n) return;
    std::vector<T>().swap(v);
    try {
        v.reserve(n);
    } catch (const std::exception&) {
        // bad_alloc, or length_error beyond what a vector can hold.
    }
}

void gatherSprites(ItemSink& sink, const RenderLists& lists, const DepthKey& depth) {
    for (SceneNode* node : lists.sprites) {
        const SpriteNode* sprite = static_cast<const SpriteNode*>(node);
        if (!sprite->inRange || !sprite->material || !MaterialHas(sprite->material, kMatTransp))
            continue;
        TransparentItem& item = sink.Next();
        item.kind = kTransparentSprite;
        item.face = nullptr;
        item.sprite = sprite;
        sink.Keep(depth.Of(sprite->worldPosition));
    }
}

const Material* materialOf(const TransparentItem& item) {
    if (item.kind == kTransparentSprite) return item.sprite ? item.sprite->material : nullptr;
    return item.face ? item.face->material : nullptr;
}

const Material* materialOf(const FrameScratchGL& scratch, const TransparentEntry& e) {
    if (e.ref & kParticleFaceRef)
        return scratch.particleFaces[e.ref & ~kParticleFaceRef].face->material;
    return materialOf(scratch.items[e.ref]);
}

// Transparency orders are never negative; one that is would never be drawn.
int orderOf(const Material* m) { return m->transparencyOrder < 0 ? 0 : m->transparencyOrder; }

// Particle faces that follow one another in the order with the same
// texture and wrap modes are drawn together, from arrays.
struct ParticleFaceState {
    const Texture* texture = nullptr;  // none: untextured
    std::uint8_t uInside = 0, vInside = 0;
    bool operator==(const ParticleFaceState& o) const {
        return texture == o.texture && uInside == o.uInside && vInside == o.vInside;
    }
};

class ItemPainter {
public:
    ItemPainter(float roll, TriangleBatch& batch) : roll_(roll), batch_(batch) {}

    void Draw(const TransparentItem& item, const Material& m) {
        Flush();
        const float alpha = m.opacity;
        const bool textured = TexturedBy(&m);
        switch (item.kind) {
            case kTransparentMeshFace: MeshFace(item, m, textured, alpha); break;
            case kTransparentSprite: Sprite(*item.sprite, m, textured, alpha); break;
            default: break;
        }
    }

    // Flat, in the particle's colour, with the first texture coordinates
    // when textured.
    void Draw(const ParticleFaceItem& item, const Material& m) {
        const Face& f = *item.face;
        const bool textured = TexturedBy(&m);
        const ParticleFaceState state =
            textured ? ParticleFaceState{m.texture, f.u1Inside, f.v1Inside} : ParticleFaceState{};
        if (!batch_.Open() || !(state == particleState_)) {
            Flush();
            Layer(m, textured, f.u1Inside, f.v1Inside);
            glShadeModel(GL_FLAT);
            batch_.Begin(textured, true);
            particleState_ = state;
        }
        batch_.NextTriangle();
        for (int k = 0; k < 3; k++)
            batch_.Corner(item.positions[k], textured ? &f.uv1[k] : nullptr, item.colour);
    }

    // Draws the particle faces held.
    void Flush() { batch_.End(); }

private:
    void Bind(Texture* t) {
        glEnable(GL_TEXTURE_2D);
        if (t != bound_) {
            BindTextureGL(*t);
            bound_ = t;
        }
    }
    static void Wrap(std::uint8_t uInside, std::uint8_t vInside) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, uInside ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, vInside ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    }
    static void Generate(bool on) {
        if (on) {
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
        } else {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
    }

    void MeshFace(const TransparentItem& item, const Material& m, bool textured, float alpha) {
        const Face& f = *item.face;
        const bool colour1 = MaterialHas(&m, kMatColor1);
        const bool perVertex = colour1 && MaterialHas(&m, kMatColorVertex);
        if (textured && MaterialHas(&m, kMatEnv)) {
            const bool smooth = MaterialHas(&m, kMatGouraud);
            Bind(m.texture);
            Wrap(0, 0);
            Generate(true);
            glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
            glColor4f(1.0f, 1.0f, 1.0f, alpha);
            glBegin(GL_TRIANGLES);
            if (!smooth) glNormal3fv(item.faceNormal);
            for (int k = 0; k < 3; k++) {
                if (smooth) glNormal3fv(&item.normals[k].x);
                glVertex3fv(&item.positions[k].x);
            }
            glEnd();
            Generate(false);
            return;
        }
        Layer(m, textured, f.u1Inside, f.v1Inside);
        glShadeModel(perVertex ? GL_SMOOTH : GL_FLAT);
        if (!perVertex) {
            const float* rgb = textured ? (colour1 ? m.colour1RGB : kWhite)
                                        : (colour1 ? m.colour1RGB : m.colourRGB);
            glColor4f(rgb[0], rgb[1], rgb[2], alpha);
        }
        Triangle(item, textured, perVertex, alpha);
    }

    // The material's texture with the wraps of the item, or none.
    void Layer(const Material& m, bool textured, std::uint8_t uInside, std::uint8_t vInside) {
        if (textured) {
            Bind(m.texture);
            Wrap(uInside, vInside);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
    }

    // The item's face: its first texture coordinates when textured, and its
    // vertex colours with the material's alpha when perVertex.
    static void Triangle(const TransparentItem& item, bool textured, bool perVertex, float alpha) {
        const Face& f = *item.face;
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 3; k++) {
            if (perVertex) {
                const KVector3* c = item.vertexColours[k];
                glColor4f(c->x, c->y, c->z, alpha);
            }
            if (textured) glTexCoord2fv(&f.uv1[k].u);
            glVertex3fv(&item.positions[k].x);
        }
        glEnd();
    }

    void Sprite(const SpriteNode& s, const Material& m, bool textured, float alpha) {
        glLoadIdentity();
        glTranslatef(s.worldPosition.x, s.worldPosition.y, s.worldPosition.z);
        glRotatef(s.followRoll ? s.angle - roll_ : s.angle, 0.0f, 0.0f, 1.0f);
        glScalef(s.worldScale, s.worldScale, s.worldScale);
        const bool colour1 = MaterialHas(&m, kMatColor1);
        const bool perVertex = colour1 && MaterialHas(&m, kMatColorVertex);
        if (textured && MaterialHas(&m, kMatEnv)) {
            Bind(m.texture);
            Wrap(0, 0);
            Generate(true);
            glShadeModel(GL_FLAT);
            glColor4f(1.0f, 1.0f, 1.0f, alpha);
            glNormal3f(0.0f, 0.0f, 1.0f);
            Quad(s, false, false, alpha);
            Generate(false);
        } else {
            Layer(m, textured, s.u1Inside, s.v1Inside);
            glShadeModel(perVertex ? GL_SMOOTH : GL_FLAT);
            if (!perVertex) {
                const float* rgb = colour1 ? m.colour1RGB : textured ? kWhite : m.colourRGB;
                glColor4f(rgb[0], rgb[1], rgb[2], alpha);
            }
            Quad(s, textured, perVertex, alpha);
        }
        glLoadIdentity();
    }

    // The sprite passes' quad: corners in the eye-space XY plane.
    static void Quad(const SpriteNode& s, bool texCoords, bool colours, float alpha) {
        const float hw = s.halfWidth, hh = s.halfHeight;
        const float x[4] = {-hw, hw, hw, -hw};
        const float y[4] = {-hh, -hh, hh, hh};
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; i++) {
            if (colours) glColor4f(s.colours1[i].x, s.colours1[i].y, s.colours1[i].z, alpha);
            if (texCoords) glTexCoord2f(s.uv1[i].u, s.uv1[i].v);
            glVertex3f(x[i], y[i], 0.0f);
        }
        glEnd();
    }

    static constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
    float roll_;
    TriangleBatch& batch_;
    ParticleFaceState particleState_;
    Texture* bound_ = nullptr;
};

}  // namespace

DepthKey::DepthKey(const KMatrix& projection)
    : x(truncated(projection.m[2])),
      y(truncated(projection.m[6])),
      z(truncated(projection.m[10])),
      w(truncated(projection.m[14])) {}

int AppendParticleFaceItems(std::vector<ParticleFaceItem>& faces,
                            std::vector<TransparentEntry>& order, const Topology& shape,
                            const KMatrix& particleMatrix, const float* rgba,
                            const DepthKey& depth) {
    const int vertices = shape.UsableVertexCount();
    int added = 0;
    for (const Face* f : shape.blendedFaces) {
        if (!DrawnBlendedFace(f, vertices)) continue;
        if (faces.size() == faces.capacity()) break;
        const auto ref = static_cast<std::uint32_t>(faces.size()) | kParticleFaceRef;
        ParticleFaceItem& item = faces.emplace_back();
        for (int k = 0; k < 3; k++) {
            const KVector3 p =
                TransformPoint(particleMatrix, shape.vertices[f->indices[k]].position);
            item.positions[k][0] = p.x;
            item.positions[k][1] = p.y;
            item.positions[k][2] = p.z;
        }
        item.face = f;
        item.colour = rgba;
        order.push_back({depth.OfFace(item.positions), ref});
        added++;
    }
    return added;
}

void SortTransparent(WorldRoot& world, const CameraNode& camera) {
    const DepthKey depth(camera.projection);
    FrameScratchGL& scratch = FrameScratchOf(world);
    const RenderLists& lists = world.renderLists;
    ItemSink sink(scratch.items, scratch.order);
    // Storage a frame cannot have leaves out what it would have held: the
    // particle faces, when theirs cannot be had, and whatever comes after
    // the item or entry the memory ran out at.
    std::size_t entries = static_cast<std::size_t>(lists.sprites.count);
    for (SceneNode* node : lists.meshes) {
        const MeshNode* mesh = static_cast<const MeshNode*>(node);
        if (mesh->visible && mesh->activeTopology)
            entries += mesh->activeTopology->blendedFaces.size();
    }
    const std::size_t particleFaces = particleFacesOf(lists);
    roomFor(scratch.particleFaces, particleFaces);
    entries += std::min(particleFaces, scratch.particleFaces.capacity());
    roomFor(scratch.order, entries);
    try {
        gatherMeshFaces(sink, lists, depth);
        gatherParticleFaces(scratch.particleFaces, scratch.order, lists, camera, depth);
        gatherSprites(sink, lists, depth);
    } catch (const std::bad_alloc&) {
    }
    scratch.items.resize(sink.Count());
    if (scratch.sortBuffer.capacity() < scratch.order.size())
        std::vector<TransparentEntry>().swap(scratch.sortBuffer);
    SortTransparentItems(scratch.order, scratch.sortBuffer);
}

void DrawTransparentGroups(WorldRoot& world, float roll, int first, int last) {
    FrameScratchGL& scratch = FrameScratchOf(world);
    ItemPainter painter(roll, scratch.triangles);
    // Group by group in ascending order; orders no item uses are passed
    // over, which draws what sweeping each of them would.
    int group = first - 1;
    while (group < last) {
        int next = -1;
        for (const TransparentEntry& e : scratch.order) {
            const Material* m = materialOf(scratch, e);
            if (!m) continue;
            const int order = orderOf(m);
            if (order > group && order <= last && (next < 0 || order < next)) next = order;
        }
        if (next < 0) break;
        group = next;
        for (const TransparentEntry& e : scratch.order) {
            const Material* m = materialOf(scratch, e);
            if (!m || orderOf(m) != group) continue;
            if (e.ref & kParticleFaceRef)
                painter.Draw(scratch.particleFaces[e.ref & ~kParticleFaceRef], *m);
            else
                painter.Draw(scratch.items[e.ref], *m);
        }
        painter.Flush();
    }
}
