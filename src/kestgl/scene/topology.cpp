/*
 * Owns a mesh's vertices and faces and sorts the faces into lists by how they are drawn.
 * BuildRenderGroups empties the lists, then files each face that has a material twice: once by
 * texture and colour, once by fog or lighting. The lists hold raw pointers into `faces`, so they
 * must be built again after that vector, a face's material or a texture's loaded state changes.
 */
#include "scene/topology.h"

#include <new>
#include <stdexcept>

#include "scene/material.h"
#include "scene/object_type.h"
#include "scene/scene_hooks.h"
#include "scene/scene_state.h"
#include "scene/texture.h"

namespace {
// A negative count cast to std::size_t would ask the vectors for an enormous size.
int nonNegative(int n) { return n < 0 ? 0 : n; }
}  // namespace

Topology::Topology(Session* owner, int vertices_, int faces_)
    : session(owner),
      vertexCount(nonNegative(vertices_)),
      faceCount(nonNegative(faces_)),
      faces(static_cast<std::size_t>(faceCount)),
      vertices(static_cast<std::size_t>(vertexCount)) {
    type = kObjTopology;
    for (int i = 0; i < faceCount; i++) {
        faces[i].Reset();
        faces[i].index = i;
    }
    for (Vertex& v : vertices) {
        v.colour1.SetCoord(1.0f, 1.0f, 1.0f);
        v.colour2.SetCoord(1.0f, 1.0f, 1.0f);
    }
}

Topology::~Topology() {
    const int n = UsableFaceCount();
    // Gives back the faces' material references while the faces still exist; clearing the vector
    // comes after.
    for (int i = 0; i < n; i++) faces[i].ReleaseMaterial();
    ClearRenderGroups();
    faces.clear();
    vertices.clear();
    if (exactModel && gCollisionHooks) {
        gCollisionHooks->deleteExactModel(exactModel);
        exactModel = nullptr;
    }
    if (gGLObjectHooks) gGLObjectHooks->deleteDisplayLists(*this);
}

