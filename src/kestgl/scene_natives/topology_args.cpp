/*
 * Turns the script words given to topology-editing natives into meshes, topologies, faces and
 * checked numbers, and records what an edit changed. A failed check answers null or false and
 * leaves the output argument untouched, so callers must test the result before using it.
 */
#include "scene_natives/topology_args.h"

#include "host/units.h"
#include "scene/face.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

MeshNode* asMesh(const SessionArg& s, const HandleArg& a) {
    SceneNode* node = asTreeNode(s, a);
    return node && node->type == kObjMesh ? static_cast<MeshNode*>(node) : nullptr;
}

Topology* asTopologyOrMesh(const SessionArg& s, const HandleArg& a) {
    if (MeshNode* mesh = asMesh(s, a)) return mesh->activeTopology;
    return asTopology(s, a);
}

bool checkVertexIndex(const Topology& t, Word w, int* out) {
    std::int32_t i = 0;
    if (!checkInt(w, &i) || i < 0 || i >= t.UsableVertexCount()) return false;
    *out = i;
    return true;
}

Face* checkFace(Topology& t, Word w) {
    std::int32_t i = 0;
    if (!checkInt(w, &i) || i < 0 || i >= t.UsableFaceCount()) return nullptr;
    // Points into the topology's vector, so it must not be kept across a change that resizes the
    // faces.
    return &t.faces[static_cast<std::size_t>(i)];
}

bool checkSetNumber(Word w, int* out) {
    std::int32_t n = 0;
    if (!checkInt(w, &n) || n < 1 || n > 3) return false;
    *out = n == 1 ? 1 : 2;
    return true;
}

Word texCoordWord(float c, bool floats) {
    return floats ? tark::FloatValue(c) : scriptIntWord(texCoordToScript(c));
}

// Flags combine: kEditGeometry | kEditSession is 9 and raises geometryDirty and topologiesChanged,
// leaving groupingDirty and isStatic alone.
void markEdited(Session* session, Topology* t, unsigned flags) {
    if (flags & kEditGeometry) t->geometryDirty = 1;
    if (flags & kEditGroups) t->groupingDirty = 1;
    if (flags & kEditNotStatic) t->isStatic = 0;
    if (flags & kEditSession) session->topologiesChanged = 1;
}
