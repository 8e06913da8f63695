// A node that places a topology in the scene: its own, or in multi-topology
// mode one of several level topologies chosen each frame by eye distance.
#pragma once

#include <cstdint>
#include <vector>

#include "math/kvector.h"
#include "scene/ptr_array.h"
#include "scene/scene_node.h"

class Topology;

// A growable float array {capacity, count, items}, grown like PtrArray.
struct FloatArray {
    int capacity = 0;
    int count = 0;
    float* items = nullptr;

    FloatArray() = default;
    FloatArray(const FloatArray&) = delete;
    FloatArray& operator=(const FloatArray&) = delete;
    ~FloatArray();

    bool Grow();
    void Free();
};

class MeshNode : public SceneNode {
public:
    explicit MeshNode(Session* owner);
    ~MeshNode() override;

    // Own topology (also the active one); ignored in multi-topology mode.
    // The old one is released even when it is the same.
    void SetTopology(Topology* t);
    // Inserts a level before the first one whose squared distance is not
    // larger, so the distances stay descending. Only in multi-topology mode.
    void AddMultiTopoLevel(Topology* t, float squaredDistance);
    // Releases every level; answers how many there were.
    int ClearMultiTopo();

    // Entry i of this frame's positions, null when there is none.
    const KVector3* PositionAt(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < positions.size() ? &positions[i] : nullptr;
    }

    Topology* activeTopology = nullptr;  // not counted
    Topology* topology = nullptr;        // counted
    std::uint8_t multiTopology = 0;
    PtrArray<Topology> levelTopologies;  // counted; entry i goes with levelDistances entry i
    FloatArray levelDistances;           // squared, descending
    std::vector<KVector3> positions;     // active topology's vertices, this frame
    std::vector<KVector3> faceNormals;   // by Face::index, this frame
    std::vector<KVector3> vertexNormals;
    std::uint8_t normalsReady = 0;
    // This frame's face normals are left to be made face by face, from
    // each face's own and the world matrix (EyeFaceNormal), faceNormals
    // left empty.
    std::uint8_t faceNormalsLeft = 0;
    std::uint8_t visible = 1;
    std::uint8_t clickable = 1;
};

// Where a vertex index of a face of `mesh`'s active topology leads: an index
// below that topology's vertex count names the mesh's own vertex; a larger
// one runs on into the parent mesh's active topology (less the count passed),
// then into its parent's, and so on. The walk stops, with `mesh` null, at a
// negative index, at an ancestor that is not a mesh or has no active
// topology, or when the last topology does not hold the index. On success
// `index` is below the reached topology's vertex count and its vertex vector
// size; the mesh's per-frame vectors may still be shorter (see
// MeshNode::PositionAt). Every walk over linked indices goes through here.
struct LinkedVertex {
    MeshNode* mesh = nullptr;
    int index = -1;
};
LinkedVertex ResolveLinkedVertex(MeshNode* mesh, int index);