// The vectors throw when memory runs out or a count is beyond their limit; both become null, so
// callers test the result.
Topology* Topology::New(Session* owner, int vertexCount, int faceCount) {
    try {
        return new Topology(owner, vertexCount, faceCount);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

// The smaller of count and vector size, never negative: a count of 10 over 8 vertices gives 8, a
// count of -1 gives 0.
int Topology::UsableVertexCount() const {
    const int size = static_cast<int>(vertices.size());
    return vertexCount < 0 ? 0 : (vertexCount < size ? vertexCount : size);
}

int Topology::UsableFaceCount() const {
    const int size = static_cast<int>(faces.size());
    return faceCount < 0 ? 0 : (faceCount < size ? faceCount : size);
}

void Topology::ClearRenderGroups() {
    untexturedVertexColour.clear();
    untexturedColour1.clear();
    untexturedFlat.clear();
    alphaTestedGroups.clear();
    environmentGroups.clear();
    opaqueGroups.clear();
    secondLayerGroups.clear();
    litSmoothGroups.clear();
    litFlatGroups.clear();
    fogGroups.clear();
    blendedFaces.clear();
}

namespace {
// Finds or appends the texture's group. The reference holds only until the next append to the same
// vector, which may move the groups.
TextureGroup& textureGroup(std::vector<TextureGroup>& groups, Texture* t) {
    for (TextureGroup& g : groups) {
        if (g.texture == t) return g;
    }
    groups.emplace_back();
    groups.back().texture = t;
    return groups.back();
}

MaterialGroup& materialGroup(std::vector<MaterialGroup>& groups, Material* m) {
    for (MaterialGroup& g : groups) {
        if (g.material == m) return g;
    }
    groups.emplace_back();
    groups.back().material = m;
    return groups.back();
}

// kMatColorVertex counts only together with the layer's colour bit; alone it still gives the white
// list.
std::vector<Face*>& colourList(FaceColourLists& lists, const Material* m, std::uint32_t colourBit) {
    if (MaterialHas(m, kMatColorVertex) && MaterialHas(m, colourBit)) return lists.vertexColoured;
    if (MaterialHas(m, colourBit)) return lists.flatColoured;
    return lists.white;
}
}  // namespace

void Topology::BuildRenderGroups() {
    ClearRenderGroups();
    const int n = UsableFaceCount();
    for (int i = 0; i < n; i++) {
        Face* face = &faces[i];
        Material* m = face->material;
        if (!m) continue;
        // With kMatTransp but transparency 0 a face is not blended: textured, it goes to the
        // alpha-tested groups.
        const bool blended = MaterialHas(m, kMatTransp) && m->transparency != 0;
        Texture* t1 = m->texture;
        Texture* t2 = m->textureBis;
        // A face whose texture is not loaded is filed as untextured, by its colour flags.
        const bool textured = !blended && MaterialHas(m, kMatTextured) && t1 && t1->loaded;

        if (textured) {
            // kMatTransp wins over kMatEnv, so a face with both is alpha-tested, not
            // sphere-mapped.
            if (MaterialHas(m, kMatTransp) || !MaterialHas(m, kMatEnv)) {
                std::vector<TextureGroup>& groups =
                    MaterialHas(m, kMatTransp) ? alphaTestedGroups : opaqueGroups;
                FaceColourLists& lists =
                    textureGroup(groups, t1).wrapLists[WrapEntry(face->u1Inside, face->v1Inside)];
                colourList(lists, m, kMatColor1).push_back(face);
            } else {
                // Sphere-mapped: the coordinates are generated, so their range
                // does not matter.
                FaceColourLists& lists = textureGroup(environmentGroups, t1).wrapLists[3];
                (MaterialHas(m, kMatGouraud) ? lists.vertexColoured : lists.flatColoured)
                    .push_back(face);
            }
            // Added on top of the first layer's entry, sphere-mapped faces included; blended and
            // untextured faces never get here.
            if (t2 && MaterialHas(m, kMatTexturedBis) && t2->loaded) {
                FaceColourLists& lists = textureGroup(secondLayerGroups, t2)
                                             .wrapLists[WrapEntry(face->u2Inside, face->v2Inside)];
                colourList(lists, m, kMatColor2).push_back(face);
            }
        } else if (blended) {
            blendedFaces.push_back(face);
        } else if (m->HasFlag(kMatColorVertex) && m->HasFlag(kMatColor1)) {
            untexturedVertexColour.push_back(face);
        } else if (m->HasFlag(kMatColor1)) {
            untexturedColour1.push_back(face);
        } else {
            untexturedFlat.push_back(face);
        }

        // Independent of the filing above: a blended face lands in the fog groups even when its
        // material is lit.
        if (!m->HasFlag(kMatLight) || blended) {
            materialGroup(fogGroups, m).faces.push_back(face);
        } else if (m->HasFlag(kMatGouraud)) {
            materialGroup(litSmoothGroups, m).faces.push_back(face);
        } else {
            materialGroup(litFlatGroups, m).faces.push_back(face);
        }
    }
}

void Topology::ComputeBoundingBox() {
    const int n = UsableVertexCount();
    // Without vertices the box keeps its earlier values.
    if (n == 0) return;
    const KVector3& p0 = vertices[0].position;
    minX = maxX = p0.x;
    minY = maxY = p0.y;
    minZ = maxZ = p0.z;
    for (int i = 1; i < n; i++) {
        const KVector3& p = vertices[i].position;
        // One test per side is enough, as min never exceeds max: x of 3, 1, 5 gives 3..3, 1..3,
        // 1..5.
        if (p.x < minX)
            minX = p.x;
        else if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        else if (p.y > maxY)
            maxY = p.y;
        if (p.z < minZ)
            minZ = p.z;
        else if (p.z > maxZ)
            maxZ = p.z;
    }
}
