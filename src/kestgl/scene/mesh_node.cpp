/*
 * Gives a mesh its geometry either as one topology or, when multiTopology is set, as levels in two
 * parallel arrays sorted from the largest squared distance down. Topologies are add-referenced
 * when taken and released when dropped. Vertex indices beyond a mesh's own are resolved through
 * its parent meshes.
 */
#include "scene/mesh_node.h"

#include <cstdlib>
#include <cstring>

#include "scene/object_type.h"
#include "scene/topology.h"

namespace {
int atLeastZero(int n) { return n < 0 ? 0 : n; }
}  // namespace

FloatArray::~FloatArray() { std::free(items); }

bool FloatArray::Grow() {
    // Capacity runs 2, 4, 8 and so on. The old block is freed only after the copy, so a failed
    // allocation leaves the array intact.
    const int newCapacity = capacity == 0 ? 2 : capacity * 2;
    void* buffer = std::malloc(sizeof(float) * static_cast<std::size_t>(newCapacity));
    if (!buffer) return false;
    if (count > 0) std::memcpy(buffer, items, sizeof(float) * static_cast<std::size_t>(count));
    std::free(items);
    items = static_cast<float*>(buffer);
    capacity = newCapacity;
    return true;
}

void FloatArray::Free() {
    std::free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}

MeshNode::MeshNode(Session* ownerSession) : SceneNode(ownerSession) { type = kObjMesh; }

MeshNode::~MeshNode() {
    if (topology) topology->Release();
    if (multiTopology) activeTopology = nullptr;
    for (Topology* t : levelTopologies) t->Release();
    levelTopologies.Free();
    levelDistances.Free();
    std::vector<KVector3>().swap(positions);
    std::vector<KVector3>().swap(faceNormals);
    std::vector<KVector3>().swap(vertexNormals);
}

void MeshNode::SetTopology(Topology* t) {
    if (multiTopology) return;
    if (topology) topology->Release();
    // Clearing first makes the resize construct every position anew.
    positions.clear();
    topology = t;
    activeTopology = t;
    if (!t) return;
    t->AddRef();
    positions.resize(static_cast<std::size_t>(t->UsableVertexCount()));
}

void MeshNode::AddMultiTopoLevel(Topology* t, float squaredDistance) {
    if (!multiTopology || !t) return;
    // Both arrays get room before either changes, so a failure adds no level and takes no
    // reference.
    if (levelTopologies.count == levelTopologies.capacity && !levelTopologies.Grow()) return;
    if (levelDistances.count == levelDistances.capacity && !levelDistances.Grow()) return;
    // The two arrays are always filled together.
    const int n =
        levelTopologies.count < levelDistances.count ? levelTopologies.count : levelDistances.count;
    int at = n;
    for (int i = 0; i < n; i++) {
        // A new level goes before an equal one: adding 400 to 900, 400, 100 puts it at index 1.
        if (levelDistances.items[i] <= squaredDistance) {
            at = i;
            break;
        }
    }
    const std::size_t tail = static_cast<std::size_t>(n - at);
    std::memmove(levelTopologies.items + at + 1, levelTopologies.items + at,
                 tail * sizeof(Topology*));
    std::memmove(levelDistances.items + at + 1, levelDistances.items + at, tail * sizeof(float));
    levelTopologies.items[at] = t;
    levelDistances.items[at] = squaredDistance;
    levelTopologies.count = n + 1;
    levelDistances.count = n + 1;
    t->AddRef();
}

int MeshNode::ClearMultiTopo() {
    const int previous = levelTopologies.count;
    // The active topology may be one of the levels released next.
    if (multiTopology) activeTopology = nullptr;
    for (Topology* t : levelTopologies) t->Release();
    levelTopologies.count = 0;
    levelDistances.count = 0;
    return previous;
}

LinkedVertex ResolveLinkedVertex(MeshNode* mesh, int index) {
    LinkedVertex none;
    if (!mesh || !mesh->activeTopology || index < 0) return none;
    MeshNode* node = mesh;
    int i = index;
    int n = atLeastZero(node->activeTopology->vertexCount);
    // Each mesh's indices continue into its parent's vertices: with 10 vertices here and 20 in the
    // parent, index 14 is the parent's vertex 4. A negative count is taken as 0.
    while (i >= n) {
        TreeNode* parent = node->parent;
        if (!parent || parent->type != kObjMesh) return none;
        node = static_cast<MeshNode*>(parent);
        if (!node->activeTopology) return none;
        i -= n;
        n = atLeastZero(node->activeTopology->vertexCount);
    }
    // The walk steps by vertexCount, but the vertex found must also lie within the usable count.
    if (i >= node->activeTopology->UsableVertexCount()) return none;
    return LinkedVertex{node, i};
}
