/*
 * Duplicates one scene node or one topology and answers a handle for the duplicate. M3copyObj
 * branches on the object's type: a topology goes straight to topologyCopy, while a node is copied,
 * attached under the world root, given a handle and then filled with the source's transform and
 * ranges. A mesh gets its geometry last, through copyGeometry, which uses topologyCopy again
 * unless the mesh has distance levels.
 */
#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "host/native_table.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/node_copy.h"

using tark::BlockRef;

namespace {

// The copy's topology handle; -1 when the machine has none for it.
BlockHandle topologyCopy(Machine* m, const SessionArg& s, const Topology& source, Topology** out) {
    Topology* t = CopyTopology(s.session, source);
    *out = t;
    // The pointer has already been handed out, so a caller can tell a failed copy (null) from a
    // copy that merely got no handle (-1 with a topology).
    if (!t) return -1;
    s.session->topologiesChanged = 1;
    return newNodeHandle(m, t, s.nodes);
}

// The geometry of a mesh copy: shared level topologies, or a copy of the
// active one. False when the copy could not be had.
bool copyGeometry(Machine* m, const SessionArg& s, MeshNode* copy, const MeshNode& source) {
    if (source.multiTopology) {
        copy->SetTopology(nullptr);
        copy->multiTopology = 1;
        // The smaller count bounds the loop, so both arrays are read within range: 3 topologies
        // with 2 distances give 2 levels.
        const int levels = source.levelTopologies.count < source.levelDistances.count
                               ? source.levelTopologies.count
                               : source.levelDistances.count;
        for (int i = 0; i < levels; i++) {
            // The level topologies are passed by pointer, not duplicated, so an edit to one shows
            // in both meshes.
            copy->AddMultiTopoLevel(source.levelTopologies.items[i],
                                    source.levelDistances.items[i]);
        }
        return true;
    }
    // A mesh without a topology is no failure: its copy simply has none either.
    if (!source.activeTopology) return true;
    Topology* t = nullptr;
    const BlockHandle h = topologyCopy(m, s, *source.activeTopology, &t);
    if (!t) return false;
    // Bound before the handle is judged, so the copy has its geometry even when the result is
    // false for want of a handle.
    copy->SetTopology(t);
    return h != -1;
}

int M3copyObj(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    NamedObject* object = a.object(1, nodesOrTopologiesOf(s));
    if (!object) return a.refuse();

    // This branch must come first: the cast to SceneNode below is valid only once topologies have
    // been ruled out.
    if (object->type == kObjTopology) {
        Topology* t = nullptr;
        const BlockHandle h = topologyCopy(a.machine(), s, *static_cast<Topology*>(object), &t);
        if (h == -1) return a.answerNil();
        return a.answer(BlockRef(h));
    }

    auto* source = static_cast<SceneNode*>(object);
    SceneNode* copy = NewNodeCopy(*source);
    if (!copy) return a.answerNil();
    // From here on the copy belongs to the tree. Later failures answer nil but do not remove it.
    copy->Attach(s.session->worldRoot);
    copy->SetName(source->name.c_str());
    s.session->treeChanged = 1;
    // The handle is taken here but tested only at the end, so a copy without one still receives
    // its transform and geometry.
    const BlockHandle handle = newNodeHandle(a.machine(), copy, s.nodes);
    // The source's local matrix is brought up to date with the copy's.
    source->transform.Update();
    copy->transform.Update();
    // Only local values are copied, and the father's transform is not folded in. A source at local
    // x 10 under a father at x 100 gives a copy at local x 10.
    copy->transform.position = source->transform.position;
    copy->transform.angles = source->transform.angles;
    copy->transform.scale = source->transform.scale;
    copy->transform.m3dScale = source->transform.m3dScale;
    // Set after the fields, because the Update above ran on the old values and the local matrix
    // has to be rebuilt from the new ones.
    copy->transform.dirty = 1;
    // Collision and animation nodes keep the ranges that NewNodeCopy gave them.
    if (source->type != kObjCollision && source->type != kObjAnim) {
        copy->nearRangeSquared = source->nearRangeSquared;
        copy->farRangeSquared = source->farRangeSquared;
    }
    if (source->type == kObjMesh && !copyGeometry(a.machine(), s, static_cast<MeshNode*>(copy),
                                                  *static_cast<MeshNode*>(source))) {
        return a.answerNil();  // the copy stays, without its geometry
    }
    if (handle == -1) return a.answerNil();
    return a.answer(BlockRef(handle));
}

const NativeRow kCopyNativeRows[] = {
    native<M3copyObj, 2>(
        "M3copyObj", "fun [S3d H3d] H3d",
        "Copies one node, without its sons, as the newest top-level node and answers the copy's "
        "handle: same name, kind data and local position, angles and scale (so it stands where the "
        "source would stand at the top level). A mesh gets its own copy of its topology (sharing "
        "the materials), or shares the levels of a MESH_MULTI_TOPO mesh; an emitter starts without "
        "particles. A topology handle answers a new topology. Nil for a sound node."),
};

}  // namespace

NativeRows copyNativeRows() { return kCopyNativeRows; }
