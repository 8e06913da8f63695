// Shared mesh geometry: vertices, triangular faces, the render groups the
// OpenGL passes walk, the names of the display lists compiled from them,
// normals and the bounding box. A session owns its topologies; meshes and
// particle types hold counted references.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/face.h"
#include "scene/named_object.h"
#include "scene/vertex.h"

class ExactModel;
class MeshNode;
class Session;
class Texture;

// Faces of one wrap entry (or of one environment group), by colour source.
struct FaceColourLists {
    std::vector<Face*> vertexColoured;  // smooth, per-vertex colour
    std::vector<Face*> flatColoured;    // flat, one material colour per face
    std::vector<Face*> white;           // flat, white

    bool Empty() const { return vertexColoured.empty() && flatColoured.empty() && white.empty(); }
};

// Wrap entries by whether the faces' u and v stay in [0, 1]:
// 0 u and v inside, 1 only u inside, 2 only v inside, 3 neither.
inline int WrapEntry(bool uInside, bool vInside) { return (uInside ? 0 : 2) + (vInside ? 0 : 1); }

struct TextureGroup {
    Texture* texture = nullptr;  // not counted
    FaceColourLists wrapLists[4];
};

struct MaterialGroup {
    Material* material = nullptr;  // not counted
    std::vector<Face*> faces;
};

// One display list of a textured pass with what it draws with but does not
// hold: binding a texture inside a list costs a full state check on every
// call when contexts share their objects, so the caller binds the texture
// and sets the wrap entry itself, and only when they change
// (render/gl/texture_binding.h).
struct ListCall {
    Texture* texture = nullptr;  // not counted; none: what is bound stays
    std::int8_t wrapEntry = -1;  // -1: the wrap modes stay
    std::uint32_t list = 0;
};

// One display list of the lighting pass with the material colours it was
// compiled for (ambient, diffuse, specular, emission), which the caller
// sends only when they differ from what it sent last: glMaterial inside each
// list made every call recompute the lighting state.
struct LitCall {
    float colours[4][4] = {};
    std::uint8_t coloured = 0;      // 0: the colours stay as they are
    std::uint8_t sendsColours = 0;  // the list sets colours itself (no name was left to split it)
    std::uint32_t list = 0;
};

class Topology : public NamedObject {
public:
    // Negative counts are taken as 0.
    Topology(Session* owner, int vertexCount, int faceCount);
    ~Topology() override;

    // Null when the vectors cannot be had.
    static Topology* New(Session* owner, int vertexCount, int faceCount);

    // The counts that may be used as bounds on the vectors: the stated ones,
    // cut to the vectors' sizes.
    int UsableVertexCount() const;
    int UsableFaceCount() const;

    void BuildRenderGroups();
    void ClearRenderGroups();
    void ComputeBoundingBox();

    // Face normals from the own vertices; a face with an index outside them
    // gets a zero normal.
    void ComputeFaceNormals();
    // Sums of the adjacent face normals; faces with a negative index, and
    // faces not linked with an index past the vertices, add nothing.
    void ComputeVertexNormals();
    // Face normals from this frame's positions of `mesh` (whose active
    // topology this must be) and, for linked indices, of its ancestor meshes.
    // An index that cannot be resolved gives the face a zero normal.
    void ComputeLinkedFaceNormals(MeshNode* mesh);

    // Display lists, -1 for none: the OpenGL renderer compiles them and
    // gives them back (render/gl/display_lists.h, scene/scene_hooks.h).
    std::int32_t baseList = -1;
    std::int32_t secondLayerList = -1;
    std::int32_t lightingList = -1;
    std::int32_t fogList = -1;
    // The untextured faces of the base list without the state around them,
    // which particles of this shape are drawn with (render/gl); made when
    // first drawn, given back with the others.
    std::int32_t particleList = -1;
    std::vector<ListCall> baseCalls;
    std::vector<ListCall> secondLayerCalls;
    std::vector<LitCall> lightingCalls;
    // Whether a pass's lists draw anything at all; the frame calls no list
    // of a pass that does not, and leaves the state as the list would
    // (render/gl/texture_binding.h).
    std::uint8_t baseDraws = 0;
    std::uint8_t secondLayerDraws = 0;
    std::uint8_t lightingDraws = 0;
    std::uint8_t fogDraws = 0;
    Session* session;
    std::int32_t vertexCount;
    std::int32_t faceCount;
    std::vector<Face> faces;
    std::vector<Vertex> vertices;
    std::vector<Face*> untexturedVertexColour;
    std::vector<Face*> untexturedColour1;
    std::vector<Face*> untexturedFlat;
    std::vector<TextureGroup> alphaTestedGroups;
    std::vector<TextureGroup> environmentGroups;
    std::vector<TextureGroup> opaqueGroups;
    std::vector<TextureGroup> secondLayerGroups;
    std::vector<MaterialGroup> litSmoothGroups;
    std::vector<MaterialGroup> litFlatGroups;
    std::vector<MaterialGroup> fogGroups;
    std::vector<Face*> blendedFaces;
    std::uint8_t geometryDirty = 1;
    std::uint8_t groupingDirty = 1;
    // Owned; built by the collision code, which alone knows the type and
    // deletes it through its hooks (scene/scene_hooks.h).
    ExactModel* exactModel = nullptr;
    std::uint8_t hasExactModel = 0;
    std::uint8_t parentLinked = 0;
    std::uint8_t isStatic = 1;
    std::uint8_t hasSecondLayer = 0;  // kept by the editing natives
    float minX = 0.0f, maxX = 0.0f;
    float minY = 0.0f, maxY = 0.0f;
    float minZ = 0.0f, maxZ = 0.0f;
    std::uint8_t savedMark = 0;
};
